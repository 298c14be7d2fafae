// The seam between the program and the desktop it runs on. Everything that is
// a Finder/Cocoa service on macOS is asked here, so that the rest of the user
// interface never asks which system it is on.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace Platform {

// The operating system's version as text ("14.4.1" from sw_vers on macOS; the
// version Qt reports elsewhere, "12" on Debian 12). Empty when unknown.
QString OSVersionText();

// The system's version packed two decimal digits per component (14.4.1 is
// 140401; 0 when it cannot be read), read once from OSVersionText.
std::int64_t SystemVersion();
// Whether lists and their frames are drawn in the flat style of macOS 11 and
// later (white headers, light separators) rather than the older bevelled
// one; asked by drawing code instead of comparing versions itself.
bool UsesFlatListStyle();
// Pins what SystemVersion returns (tests); nullopt restores the system's.
void SetSystemVersion(std::optional<std::int64_t> packed);
// The packing itself: "14.4.1\n" -> 140401, "11" -> 110000,
// "10.13.6.1" -> 101306; missing or unparsable text -> 0.
std::int64_t PackVersion(const QString& versionText);

// True when the desktop is in dark appearance, judged from the application
// palette's window colour (Qt 6.4 has no colour-scheme API).
bool IsDarkAppearance();

// Makes the application palette dark (Fusion style) so the dark appearance
// can be used where the desktop offers none. Returns whether it was applied.
bool ApplyDarkPaletteIfRequested();

// How the desktop presents an application's menus. macOS has one menu bar at
// the top of the screen that serves every window, keeps the about and quit
// items in its application menu, and marks no mnemonics; elsewhere each window
// has its own bar, reached with Alt+letter.
bool MenuBarIsShared();
bool AboutAndQuitInApplicationMenu();
bool MenusHaveMnemonics();

// Whether a top-level window's position, as Qt reports it, is where the
// window really is on the screen. Wayland compositors never tell a client
// its position, so Qt reports a made-up one (0, 0) there.
bool WindowPositionIsKnown();
// Pins what WindowPositionIsKnown returns (tests); nullopt restores it.
void SetWindowPositionIsKnown(std::optional<bool> known);

// The modifier keys held at this moment (not those of a queued event).
// Command on macOS is Qt::ControlModifier, Option is Qt::AltModifier.
Qt::KeyboardModifiers KeyboardState();
// Replaces where KeyboardState looks (tests); an empty function restores it.
void SetKeyboardStateFunction(std::function<Qt::KeyboardModifiers()> function);

// The folder that holds the application's resource files ("Setting.pdf",
// "quillane.svg"): a Qt resource path, readable with QFile.
QString ResourcesFolder();

// Called (on the GUI thread, possibly later) when nothing on the desktop
// could show an item: no file manager answered and no folder opener worked.
using RevealFailed = std::function<void()>;

// Selects the item at `path` (native path bytes) in the desktop's file
// manager, or opens its folder when no file manager answers the request;
// `onFailure` runs when neither worked.
void RevealInFileManager(const std::string& path, RevealFailed onFailure = {});

// Replaces the reveal action (tests capture it); an empty function restores
// the real one.
using RevealFunction = std::function<void(const std::string& path, const RevealFailed& onFailure)>;
void SetRevealFunction(RevealFunction function);

// The program that opens a folder when no file manager answers over D-Bus
// ("xdg-open"); tests point it elsewhere. Empty restores the default.
void SetFolderOpener(const QString& program);

// Restores `window` if it is minimized, raises it and activates it. The
// token is the one the desktop gave the launch that asked for this (Wayland
// compositors may refuse activation without it); it may be empty.
void BringToFront(QWidget* window, const QByteArray& activationToken = {});

// Whether composing a decomposed name is a real rename in `folder` (native
// path bytes): true where the volume keeps NFD and NFC names apart, false on
// normalization-insensitive volumes (APFS, HFS+, casefolded folders).
bool CompositionIsChange(const std::string& folder);

// A path as native bytes <-> QString for display and Qt file APIs.
QString PathToQString(const std::string& path);
std::string QStringToPath(const QString& path);

}  // namespace Platform
