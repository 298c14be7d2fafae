// An in-memory volume behind the FileSystem interface that, like APFS and
// HFS+, keeps names as given but finds them ignoring letter case and Unicode
// normalization. It can refuse renames and lets a test act just before a
// rename (to simulate another program creating an item).
#pragma once

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <functional>
#include <map>
#include <optional>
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

  std::optional<std::string> FindChild(const std::string& dir, const std::string& name) override {
    const Item* item = Lookup(dir, name);
    if (item == nullptr) return std::nullopt;
    return item->name;
  }

  FileSys::Error RenameNoReplace(const std::string& dir, const std::string& from,
                                 const std::string& to) override {
    FileSys::Error result = DoRename(dir, from, to);
    calls.push_back({dir, from, to, result});
    return result;
  }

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

  std::map<std::string, std::vector<Item>> folders_;
};
