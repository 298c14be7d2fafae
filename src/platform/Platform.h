// The seam between the program and the desktop it runs on. Everything that is
// a Finder/Cocoa service on macOS is asked here, so that the rest of the user
// interface never asks which system it is on.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <string>

namespace Platform {

// The operating system's version as text ("14.4.1" from sw_vers on macOS; the
// version Qt reports elsewhere, "12" on Debian 12). Empty when unknown.
QString OSVersionText();

// True when the desktop is in dark appearance, judged from the application
// palette's window colour (Qt 6.4 has no colour-scheme API).
bool IsDarkAppearance();

// Makes the application palette dark (Fusion style) so the dark appearance
// can be used where the desktop offers none. Returns whether it was applied.
bool ApplyDarkPaletteIfRequested();

// The modifier keys held at this moment (not those of a queued event).
// Command on macOS is Qt::ControlModifier, Option is Qt::AltModifier.
Qt::KeyboardModifiers KeyboardState();
// Replaces where KeyboardState looks (tests); an empty function restores it.
void SetKeyboardStateFunction(std::function<Qt::KeyboardModifiers()> function);

// The per-user application-data folder (XDG data home on Linux,
// ~/Library/Application Support on macOS).
QString AppDataFolder();

// The folder that holds the application's resource files ("Setting.pdf", ...).
QString ResourcesFolder();

// Selects the item at `path` (native path bytes) in the desktop's file
// manager, or opens its folder when no file manager answers the request.
void RevealInFileManager(const std::string& path);

// Replaces the reveal action (tests capture it); an empty function restores
// the real one.
using RevealFunction = std::function<void(const std::string& path)>;
void SetRevealFunction(RevealFunction function);

// The icon the desktop shows for the item at `path`, or a null icon.
QIcon WorkspaceIcon(const std::string& path);

// Whether composing a decomposed name is a real rename in `folder` (native
// path bytes): true where the volume keeps NFD and NFC names apart, false on
// normalization-insensitive volumes (APFS, HFS+, casefolded folders).
bool CompositionIsChange(const std::string& folder);

// A path as native bytes <-> QString for display and Qt file APIs.
QString PathToQString(const std::string& path);
std::string QStringToPath(const QString& path);

}  // namespace Platform
