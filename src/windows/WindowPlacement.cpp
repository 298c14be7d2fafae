#include "windows/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "menus/MainMenuBar.h"
#include "platform/WindowStyling.h"

namespace WindowPlacement {

Rect AdjustWindow(const Rect& frame, const Rect& available, const Size& minimum, bool resizable,
                  const Size& decoration) {
  Rect r = frame;
  if (resizable) {
    // The minimum is a content size; the frame carries the decoration on top.
    if (r.width - decoration.width < minimum.width) r.width = minimum.width + decoration.width;
    if (r.height - decoration.height < minimum.height)
      r.height = minimum.height + decoration.height;
  }
  const int64_t AL = available.left, AT = available.top;
  const int64_t AW = available.width, AH = available.height;
  const int64_t AR = available.right(), AB = available.bottom();

  // Top edge under the menu bar.
  if (r.top < AT) {
    r.top = AT;
    if (r.bottom() > AB) r.height = AH;
  }
  // Left edge off the area.
  if (r.left < AL) {
    r.left = AL;
    if (r.right() > AR) r.width = AW;
  }
  // Right edge: move left by the overflow; shrink only if that is not enough.
  if (r.right() > AR) {
    const int64_t newLeft = r.left - (r.right() - AR);
    if (newLeft < AL) {
      r.left = AL;
      r.width = AW;
    } else {
      r.left = newLeft;
    }
  }
  // Bottom edge: the same upwards.
  if (r.bottom() > AB) {
    const int64_t newTop = r.top - (r.bottom() - AB);
    if (newTop < AT) {
      r.top = AT;
      r.height = AH;
    } else {
      r.top = newTop;
    }
  }
  return r;
}

std::vector<int64_t> BoundsToStore(const Rect& window, bool positionIsKnown,
                                   const std::vector<int64_t>& kept) {
  if (!positionIsKnown && kept.size() >= 2) return {kept[0], kept[1], window.width, window.height};
  return {window.left, window.top, window.width, window.height};
}

int ScreenIndexFor(const Rect& frame, const std::vector<Rect>& screens) {
  int best = 0;
  int64_t bestArea = 0;
  for (size_t i = 0; i < screens.size(); ++i) {
    const Rect& s = screens[i];
    const int64_t w = std::min(frame.right(), s.right()) - std::max(frame.left, s.left);
    const int64_t h = std::min(frame.bottom(), s.bottom()) - std::max(frame.top, s.top);
    if (w <= 0 || h <= 0) continue;
    if (w * h > bestArea) {
      bestArea = w * h;
      best = static_cast<int>(i);
    }
  }
  return best;
}

namespace {

Rect FromQRect(const QRect& r) {
  return Rect{r.x(), r.y(), r.width(), r.height()};
}

bool IsResizable(const QWidget* window) {
  return window->minimumSize() != window->maximumSize();
}

// The window manager's frame around the content, as the platform knows it
// now (none before the window is shown; with a window manager, known once it
// has framed the window).
QMargins FrameMargins(QWidget* window) {
  if (QWindow* handle = window->windowHandle(); handle && handle->handle()) {
    return handle->frameMargins();
  }
  const QRect frame = window->frameGeometry();
  const QRect content = window->geometry();
  return QMargins(content.left() - frame.left(), content.top() - frame.top(),
                  frame.right() - content.right(), frame.bottom() - content.bottom());
}

}  // namespace

Rect WindowFrame(QWidget* window) {
  return FromQRect(window->geometry().marginsAdded(FrameMargins(window)));
}

QScreen* GetWindowScreen(QWidget* window) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return nullptr;
  if (!window) return screens.first();
  std::vector<Rect> geometries;
  geometries.reserve(screens.size());
  for (QScreen* s : screens) geometries.push_back(FromQRect(s->geometry()));
  return screens.at(ScreenIndexFor(WindowFrame(window), geometries));
}

void SetWindowBounds(QWidget* window, int64_t left, int64_t top, int64_t width, int64_t height) {
  // Qt moves a top-level window by its frame but sizes it by its content.
  const QMargins frame = FrameMargins(window);
  window->move(static_cast<int>(left), static_cast<int>(top));
  window->resize(static_cast<int>(width) - frame.left() - frame.right(),
                 static_cast<int>(height) - frame.top() - frame.bottom());
}

void AdjustWindow(QWidget* window) {
  if (!window) return;
  QScreen* screen = GetWindowScreen(window);
  if (!screen) return;
  const Rect frame = WindowFrame(window);
  const Size decoration{frame.width - window->width(), frame.height - window->height()};
  const Size minimum{window->minimumWidth(), window->minimumHeight()};
  const Rect adjusted = AdjustWindow(frame, FromQRect(screen->availableGeometry()), minimum,
                                     IsResizable(window), decoration);
  if (adjusted != frame)
    SetWindowBounds(window, adjusted.left, adjusted.top, adjusted.width, adjusted.height);
}

void DisableAutoTabbing() {
  WindowStyling::DisableAutomaticTabbing();
}

void AddWindowsMenu() {
  MainMenuBar::SetWindowsMenuEnabled(true);
}

void SetFullHeight(QWidget* window) {
  if (!window) return;
  WindowStyling::ApplyFullHeight(window);
  // Setting the height to itself makes Qt lay the window out again.
  window->resize(window->width(), window->height());
}

}  // namespace WindowPlacement
