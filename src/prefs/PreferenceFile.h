// One JSON object of settings, mirrored to one preference file per user:
// <app-data folder>/<name>/<name>.pref. The store knows no keys of its own;
// members it does not know survive a load followed by a save.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Raised for a key that the store does not hold. The message reads
// Preference value '<key>' does not exist.
class PreferenceNotFoundException : public std::runtime_error {
 public:
  explicit PreferenceNotFoundException(std::string_view key);
};

// Raised by the array and dictionary readers when the stored value is neither
// an array nor an object.
class PreferenceTypeError : public std::runtime_error {
 public:
  explicit PreferenceTypeError(std::string_view key);
};

class PreferenceFile {
 public:
  // A stored value: a scalar, or a nested array or object node. Member order
  // is kept as read so a rewritten file stays familiar to whoever edits it.
  using Value = nlohmann::ordered_json;

  // Writes `data` to the open file `fd`; false on an input/output error.
  using WriteFunction = std::function<bool(int fd, std::string_view data)>;

  // Creates the empty object; touches no file.
  explicit PreferenceFile(std::string appName);

  // The value under `key`; PreferenceNotFoundException when missing.
  Value Get(std::string_view key) const;

  // Reads the file into the store: creates the folder when missing; false
  // when there is no file or it is unusable (the store then keeps its
  // content): not a regular file (a FIFO, a device, a folder, also behind a
  // link), larger than kMaxFileSize, or a text that LoadText refuses. A folder
  // that cannot be created or a file that cannot be opened or read throws
  // (std::filesystem_error / std::system_error).
  bool Load();

  // Why the last Load left an existing file alone: it cannot be read as
  // preferences, so it may well be somebody else's (a link to the user's
  // notes, a FIFO, a folder). Save then writes nothing over it. A JSON
  // object is ours even when it lacks our keys or exceeds kMaxDepth or
  // kMaxElements (it is then replaced by the defaults, as before).
  enum class Unusable {
    None,
    NotAFile,        // a FIFO, a device, a folder, a loop of links
    TooLarge,        // larger than kMaxFileSize
    Unreadable,      // opening or reading it failed (Load threw)
    NotPreferences,  // a text that is not a JSON object
  };
  Unusable LeftAlone() const { return mLeftAlone; }

  // What Load does with the file's text: whitespace only counts as {};
  // anything but a JSON object, or one nested deeper than kMaxDepth or with
  // more than kMaxElements members and elements in all, is refused (false,
  // store unchanged).
  bool LoadText(std::string_view text);

  // Limits on what Load accepts. The application's own file is a few hundred
  // bytes, two levels deep, with about thirty elements. Deeper nesting would
  // make copying and writing the store recurse without bound, and an object
  // keeps its members in order, so reading n of them costs n * n.
  static constexpr std::size_t kMaxFileSize = 1 << 20;
  static constexpr std::size_t kMaxDepth = 64;
  static constexpr std::size_t kMaxElements = 10000;

  // By-name read (same as Get) and write (same as Set).
  class Member {
   public:
    Member(PreferenceFile& prefs, std::string key) : prefs_(prefs), key_(std::move(key)) {}
    Member& operator=(Value value) {
      prefs_.Set(key_, std::move(value));
      return *this;
    }
    operator Value() const { return prefs_.Get(key_); }

   private:
    PreferenceFile& prefs_;
    std::string key_;
  };
  Member operator[](std::string_view key) { return Member(*this, std::string(key)); }
  Value operator[](std::string_view key) const { return Get(key); }

  // Writes the whole object, indented, to the file that Load or Remove
  // resolved; false when neither ran, when Load left the file alone
  // (LeftAlone), or on an input/output error. The file is
  // replaced atomically (temporary file in the same folder, fsync, rename), so
  // a failed write leaves the previous file as it was; it keeps its mode and,
  // where allowed, its owner. A symbolic link is written through: its final
  // target is replaced and the link stays. Nothing is written (false) when
  // that target is not a regular file or its permission bits do not let us
  // write it (read-only or unreadable), whoever we are, root included.
  // Creates no folder.
  bool Save();

  // Stores `value` under `key`, replacing an earlier value.
  void Set(std::string_view key, Value value);

  // Deletes the preference file when its folder exists (the folder stays);
  // nothing at all when the folder is missing. The values in memory stay.
  void Remove();

  bool Has(std::string_view key) const;

  // Drops a member from the object (used when a stored value is unusable).
  void EraseKey(std::string_view key);

  // Arrays read back through their compact text form: "[10,50,600,400]" is
  // cut at the commas after its brackets and quotes are removed. Elements are
  // not unescaped; an element holding a comma falls apart. An empty array
  // gives no element. PreferenceNotFoundException for a missing key,
  // PreferenceTypeError for a value that is neither an array nor an object.
  std::vector<std::int64_t> GetArrayInteger(std::string_view key) const;
  std::vector<std::string> GetArrayString(std::string_view key) const;
  std::vector<Value> GetArrayVariant(std::string_view key) const;  // every element a string
  std::map<std::string, std::string> GetDictionary(std::string_view key) const;

  const Value& Object() const { return mPrefs; }
  const std::optional<std::filesystem::path>& PrefsFile() const { return mPrefsFile; }
  const std::string& AppName() const { return mAppName; }

  // Replaces the low-level write used by Save (tests simulate a full disk);
  // an empty function restores the default. Returns the previous one.
  static WriteFunction SetWriteFunction(WriteFunction write);

 private:
  std::vector<std::string> ArrayPieces(std::string_view key) const;
  std::filesystem::path AppFolder() const;

  Value mPrefs;
  std::optional<std::filesystem::path> mPrefsFile;
  std::string mAppName;
  Unusable mLeftAlone = Unusable::None;
};
