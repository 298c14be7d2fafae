// The application's four persistent settings. Raed reads them at start-up,
// the windows read and change the variables while running, Save writes them
// once on quitting. Nothing is written to disk in between.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "prefs/PreferenceFile.h"

namespace Preferences {

// The one store; null until Initialize (or Raed) runs.
extern std::unique_ptr<PreferenceFile> Prefs;

extern std::int64_t pPrefsVer;                 // layout version, 1
extern std::vector<std::int64_t> pWindowLTWH;  // left, top, width, height
extern std::vector<std::int64_t> pChecks;      // one 1/0 per sidebar row
extern bool pIsShowDescription;

// Makes a new store named `appName` the current one.
void Initialize(std::string_view appName);

// Creates the store named after the executable, brings a file from the old
// place over (MoveLegacyFile), resets it (file deleted,
// defaults) when Option and Command are held, loads it and copies the stored
// values into the variables. Without "PrefsVer" in the file only
// "WindowLTWH" is read. A stored "WindowLTWH" that is not an array of at
// least four entries is dropped from the store (Has is false afterwards, so
// the window keeps its designed bounds); a "Checks" that is not an array is
// ignored, leaving pChecks empty so the sidebar uses its own defaults.
void Raed();

// pWindowLTWH = 10, 50, 600, 400; pIsShowDescription = true.
void SetDefault();

// Puts the four variables into the store and writes the file; does nothing
// without a store. A failed write is silent; so is a file that Raed left
// alone (see FileLeftAlone), which the caller reports.
void Save();

// The preference file when Raed found one that cannot be read as
// preferences (PreferenceFile::LeftAlone): it is kept as it is and Save writes
// nothing over it. Empty otherwise.
std::string FileLeftAlone();

// --- Platform seams (the desktop front end installs its own at start-up) ---

// The per-user settings folder that holds the application's folder, e.g.
// ~/.config (not the application-specific folder). Default:
// $XDG_CONFIG_HOME when absolute, else $HOME/.config. An empty function
// restores the default.
void SetAppDataFolderProvider(std::function<std::string()> provider);
std::string AppDataFolder();

// Where earlier versions kept the file: $XDG_DATA_HOME when absolute, else
// $HOME/.local/share; empty (no old place) while a settings-folder provider
// is installed and no provider of its own is. An empty function restores it.
void SetLegacyFolderProvider(std::function<std::string()> provider);
std::string LegacyFolder();

// Moves <old place>/<appName>/<appName>.pref to the settings folder when it
// exists there and nothing is at the new place yet, then removes the old
// folder if it is empty. Raed calls it before loading. Returns whether it moved.
bool MoveLegacyFile(const std::string& appName);

// Names the store (folder and file). Default "quillane".
void SetExecutableName(std::string name);
const std::string& ExecutableName();

// Whether a modifier is held at this moment. On Linux Option is Alt and
// Command is Ctrl (Qt::AltModifier / Qt::ControlModifier). Default: never
// held. Raed asks for Option first and for Command only when Option is down.
enum class ModifierKey { Option, Command };
void SetKeyStateProvider(std::function<bool(ModifierKey)> provider);

}  // namespace Preferences
