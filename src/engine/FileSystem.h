// The few file-system operations renaming needs, behind an interface so that
// tests can add volumes that behave unlike this machine's (ignoring letter
// case and Unicode normalization, refusing renames).
//
// Renames happen inside a folder held open (a handle), never through a full
// path looked up again at rename time: a folder swapped for a link between
// reading it and renaming in it cannot redirect a rename elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace FileSys {

enum class Error {
  None,
  Exists,    // an item with the target name is there
  NotFound,  // the item (or its folder) vanished
  NameTooLong,
  PermissionDenied,  // includes a read-only volume
  NoSpace,           // the volume (or the user's quota) is full
  FolderReplaced,    // the folder is no longer the one that was read
  Other,
};

// Short English reason ("exists", "vanished", "permission denied", ...).
const char* Describe(Error error);

// Which folder a path named when it was read: device and inode. Both zero
// means unknown (nothing is checked).
struct FolderId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool Known() const { return dev != 0 || ino != 0; }
  bool operator==(const FolderId&) const = default;
};

// What a lookup without following links tells of an item: enough to know it
// again later. `time` is the birth time where the volume keeps one
// (`birth`), else the change time, in nanoseconds since the epoch.
struct ItemInfo {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::int64_t time = 0;
  bool birth = false;
  bool folder = false;
  bool regular = false;
  std::uint64_t size = 0;
  std::uint64_t links = 0;
  bool SameItem(const ItemInfo& other) const { return dev == other.dev && ino == other.ino; }
};

// The items a rename makes besides the renamed one where a volume refuses
// RENAME_NOREPLACE: a second link to a file, an empty file or folder that
// holds the new name until the item is renamed over it.
enum class Scratch : char { Link = 'L', File = 'P', Folder = 'Q' };

// Told before such an item is made, so that a run cut off at any moment
// leaves a record of what is ours.
class ScratchLog {
 public:
  virtual ~ScratchLog() = default;
  // Before `name` is made in the folder; false stops the rename with nothing
  // made.
  virtual bool Making(Scratch kind, const std::string& name) = 0;
  // After a placeholder was made, with what it is (to know it again).
  virtual void Made(Scratch kind, const std::string& name, const ItemInfo& info) {
    (void)kind;
    (void)name;
    (void)info;
  }
};
// What an item is, as last read: a folder (also through a link), a file
// (anything else, a dangling link included), or nothing there any more.
// Unknown: never read.
enum class ItemKind : std::uint8_t { Unknown, Gone, File, Folder };

// A folder held open. Every name is a single path component.
class Folder {
 public:
  virtual ~Folder() = default;

  // Told of scratch items before the renames here make them (nullptr: no one).
  void SetScratchLog(ScratchLog* log) { scratchLog_ = log; }
  ScratchLog* GetScratchLog() const { return scratchLog_; }

  // The item under `name` (links not followed); nullopt when there is none
  // or the volume cannot tell.
  virtual std::optional<ItemInfo> Info(const std::string& name) {
    (void)name;
    return std::nullopt;
  }

  // Removes a scratch item left by a rename cut off midway, only while it is
  // still what was made: an empty file or empty folder, or, for a link, the
  // same item as `item` (which holds the other name). False when left alone.
  virtual bool RemoveScratch(Scratch kind, const std::string& name, const ItemInfo* item) {
    (void)kind;
    (void)name;
    (void)item;
    return false;
  }

  // Whether a lookup of `name` finds an item (links are not followed; on a
  // volume that ignores case it may find an item spelled otherwise).
  virtual bool Exists(const std::string& name) = 0;

  // Every name the folder holds, as stored; nullopt when it cannot be read.
  virtual std::optional<std::vector<std::string>> Names() = 0;

  // Renames `from` to `to` in this folder, never replacing an existing item,
  // also not one that appears between a check and the rename.
  virtual Error RenameNoReplace(const std::string& from, const std::string& to) = 0;

  // Whether lookups here match names ignoring letter case (and then, as on
  // every such volume, Unicode normalization). Probed, not guessed from the
  // file-system type: a stored name with ASCII letters is looked up in its
  // case-swapped spelling; finding an item that `names` (the folder's names,
  // as Names() gave them) does not hold means the volume ignores case.
  virtual bool IgnoresCase(const std::vector<std::string>& names);

  // The longest name in bytes the volume allows here (pathconf _PC_NAME_MAX).
  virtual std::size_t NameMax() { return 255; }

 private:
  ScratchLog* scratchLog_ = nullptr;
};

// The plain calls of a folder that a rename falls back on where the volume
// refuses RENAME_NOREPLACE; the real folders make them as system calls, test
// volumes in memory.
class PlainCalls {
 public:
  virtual ~PlainCalls() = default;
  virtual std::optional<ItemInfo> Info(const std::string& name) = 0;
  // A second name for a file; `unsupported` when the volume has no links.
  virtual Error Link(const std::string& from, const std::string& to, bool& unsupported) = 0;
  virtual Error Unlink(const std::string& name, bool folder) = 0;
  // An empty file (its handle kept open) or folder under a name not taken.
  virtual Error MakePlaceholder(const std::string& name, bool folder, int& handle) = 0;
  // The size of the file behind `handle` now (it keeps its contents after
  // being renamed over); nullopt when it cannot be told.
  virtual std::optional<std::uint64_t> HandleSize(int handle) = 0;
  // Makes `name` anew (never over a taken name) with the contents of the
  // file behind `handle`.
  virtual bool Restore(int handle, const std::string& name) = 0;
  virtual void Close(int handle) = 0;
  // rename(2): replaces an item under `to`.
  virtual Error RenameOver(const std::string& from, const std::string& to) = 0;
};

// Renames `from` to `to` without replacing anything, from plain calls alone:
// a file is linked under the new name (which fails when it is taken), then
// unlinked under the old one; where links are refused too, the new name is
// held by a placeholder of ours and the item renamed over it. `log` hears of
// every link and placeholder before it is made.
Error RenameByPlainCalls(PlainCalls& calls, ScratchLog* log, const std::string& from,
                         const std::string& to);

// Folder::RemoveScratch from plain calls.
bool RemoveScratchByPlainCalls(PlainCalls& calls, Scratch kind, const std::string& name,
                               const ItemInfo* item);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Whether an item is at `path` (links are not followed).
  virtual bool Exists(const std::string& path) = 0;

  // What the item at `path` is. Volumes that cannot tell folders from files
  // answer File for anything that exists.
  virtual ItemKind KindOf(const std::string& path) {
    return Exists(path) ? ItemKind::File : ItemKind::Gone;
  }

  // The identity of the folder `dir` names now; unknown when it cannot be
  // reached.
  virtual FolderId Identify(const std::string& dir) = 0;

  // Opens the folder `dir` for renaming inside it. When `expected` is known
  // and `dir` no longer names that folder, nothing is opened and `error` is
  // FolderReplaced. nullptr with `error` set on failure.
  virtual std::unique_ptr<Folder> OpenFolder(const std::string& dir, const FolderId& expected,
                                             Error& error) = 0;
};

// This machine's file system (POSIX: renameat2 with RENAME_NOREPLACE relative
// to folder handles; link + unlink where a volume refuses the flag).
FileSystem& Real();

// A real folder from a handle the caller keeps open (and closes after the
// returned object is gone).
std::unique_ptr<Folder> AdoptFolder(int fd);

// The key under which volumes that ignore letter case and Unicode
// normalization (APFS, HFS+, exFAT, SMB shares, casefolded folders) match
// names: case folding of the decomposed form. In names that are not UTF-8
// only ASCII letters fold.
std::string FoldKey(std::string_view name);

// False when the FoldKeys of `a` and `b` certainly differ, told without
// folding: digits, spaces and the punctuation ". - _ ( ) [ ]" are never
// made, dropped or changed by folding, so names whose sequences of them
// differ cannot match.
bool MayFoldAlike(std::string_view a, std::string_view b);

// `name` with its ASCII letters in the other case, the spelling that probes
// whether a volume ignores case; false (and `out` unspecified) when the name
// has no ASCII letter to swap.
bool SwapAsciiCase(std::string_view name, std::string& out);

// One folder's names as read once, for lookups exact or by FoldKey.
class Listing {
 public:
  explicit Listing(std::vector<std::string> names);
  bool Has(const std::string& name) const;
  // Stored names whose FoldKey equals that of `name` (`name` itself included
  // when stored).
  std::vector<std::string> Matching(const std::string& name) const;
  // The stored spelling under which a volume that ignores case would find
  // `name`: `name` itself when stored, else the one match, else nullopt.
  std::optional<std::string> Stored(const std::string& name) const;
  // Keeps the listing current after a rename made through it.
  void Renamed(const std::string& from, const std::string& to);

 private:
  void Keys() const;
  std::unordered_map<std::string, int> exact_;  // name -> count (1)
  // key -> name, made on the first lookup that needs it.
  mutable std::unordered_multimap<std::string, std::string> byKey_;
  mutable bool keyed_ = false;
};

// Folder part and name part of a path ("/a/b/c" -> "/a/b", "c").
std::string ParentOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string Join(const std::string& dir, const std::string& name);

}  // namespace FileSys
