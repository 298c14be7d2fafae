// An in-memory volume behind the FileSystem interface that, like APFS and
// HFS+, keeps names as given but finds them ignoring letter case and Unicode
// normalization. It can refuse renames and lets a test act just before a
// rename (to simulate another program creating an item).
#pragma once

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/FileSystem.h"

class MemoryVolume final : public FileSys::FileSystem {
 public:
  struct Item {
    std::string name;      // as stored
    std::string contents;  // tells items apart after renames
  };

  struct RenameCall {
    std::string dir, from, to;
    FileSys::Error result;
  };

  // Folder -> items. Folders are created on first use.
  void Add(const std::string& dir, const std::string& name, const std::string& contents = "") {
    folders_[dir].push_back({name, contents});
  }

  // Names in `dir`, in insertion order, as stored.
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> out;
    auto it = folders_.find(dir);
    if (it != folders_.end()) {
      for (const Item& item : it->second) out.push_back(item.name);
    }
    return out;
  }

  // The item that a lookup of `name` finds, or nullptr.
  const Item* Lookup(const std::string& dir, const std::string& name) const {
    auto it = folders_.find(dir);
    if (it == folders_.end()) return nullptr;
    const std::string key = Key(name);
    for (const Item& item : it->second) {
      if (Key(item.name) == key) return &item;
    }
    return nullptr;
  }

  bool Exists(const std::string& path) override {
    return Lookup(FileSys::ParentOf(path), FileSys::NameOf(path)) != nullptr;
  }

  FileSys::FolderId Identify(const std::string& dir) override {
    return folders_.count(dir) ? FolderIdOf(dir) : FileSys::FolderId{};
  }

  std::unique_ptr<FileSys::Folder> OpenFolder(const std::string& dir,
                                              const FileSys::FolderId& expected,
                                              FileSys::Error& error) override {
    if (folders_.count(dir) == 0) {
      error = FileSys::Error::NotFound;
      return nullptr;
    }
    if (expected.Known() && !(expected == FolderIdOf(dir))) {
      error = FileSys::Error::FolderReplaced;
      return nullptr;
    }
    error = FileSys::Error::None;
    return std::make_unique<MemoryFolder>(*this, dir);
  }

  // The name under which `dir` stores the item a lookup of `name` finds.
  std::optional<std::string> FindChild(const std::string& dir, const std::string& name) const {
    const Item* item = Lookup(dir, name);
    if (item == nullptr) return std::nullopt;
    return item->name;
  }

  FileSys::Error RenameNoReplace(const std::string& dir, const std::string& from,
                                 const std::string& to) {
    FileSys::Error result = DoRename(dir, from, to);
    calls.push_back({dir, from, to, result});
    return result;
  }

  // A stable made-up identity per folder name; `replaced` folders get another.
  FileSys::FolderId FolderIdOf(const std::string& dir) const {
    return FileSys::FolderId{1, std::hash<std::string>{}(dir) + replacedFolders.count(dir)};
  }
  std::set<std::string> replacedFolders;

  // Knobs.
  bool readOnly = false;
  std::size_t maxNameBytes = 255;
  // Called first in every rename; a non-None result refuses it.
  std::function<FileSys::Error(const std::string& dir, const std::string& from,
                               const std::string& to)>
      beforeRename;

  std::vector<RenameCall> calls;

  // Canonical caseless key: NFD, case fold, NFD again.
  static std::string Key(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    icu::UnicodeString folded = nfd->normalize(text, status).foldCase();
    icu::UnicodeString key = nfd->normalize(folded, status);
    std::string out;
    key.toUTF8String(out);
    return U_SUCCESS(status) ? out : name;
  }

 private:
  FileSys::Error DoRename(const std::string& dir, const std::string& from, const std::string& to) {
    if (beforeRename) {
      FileSys::Error refused = beforeRename(dir, from, to);
      if (refused != FileSys::Error::None) return refused;
    }
    auto folder = folders_.find(dir);
    if (folder == folders_.end()) return FileSys::Error::NotFound;
    const std::string fromKey = Key(from);
    Item* item = nullptr;
    for (Item& candidate : folder->second) {
      if (Key(candidate.name) == fromKey) item = &candidate;
    }
    if (item == nullptr) return FileSys::Error::NotFound;
    if (readOnly) return FileSys::Error::PermissionDenied;
    if (to.size() > maxNameBytes) return FileSys::Error::NameTooLong;
    // Like renameat2(RENAME_NOREPLACE): any item found under the new name,
    // the item itself included, refuses the rename.
    if (Lookup(dir, to) != nullptr) return FileSys::Error::Exists;
    item->name = to;
    return FileSys::Error::None;
  }

  class MemoryFolder final : public FileSys::Folder {
   public:
    MemoryFolder(MemoryVolume& volume, std::string dir) : volume_(volume), dir_(std::move(dir)) {}
    bool Exists(const std::string& name) override { return volume_.Lookup(dir_, name) != nullptr; }
    std::optional<std::vector<std::string>> Names() override { return volume_.Names(dir_); }
    std::size_t NameMax() override { return volume_.maxNameBytes; }
    FileSys::Error RenameNoReplace(const std::string& from, const std::string& to) override {
      return volume_.RenameNoReplace(dir_, from, to);
    }

   private:
    MemoryVolume& volume_;
    std::string dir_;
  };

  std::map<std::string, std::vector<Item>> folders_;
};
