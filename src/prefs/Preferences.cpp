#include "prefs/Preferences.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Preferences {

std::unique_ptr<PreferenceFile> Prefs;
std::int64_t pPrefsVer = 1;
std::vector<std::int64_t> pWindowLTWH;
std::vector<std::int64_t> pChecks;
bool pIsShowDescription = false;

namespace {

std::function<std::string()>& FolderProvider() {
  static std::function<std::string()> provider;
  return provider;
}

std::string& ExecutableNameValue() {
  static std::string name = "quillane";
  return name;
}

std::function<bool(ModifierKey)>& KeyState() {
  static std::function<bool(ModifierKey)> provider;
  return provider;
}

bool IsHeld(ModifierKey key) {
  return KeyState() ? KeyState()(key) : false;
}

std::function<std::string()>& LegacyProvider() {
  static std::function<std::string()> provider;
  return provider;
}

// XDG base directories: a relative $variable is to be ignored.
std::string XdgFolder(const char* variable, const char* underHome) {
  const char* xdg = std::getenv(variable);
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = ::getpwuid(::getuid());
    home = (entry != nullptr) ? entry->pw_dir : "/";
  }
  return std::string(home) + underHome;
}

// A stored value taken as an integer: numbers truncated, booleans 0/1.
// Anything else (hand-edited files only) keeps the current value.
std::int64_t AsInteger(const PreferenceFile::Value& value, std::int64_t current) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (d > -9.2e18 && d < 9.2e18) return static_cast<std::int64_t>(d);
    return current;
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return current;
}

bool AsBoolean(const PreferenceFile::Value& value, bool current) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  return current;
}

}  // namespace

void SetAppDataFolderProvider(std::function<std::string()> provider) {
  FolderProvider() = std::move(provider);
}

std::string AppDataFolder() {
  return FolderProvider() ? FolderProvider()() : XdgFolder("XDG_CONFIG_HOME", "/.config");
}

void SetLegacyFolderProvider(std::function<std::string()> provider) {
  LegacyProvider() = std::move(provider);
}

std::string LegacyFolder() {
  if (LegacyProvider()) return LegacyProvider()();
  // A substituted settings folder (tests, other front ends) must never take
  // the user's real file from the old place.
  if (FolderProvider()) return {};
  return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

bool MoveLegacyFile(const std::string& appName) {
  const std::string legacy = LegacyFolder();
  if (legacy.empty()) return false;
  namespace fs = std::filesystem;
  const fs::path fromFolder = fs::path(legacy) / appName;
  const fs::path from = fromFolder / (appName + ".pref");
  const fs::path toFolder = fs::path(AppDataFolder()) / appName;
  const fs::path to = toFolder / (appName + ".pref");
  std::error_code ec;
  if (fs::equivalent(fromFolder, toFolder, ec)) return false;
  if (!fs::is_regular_file(fs::symlink_status(from, ec))) return false;
  // A file at the new place wins; the old one is then left where it is.
  if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) return false;
  fs::create_directories(toFolder, ec);
  if (ec) return false;
  fs::rename(from, to, ec);
  if (ec) {
    // Another file system: the original goes only once the copy is complete.
    ec.clear();
    fs::copy_file(from, to, ec);
    if (ec) {
      fs::remove(to, ec);
      return false;
    }
    fs::remove(from, ec);
  }
  fs::remove(fromFolder, ec);  // only when nothing else is left in it
  return true;
}

void SetExecutableName(std::string name) {
  ExecutableNameValue() = std::move(name);
}
const std::string& ExecutableName() {
  return ExecutableNameValue();
}

void SetKeyStateProvider(std::function<bool(ModifierKey)> provider) {
  KeyState() = std::move(provider);
}

void Initialize(std::string_view appName) {
  Prefs = std::make_unique<PreferenceFile>(std::string(appName));
}

void SetDefault() {
  pWindowLTWH = {10, 50, 600, 400};
  pIsShowDescription = true;
}

void Raed() {
  Initialize(ExecutableName());
  MoveLegacyFile(ExecutableName());

  // Option first; Command is asked only while Option is down.
  if (IsHeld(ModifierKey::Option) && IsHeld(ModifierKey::Command)) {
    Prefs->Remove();
    SetDefault();
  }

  if (!Prefs->Load()) SetDefault();

  if (Prefs->Has("WindowLTWH")) {
    // The window indexes entries 0 to 3 whenever the key is present, so an
    // unusable value is dropped and the window keeps its designed bounds.
    std::vector<std::int64_t> bounds;
    if (Prefs->Get("WindowLTWH").is_array()) bounds = Prefs->GetArrayInteger("WindowLTWH");
    if (bounds.size() >= 4) {
      pWindowLTWH = std::move(bounds);
    } else {
      Prefs->EraseKey("WindowLTWH");
    }
  }

  if (!Prefs->Has("PrefsVer")) return;
  pPrefsVer = AsInteger(Prefs->Get("PrefsVer"), pPrefsVer);

  // A "Checks" that is not an array is ignored; the sidebar then starts from
  // its own default checks.
  if (Prefs->Has("Checks") && Prefs->Get("Checks").is_array()) {
    pChecks = Prefs->GetArrayInteger("Checks");
  }

  if (Prefs->Has("IsShowDescription")) {
    pIsShowDescription = AsBoolean(Prefs->Get("IsShowDescription"), pIsShowDescription);
  }
}

std::string FileLeftAlone() {
  if (!Prefs || Prefs->LeftAlone() == PreferenceFile::Unusable::None || !Prefs->PrefsFile())
    return {};
  return Prefs->PrefsFile()->string();
}

void Save() {
  if (!Prefs) return;
  Prefs->Set("PrefsVer", pPrefsVer);
  Prefs->Set("WindowLTWH", pWindowLTWH);
  Prefs->Set("Checks", pChecks);
  Prefs->Set("IsShowDescription", pIsShowDescription);
  Prefs->Save();
}

}  // namespace Preferences
