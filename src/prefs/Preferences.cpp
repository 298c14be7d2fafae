#include "prefs/Preferences.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace Preferences {

std::unique_ptr<PrefsClass> Prefs;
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

// XDG base directories: a relative XDG_DATA_HOME is to be ignored.
std::string DefaultDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = ::getpwuid(::getuid());
    home = (entry != nullptr) ? entry->pw_dir : "/";
  }
  return std::string(home) + "/.local/share";
}

// A stored value taken as an integer: numbers truncated, booleans 0/1.
// Anything else (hand-edited files only) keeps the current value.
std::int64_t AsInteger(const PrefsClass::Value& value, std::int64_t current) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (d > -9.2e18 && d < 9.2e18) return static_cast<std::int64_t>(d);
    return current;
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return current;
}

bool AsBoolean(const PrefsClass::Value& value, bool current) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  return current;
}

}  // namespace

void SetAppDataFolderProvider(std::function<std::string()> provider) {
  FolderProvider() = std::move(provider);
}

std::string AppDataFolder() {
  return FolderProvider() ? FolderProvider()() : DefaultDataFolder();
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
  Prefs = std::make_unique<PrefsClass>(std::string(appName));
}

void SetDefault() {
  pWindowLTWH = {10, 50, 600, 400};
  pIsShowDescription = true;
}

void Raed() {
  Initialize(ExecutableName());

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

void Save() {
  if (!Prefs) return;
  Prefs->Set("PrefsVer", pPrefsVer);
  Prefs->Set("WindowLTWH", pWindowLTWH);
  Prefs->Set("Checks", pChecks);
  Prefs->Set("IsShowDescription", pIsShowDescription);
  Prefs->Save();
}

}  // namespace Preferences
