// An in-memory volume behind the FileSystem interface that, like APFS and
// HFS+, keeps names as given but finds them ignoring letter case and Unicode
// normalization. It can refuse renames and lets a test act just before a
// rename (to simulate another program creating an item). It can also play a
// volume that refuses RENAME_NOREPLACE, with or without hard links (as FUSE
// file systems such as exFAT and bindfs do): renames then go through the
// engine's fallback of plain calls, each of which a test can see first (to
// cut the run off there, or to write into a placeholder).
#pragma once

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>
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
    std::uint64_t ino = 0;
    bool folder = false;
    std::int64_t birth = 0;
  };

  struct RenameCall {
    std::string dir, from, to;
    FileSys::Error result;
  };

  // Folder -> items. Folders are created on first use.
  void Add(const std::string& dir, const std::string& name, const std::string& contents = "") {
    Item item;
    item.name = name;
    item.contents = contents;
    item.ino = ++lastIno_;
    item.birth = static_cast<std::int64_t>(lastIno_);
    folders_[dir].push_back(std::move(item));
  }
  // A folder item named `name` in `dir` (its own items are under Join(dir, name)).
  void AddFolder(const std::string& dir, const std::string& name) {
    Add(dir, name);
    folders_[dir].back().folder = true;
    folders_[FileSys::Join(dir, name)];
  }

  // Names and contents of every item, folder by folder: what a test compares.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> out;
    for (const auto& [dir, items] : folders_) {
      for (const Item& item : items) {
        out[FileSys::Join(dir, item.name)] = item.folder ? "/" : item.contents;
      }
    }
    return out;
  }

  // Another program writes into the item `name` of `dir`.
  void WriteInto(const std::string& dir, const std::string& name, const std::string& contents) {
    for (Item& item : folders_[dir]) {
      if (item.name == name) item.contents += contents;
    }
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
  bool refusesNoReplace = false;  // renames go through plain calls
  bool noLinks = false;           // and link() is refused
  // Called with the name of every plain call ("link", "unlink", "placeholder",
  // "rename") and of every RENAME_NOREPLACE rename ("rename2") before it is
  // made; may throw to cut the run off there.
  std::function<void(const char* call, const std::string& dir)> beforeCall;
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
    if (beforeCall) beforeCall("rename2", dir);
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
    if (item->folder) Moved(FileSys::Join(dir, item->name), FileSys::Join(dir, to));
    item->name = to;
    return FileSys::Error::None;
  }

  Item* Find(const std::string& dir, const std::string& name) {
    return const_cast<Item*>(Lookup(dir, name));
  }

  void Erase(const std::string& dir, const Item* item) {
    auto& items = folders_[dir];
    for (auto it = items.begin(); it != items.end(); ++it) {
      if (&*it == item) {
        items.erase(it);
        return;
      }
    }
  }

  class MemoryFolder final : public FileSys::Folder, private FileSys::PlainCalls {
   public:
    MemoryFolder(MemoryVolume& volume, std::string dir) : volume_(volume), dir_(std::move(dir)) {}
    bool Exists(const std::string& name) override { return volume_.Lookup(dir_, name) != nullptr; }
    std::optional<std::vector<std::string>> Names() override { return volume_.Names(dir_); }
    std::size_t NameMax() override { return volume_.maxNameBytes; }
    FileSys::Error RenameNoReplace(const std::string& from, const std::string& to) override {
      if (!volume_.refusesNoReplace) return volume_.RenameNoReplace(dir_, from, to);
      const FileSys::Error result = FileSys::RenameByPlainCalls(*this, GetScratchLog(), from, to);
      volume_.calls.push_back({dir_, from, to, result});
      return result;
    }
    std::optional<FileSys::ItemInfo> Info(const std::string& name) override {
      const Item* item = volume_.Lookup(dir_, name);
      if (item == nullptr) return std::nullopt;
      FileSys::ItemInfo info;
      info.dev = 1;
      info.ino = item->ino;
      info.time = item->birth;
      info.birth = true;
      info.folder = item->folder;
      info.regular = !item->folder;
      info.size = item->contents.size();
      for (const Item& other : volume_.folders_[dir_]) info.links += other.ino == item->ino;
      return info;
    }
    bool RemoveScratch(FileSys::Scratch kind, const std::string& name,
                       const FileSys::ItemInfo* item) override {
      return FileSys::RemoveScratchByPlainCalls(*this, kind, name, item);
    }

   private:
    void Before(const char* call) {
      if (volume_.beforeCall) volume_.beforeCall(call, dir_);
    }
    bool Empty(const Item& item) const {
      auto it = volume_.folders_.find(FileSys::Join(dir_, item.name));
      return it == volume_.folders_.end() || it->second.empty();
    }
    FileSys::Error Link(const std::string& from, const std::string& to,
                        bool& unsupported) override {
      Before("link");
      unsupported = volume_.noLinks;
      if (unsupported) return FileSys::Error::Other;
      const Item* item = volume_.Lookup(dir_, from);
      if (item == nullptr) return FileSys::Error::NotFound;
      if (volume_.Lookup(dir_, to) != nullptr) return FileSys::Error::Exists;
      Item copy = *item;
      copy.name = to;
      volume_.folders_[dir_].push_back(std::move(copy));
      return FileSys::Error::None;
    }
    FileSys::Error Unlink(const std::string& name, bool folder) override {
      Before("unlink");
      const Item* item = volume_.Lookup(dir_, name);
      if (item == nullptr || item->name != name) return FileSys::Error::NotFound;
      if (folder != item->folder) return FileSys::Error::Other;
      if (folder && !Empty(*item)) return FileSys::Error::Exists;
      volume_.Erase(dir_, item);
      return FileSys::Error::None;
    }
    FileSys::Error MakePlaceholder(const std::string& name, bool folder, int& handle) override {
      Before("placeholder");
      if (volume_.Lookup(dir_, name) != nullptr) return FileSys::Error::Exists;
      volume_.Add(dir_, name);
      volume_.folders_[dir_].back().folder = folder;
      handle = folder ? -1 : static_cast<int>(volume_.lastIno_);
      return FileSys::Error::None;
    }
    std::optional<std::uint64_t> HandleSize(int handle) override {
      for (const Item& item : volume_.folders_[dir_]) {
        if (item.ino == static_cast<std::uint64_t>(handle)) return item.contents.size();
      }
      auto it = volume_.orphans_.find(static_cast<std::uint64_t>(handle));
      if (it == volume_.orphans_.end()) return std::nullopt;
      return it->second.size();
    }
    bool Restore(int handle, const std::string& name) override {
      if (volume_.Lookup(dir_, name) != nullptr) return false;
      volume_.Add(dir_, name, volume_.orphans_[static_cast<std::uint64_t>(handle)]);
      return true;
    }
    void Close(int) override {}
    FileSys::Error RenameOver(const std::string& from, const std::string& to) override {
      Before("rename");
      Item* item = volume_.Find(dir_, from);
      if (item == nullptr) return FileSys::Error::NotFound;
      if (const Item* target = volume_.Lookup(dir_, to); target != nullptr && target != item) {
        if (target->folder != item->folder) return FileSys::Error::Other;
        if (target->folder && !Empty(*target)) return FileSys::Error::Exists;
        volume_.orphans_[target->ino] = target->contents;
        const std::uint64_t ino = item->ino;
        volume_.Erase(dir_, target);
        for (Item& again : volume_.folders_[dir_]) {
          if (again.ino == ino && again.name == from) item = &again;
        }
      }
      if (item->folder) volume_.Moved(FileSys::Join(dir_, item->name), FileSys::Join(dir_, to));
      item->name = to;
      return FileSys::Error::None;
    }

    MemoryVolume& volume_;
    std::string dir_;
  };

  // A renamed folder's items go with it.
  void Moved(const std::string& from, const std::string& to) {
    std::map<std::string, std::vector<Item>> moved;
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (it->first == from || it->first.starts_with(from + "/")) {
        moved[to + it->first.substr(from.size())] = std::move(it->second);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [dir, items] : moved) folders_[dir] = std::move(items);
  }

  std::uint64_t lastIno_ = 0;
  std::map<std::uint64_t, std::string> orphans_;  // contents of items renamed over

  std::map<std::string, std::vector<Item>> folders_;
};
