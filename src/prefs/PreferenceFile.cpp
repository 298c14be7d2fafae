#include "prefs/PreferenceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <vector>

#include "engine/RegEx.h"
#include "prefs/Preferences.h"

namespace fs = std::filesystem;

PreferenceNotFoundException::PreferenceNotFoundException(std::string_view key)
    : std::runtime_error("Preference value '" + std::string(key) + "' does not exist.") {}

PreferenceTypeError::PreferenceTypeError(std::string_view key)
    : std::runtime_error("Preference value '" + std::string(key) +
                         "' is neither an array nor an object.") {}

namespace {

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

PreferenceFile::WriteFunction& CurrentWrite() {
  static PreferenceFile::WriteFunction write = WriteAll;
  return write;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// The number at the start of the text, truncated toward zero; 0 when there
// is none. Whole numbers are read exactly, whatever their size in int64.
std::int64_t LenientInteger(const std::string& piece) {
  const char* begin = piece.c_str();
  char* endReal = nullptr;
  const double real = std::strtod(begin, &endReal);
  char* endWhole = nullptr;
  errno = 0;
  const long long whole = std::strtoll(begin, &endWhole, 10);
  if (endWhole == endReal && errno == 0) return whole;
  if (std::isnan(real)) return 0;
  if (real >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (real <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(real);
}

// Every occurrence of `from` replaced by `to`.
std::string ReplaceEvery(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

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

// The deepest nesting of arrays and objects in a JSON text, and how many
// elements and members they hold (commas and colons), found without parsing:
// brackets and separators inside strings do not count.
struct Shape {
  std::size_t depth = 0;
  std::size_t elements = 0;
};

Shape ShapeOf(std::string_view text) {
  Shape shape;
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      shape.depth = std::max(shape.depth, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ',' || c == ':') {
      ++shape.elements;
    }
  }
  return shape;
}

// Whether the text is one JSON object, however deep or long. The checking
// parser keeps its nesting in a stack of its own, not in the call stack, and
// builds nothing, so a hostile text costs linear time and no recursion.
bool IsJsonObject(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{' &&
         PreferenceFile::Value::accept(text);
}

enum class ReadResult { Read, Missing, NotAFile, TooLarge };

// Reads the preference file whole. Only a regular file of at most `cap`
// bytes is read: a FIFO would block the start and a link to a device could
// be read forever. The file is opened without blocking for the same reason.
ReadResult ReadPreferenceFile(const fs::path& path, std::size_t cap, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    if (errno == ELOOP || errno == ENXIO || errno == EISDIR) return ReadResult::NotAFile;
    throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::NotAFile;
  }
  if (static_cast<std::uint64_t>(st.st_size) > cap) {
    ::close(fd);
    return ReadResult::TooLarge;
  }
  text.clear();
  std::vector<char> block(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw std::system_error(error, std::generic_category(), "cannot read " + path.string());
    }
    if (n == 0) break;
    text.append(block.data(), static_cast<std::size_t>(n));
    if (text.size() > cap) {  // grew while being read
      ::close(fd);
      return ReadResult::TooLarge;
    }
  }
  ::close(fd);
  return ReadResult::Read;
}

// The file that a save replaces: the preference file itself, or, when it is a
// symbolic link (dotfile managers keep the real file elsewhere), the end of
// its chain of links. None for a loop or an unreadable link.
std::optional<fs::path> WriteTarget(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error && status.type() != fs::file_type::not_found) return std::nullopt;
    if (status.type() != fs::file_type::symlink) return path;
    const fs::path next = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::nullopt;
}

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int k = 0; k < got; ++k) {
    if (groups[static_cast<std::size_t>(k)] == gid) return true;
  }
  return false;
}

// Whether we may write an existing file. The permission bits decide for root
// too, who would otherwise override them: a preference file made read-only
// (or unreadable) by its owner is meant to stay as it is.
bool MayWrite(const fs::path& path, const struct stat& st) {
  const mode_t bit = st.st_uid == ::geteuid() ? S_IWUSR : InGroup(st.st_gid) ? S_IWGRP : S_IWOTH;
  return (st.st_mode & bit) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself already happened
  ::close(fd);
}

}  // namespace

PreferenceFile::PreferenceFile(std::string appName)
    : mPrefs(Value::object()), mAppName(std::move(appName)) {}

PreferenceFile::WriteFunction PreferenceFile::SetWriteFunction(WriteFunction write) {
  WriteFunction previous = std::move(CurrentWrite());
  CurrentWrite() = write ? std::move(write) : WriteFunction(WriteAll);
  return previous;
}

fs::path PreferenceFile::AppFolder() const {
  return fs::path(Preferences::AppDataFolder()) / mAppName;
}

PreferenceFile::Value PreferenceFile::Get(std::string_view key) const {
  const auto it = mPrefs.find(std::string(key));
  if (it == mPrefs.end()) throw PreferenceNotFoundException(key);
  return *it;
}

bool PreferenceFile::Load() {
  mLeftAlone = Unusable::None;
  const fs::path folder = AppFolder();
  if (!fs::exists(folder)) fs::create_directories(folder);
  mPrefsFile = folder / (mAppName + ".pref");
  std::string content;
  ReadResult read = ReadResult::Missing;
  try {
    read = ReadPreferenceFile(*mPrefsFile, kMaxFileSize, content);
  } catch (...) {
    // Write-only or on a failing disk: what it holds is unknown, so it stays.
    mLeftAlone = Unusable::Unreadable;
    throw;
  }
  switch (read) {
    case ReadResult::Missing:
      return false;
    case ReadResult::NotAFile:
      mLeftAlone = Unusable::NotAFile;
      return false;
    case ReadResult::TooLarge:
      mLeftAlone = Unusable::TooLarge;
      return false;
    case ReadResult::Read:
      break;
  }
  if (LoadText(content)) return true;
  // Refused only for its size or depth, a JSON object is still a preference
  // file (ours, grown hostile) and is replaced on quit; any other text may be
  // the user's own file behind a link, and is left as it is.
  if (!IsJsonObject(content)) mLeftAlone = Unusable::NotPreferences;
  return false;
}

bool PreferenceFile::LoadText(std::string_view text) {
  if (IsBlank(text)) {
    mPrefs = Value::object();
    return true;
  }
  const Shape shape = ShapeOf(text);
  if (shape.depth > kMaxDepth || shape.elements > kMaxElements) return false;
  Value parsed = Value::parse(text, nullptr, /*allow_exceptions=*/false);
  // The file holds one object; anything else (including a bare array or
  // number) would make every later Set fail, so it counts as unparsable.
  if (!parsed.is_object()) return false;
  mPrefs = std::move(parsed);
  return true;
}

bool PreferenceFile::Save() {
  if (!mPrefsFile || mLeftAlone != Unusable::None) return false;
  const std::optional<fs::path> target = WriteTarget(*mPrefsFile);
  if (!target) return false;
  struct stat old {};
  const bool exists = ::stat(target->c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && (!S_ISREG(old.st_mode) || !MayWrite(*target, old))) return false;
  const std::string text = mPrefs.dump(2) + "\n";

  // Write a sibling temporary file and rename it over the old one, so that a
  // crash or a full disk never leaves a truncated preference file behind.
  std::string tempName =
      (target->parent_path() / ("." + target->filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tempName.data());
  if (fd < 0) return false;
  if (exists) {
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only root may give a file away; ours it stays.
    }
  }
  bool ok = CurrentWrite()(fd, text);
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tempName.c_str(), target->c_str()) == 0;
  if (!ok) {
    ::unlink(tempName.c_str());
    return false;
  }
  SyncFolder(target->parent_path());
  return true;
}

void PreferenceFile::Set(std::string_view key, Value value) {
  mPrefs[std::string(key)] = std::move(value);
}

void PreferenceFile::Remove() {
  const fs::path folder = AppFolder();
  if (!fs::exists(folder)) return;
  mPrefsFile = folder / (mAppName + ".pref");
  if (fs::exists(*mPrefsFile)) fs::remove(*mPrefsFile);
  mLeftAlone = Unusable::None;
}

bool PreferenceFile::Has(std::string_view key) const {
  return mPrefs.contains(std::string(key));
}

void PreferenceFile::EraseKey(std::string_view key) {
  const auto it = mPrefs.find(std::string(key));
  if (it != mPrefs.end()) mPrefs.erase(it);
}

// The stored value's compact text with its outer brackets and the quotes
// next to them removed, cut at every comma.
std::vector<std::string> PreferenceFile::ArrayPieces(std::string_view key) const {
  const Value value = Get(key);
  if (!value.is_structured()) throw PreferenceTypeError(key);
  std::string text = value.dump();
  text = RegExBuiltin::Replace(text, "^\\[\"*", "", 0, true);
  text = RegExBuiltin::Replace(text, "\"*\\]$", "", 0, true);
  text = ReplaceEvery(std::move(text), "\",\"", ",");
  // An empty array leaves no text; it reads back as no element at all.
  if (text.empty()) return {};
  return SplitAt(text, ',');
}

std::vector<std::int64_t> PreferenceFile::GetArrayInteger(std::string_view key) const {
  std::vector<std::int64_t> result;
  for (const std::string& piece : ArrayPieces(key)) result.push_back(LenientInteger(piece));
  return result;
}

std::vector<std::string> PreferenceFile::GetArrayString(std::string_view key) const {
  return ArrayPieces(key);
}

std::vector<PreferenceFile::Value> PreferenceFile::GetArrayVariant(std::string_view key) const {
  std::vector<Value> result;
  for (std::string& piece : ArrayPieces(key)) result.emplace_back(std::move(piece));
  return result;
}

std::map<std::string, std::string> PreferenceFile::GetDictionary(std::string_view key) const {
  std::map<std::string, std::string> result;
  const Value value = Get(key);
  if (!value.is_structured()) throw PreferenceTypeError(key);
  std::string text = value.dump();
  text = RegExBuiltin::Replace(text, "^{", "", 0, true);
  text = RegExBuiltin::Replace(text, "}$", "", 0, true);
  if (text.empty()) return result;
  const auto unquote = [](const std::string& part) {
    return RegExBuiltin::Replace(part, "^\"*(.+?)\"*$", "\\1", 0, true);
  };
  for (const std::string& pair : SplitAt(text, ',')) {
    std::vector<std::string> parts = SplitAt(pair, ':');
    parts.resize(2);
    result[unquote(parts[0])] = unquote(parts[1]);
  }
  return result;
}
