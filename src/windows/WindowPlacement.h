// Keeps windows usable on the user's screens. AdjustWindow pulls a window
// that sticks out of the available area of its screen back inside, shrinking
// it only where moving cannot make it fit. Geometry is in global screen
// coordinates (origin top-left, y downwards), in integers.
#pragma once

#include <cstdint>
#include <vector>

class QScreen;
class QWidget;

namespace WindowPlacement {

struct Rect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t right() const { return left + width; }
  int64_t bottom() const { return top + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  int64_t width = 0;
  int64_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Where a window with this frame (title bar included) ends up inside the
// available area. `minimum` is the minimum content size; `decoration` is the
// part of the frame that is not content (frame size minus content size), so
// the content size is frame - decoration. A resizable window below its
// minimum content size first grows to it. Edges that touch the area exactly
// are left alone.
Rect AdjustWindow(const Rect& frame, const Rect& available, const Size& minimum, bool resizable,
                  const Size& decoration = {});

// The bounds to keep for the next start (left, top, width, height) from the
// window's own bounds. Where the platform reports no real position (Wayland),
// the left and top kept so far (`kept`, the bounds read at start-up or their
// defaults) stay, so that a run there does not move the window of the next
// X11 session to a made-up corner; the size is always the window's.
std::vector<int64_t> BoundsToStore(const Rect& window, bool positionIsKnown,
                                   const std::vector<int64_t>& kept);

// Index of the screen that holds the largest part of the frame, or 0 when the
// frame lies on no screen (e.g. a screen that was detached).
int ScreenIndexFor(const Rect& frame, const std::vector<Rect>& screenGeometries);

// The screen the window lies on, or the first screen; null without screens.
QScreen* GetWindowScreen(QWidget* window);

// Applies AdjustWindow to a top-level window on its screen.
void AdjustWindow(QWidget* window);

// Sets the window's frame (title bar included) in one step.
void SetWindowBounds(QWidget* window, int64_t left, int64_t top, int64_t width, int64_t height);

// The window's frame, title bar included.
Rect WindowFrame(QWidget* window);

// Switches off the system's automatic window tabbing, where there is one.
void DisableAutoTabbing();

// Makes the Window menu of the menu bar list the open windows.
void AddWindowsMenu();

// Content under the title bar where the platform allows it; elsewhere keeps
// the content starting at the top of the window's inner area.
void SetFullHeight(QWidget* window);

}  // namespace WindowPlacement
