// The few file-system operations renaming needs, behind an interface so that
// tests can add volumes that behave unlike this machine's (ignoring letter
// case and Unicode normalization, refusing renames).
#pragma once

#include <optional>
#include <string>

namespace FileSys {

enum class Error {
  None,
  Exists,    // an item with the target name is there
  NotFound,  // the item (or its folder) vanished
  NameTooLong,
  PermissionDenied,  // includes a read-only volume
  Other,
};

// Short English reason ("exists", "vanished", "permission denied", ...).
const char* Describe(Error error);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Whether an item is at `path` (links are not followed).
  virtual bool Exists(const std::string& path) = 0;

  // The name under which folder `dir` holds the item that a lookup of `name`
  // finds (on a volume that ignores case or normalization it may differ from
  // `name`), or nullopt when there is none.
  virtual std::optional<std::string> FindChild(const std::string& dir, const std::string& name) = 0;

  // Renames dir/from to dir/to in place, never replacing an existing item,
  // also not one that appears between a check and the rename.
  virtual Error RenameNoReplace(const std::string& dir, const std::string& from,
                                const std::string& to) = 0;
};

// This machine's file system (POSIX, renameat2 with RENAME_NOREPLACE).
FileSystem& Real();

// Folder part and name part of a path ("/a/b/c" -> "/a/b", "c").
std::string ParentOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string Join(const std::string& dir, const std::string& name);

}  // namespace FileSys
