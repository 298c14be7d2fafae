/*
 * Keeps the preferences as one ordered JSON object in memory and mirrors it to <app-data
 * folder>/<name>/<name>.pref. Load and Remove resolve and remember that path, and Save writes only
 * once one of them has run. Save writes a hidden sibling temporary file through one write function
 * shared by every store, fsyncs it and renames it over the target. The array and dictionary
 * readers do not walk the JSON; they strip and split its compact text form.
 */
#include "prefs/PrefsClass.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "engine/RegEx.h"
#include "prefs/Preferences.h"

namespace fs = std::filesystem;

PreferenceNotFoundException::PreferenceNotFoundException(std::string_view key)
    : std::runtime_error("Preference value '" + std::string(key) + "' does not exist.") {}

PreferenceTypeError::PreferenceTypeError(std::string_view key)
    : std::runtime_error("Preference value '" + std::string(key) +
                         "' is neither an array nor an object.") {}

namespace {

// A single write may accept only part of the buffer, so the loop continues from where it stopped,
// and a call interrupted by a signal is retried.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A function-local static, so one write function serves every store in the process until
// SetWriteFunction replaces it.
PrefsClass::WriteFunction& CurrentWrite() {
  static PrefsClass::WriteFunction write = WriteAll;
  return write;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// The number at the start of the text, truncated toward zero; 0 when there
// is none. Whole numbers are read exactly, whatever their size in int64.
std::int64_t LenientInteger(const std::string& piece) {
  // A worked example: for "42" both parsers stop at the same place, giving exactly 42. For "12.7"
  // strtoll stops at the dot, so the double gives 12. For "1e3" the result is 1000, and for "abc"
  // it is 0.
  const char* begin = piece.c_str();
  char* endReal = nullptr;
  const double real = std::strtod(begin, &endReal);
  char* endWhole = nullptr;
  errno = 0;
  const long long whole = std::strtoll(begin, &endWhole, 10);
  // An out-of-range whole number sets errno, so it falls through to the clamped double.
  if (endWhole == endReal && errno == 0) return whole;
  if (std::isnan(real)) return 0;
  if (real >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (real <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(real);
}

// Every occurrence of `from` replaced by `to`.
std::string ReplaceEvery(std::string text, std::string_view from, std::string_view to) {
  // Searching resumes after the inserted text, so a replacement is never rescanned: a","b becomes
  // a,b.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Always yields at least one piece: an empty text gives one empty piece, and "a,,b" gives a, an
// empty piece and b.
std::vector<std::string> SplitAt(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t at = text.find(separator);
    pieces.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return pieces;
}

// Syncing the folder makes the rename itself survive a crash.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself already happened
  ::close(fd);
}

}  // namespace

PrefsClass::PrefsClass(std::string appName)
    : mPrefs(Value::object()), mAppName(std::move(appName)) {}

PrefsClass::WriteFunction PrefsClass::SetWriteFunction(WriteFunction write) {
  WriteFunction previous = std::move(CurrentWrite());
  CurrentWrite() = write ? std::move(write) : WriteFunction(WriteAll);
  return previous;
}

fs::path PrefsClass::AppFolder() const {
  return fs::path(Preferences::AppDataFolder()) / mAppName;
}

PrefsClass::Value PrefsClass::Get(std::string_view key) const {
  const auto it = mPrefs.find(std::string(key));
  if (it == mPrefs.end()) throw PreferenceNotFoundException(key);
  return *it;
}

// mPrefsFile is set before the file is looked for, so Save can create the file after a first
// start. A false return leaves mPrefs as it was.
bool PrefsClass::Load() {
  const fs::path folder = AppFolder();
  if (!fs::exists(folder)) fs::create_directories(folder);
  mPrefsFile = folder / (mAppName + ".pref");
  if (!fs::exists(*mPrefsFile)) return false;

  std::ifstream in(*mPrefsFile, std::ios::binary);
  if (!in) {
    throw std::system_error(errno, std::generic_category(), "cannot open " + mPrefsFile->string());
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    throw std::system_error(errno, std::generic_category(), "cannot read " + mPrefsFile->string());
  }
  const std::string content = text.str();

  // A blank file resets the store to an empty object rather than being refused.
  if (IsBlank(content)) {
    mPrefs = Value::object();
    return true;
  }
  // Without exceptions, a parse error yields a discarded value, which is not an object and so is
  // refused below.
  Value parsed = Value::parse(content, nullptr, /*allow_exceptions=*/false);
  // The file holds one object; anything else (including a bare array or
  // number) would make every later Set fail, so it counts as unparsable.
  if (!parsed.is_object()) return false;
  mPrefs = std::move(parsed);
  return true;
}

bool PrefsClass::Save() {
  if (!mPrefsFile) return false;
  const std::string text = mPrefs.dump(2) + "\n";

  // Write a sibling temporary file and rename it over the old one, so that a
  // crash or a full disk never leaves a truncated preference file behind.
  const fs::path target = *mPrefsFile;
  // The temporary file sits in the target's folder, so the rename stays on one file system.
  std::string tempName =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tempName.data());
  if (fd < 0) return false;
  bool ok = CurrentWrite()(fd, text);
  ok = ok && ::fsync(fd) == 0;
  // close runs even after a failed write, so the descriptor is always released, and its own
  // failure also counts.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tempName.c_str(), target.c_str()) == 0;
  // The target is untouched unless the rename succeeded, so removing the temporary file is all the
  // clean-up needed.
  if (!ok) {
    ::unlink(tempName.c_str());
    return false;
  }
  SyncFolder(target.parent_path());
  return true;
}

void PrefsClass::Set(std::string_view key, Value value) {
  // A new key is appended after the existing members, and an existing one keeps its position.
  mPrefs[std::string(key)] = std::move(value);
}

// Also resolves mPrefsFile, so a Save after a reset writes a fresh file, but only when the folder
// already exists.
void PrefsClass::Remove() {
  const fs::path folder = AppFolder();
  if (!fs::exists(folder)) return;
  mPrefsFile = folder / (mAppName + ".pref");
  if (fs::exists(*mPrefsFile)) fs::remove(*mPrefsFile);
}

bool PrefsClass::Has(std::string_view key) const {
  return mPrefs.contains(std::string(key));
}

void PrefsClass::EraseKey(std::string_view key) {
  const auto it = mPrefs.find(std::string(key));
  if (it != mPrefs.end()) mPrefs.erase(it);
}

// The stored value's compact text with its outer brackets and the quotes
// next to them removed, cut at every comma.
std::vector<std::string> PrefsClass::ArrayPieces(std::string_view key) const {
  const Value value = Get(key);
  if (!value.is_structured()) throw PreferenceTypeError(key);
  std::string text = value.dump();
  // A worked example: ["a","b"] dumps as ["a","b"], loses its leading [" and trailing "] to become
  // a","b, and the inner "," turns that into a,b.
  text = RegExBuiltin::Replace(text, "^\\[\"*", "", 0, true);
  text = RegExBuiltin::Replace(text, "\"*\\]$", "", 0, true);
  text = ReplaceEvery(std::move(text), "\",\"", ",");
  // An empty array leaves no text; it reads back as no element at all.
  if (text.empty()) return {};
  return SplitAt(text, ',');
}

std::vector<std::int64_t> PrefsClass::GetArrayInteger(std::string_view key) const {
  std::vector<std::int64_t> result;
  // Quoted numbers still convert ("12" gives 12), while a word or a nested element gives 0.
  for (const std::string& piece : ArrayPieces(key)) result.push_back(LenientInteger(piece));
  return result;
}

std::vector<std::string> PrefsClass::GetArrayString(std::string_view key) const {
  return ArrayPieces(key);
}

std::vector<PrefsClass::Value> PrefsClass::GetArrayVariant(std::string_view key) const {
  std::vector<Value> result;
  // Each element stays a JSON string, even when the piece holds digits.
  for (std::string& piece : ArrayPieces(key)) result.emplace_back(std::move(piece));
  return result;
}

std::map<std::string, std::string> PrefsClass::GetDictionary(std::string_view key) const {
  std::map<std::string, std::string> result;
  const Value value = Get(key);
  if (!value.is_structured()) throw PreferenceTypeError(key);
  std::string text = value.dump();
  // A worked example: {"a":1,"b":"x"} loses its braces and splits into "a":1 and "b":"x", which
  // gives the entries a→1 and b→x.
  text = RegExBuiltin::Replace(text, "^{", "", 0, true);
  text = RegExBuiltin::Replace(text, "}$", "", 0, true);
  if (text.empty()) return result;
  const auto unquote = [](const std::string& part) {
    return RegExBuiltin::Replace(part, "^\"*(.+?)\"*$", "\\1", 0, true);
  };
  for (const std::string& pair : SplitAt(text, ',')) {
    std::vector<std::string> parts = SplitAt(pair, ':');
    // A pair without a colon gets an empty value, parts after a second colon are dropped, and a
    // repeated key keeps its last value.
    parts.resize(2);
    result[unquote(parts[0])] = unquote(parts[1]);
  }
  return result;
}
