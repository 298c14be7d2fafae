#include "engine/Conflicts.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Conflicts {
namespace {

struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

std::string_view DirOf(std::string_view path) {
  const auto pos = path.rfind('/');
  return pos == std::string_view::npos ? std::string_view(".") : path.substr(0, pos);
}

std::string_view NameOf(std::string_view path) {
  const auto pos = path.rfind('/');
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

}  // namespace

const char* Name(Conflict conflict) {
  switch (conflict) {
    case Conflict::None:
      break;
    case Conflict::Exists:
      return "exists";
    case Conflict::Duplicate:
      return "duplicate";
    case Conflict::TooLong:
      return "too_long";
  }
  return "";
}

struct Predictor::Folder {
  bool readable = false;
  bool folds = false;  // the volume matches names ignoring case and normalization
  std::size_t nameMax = 255;
  // Stored names by key (the name itself, or its FoldKey where the volume
  // folds), with how many stored names share the key.
  std::unordered_map<std::string, int, Hash, std::equal_to<>> stored;

  // What the earlier entries of the current pass did to the folder.
  struct Change {
    int count = 0;       // names gained (+) or given up (-)
    bool taken = false;  // an earlier entry's new name
  };
  std::unordered_map<std::string, Change, Hash, std::equal_to<>> changes;
  unsigned pass = 0;

  std::string Key(std::string_view name) const {
    // Where the volume folds, every lookup goes by FoldKey.
    return folds ? FileSys::FoldKey(name) : std::string(name);
  }
  int Stored(std::string_view key) const {
    auto it = stored.find(key);
    return it == stored.end() ? 0 : it->second;
  }
  const Change* Changed(std::string_view key) const {
    auto it = changes.find(key);
    return it == changes.end() ? nullptr : &it->second;
  }
};

Predictor::Predictor(FileSys::FileSystem& fs) : fs_(fs) {}
Predictor::~Predictor() = default;

void Predictor::Forget() {
  folders_.clear();
  last_ = nullptr;
  lastDir_.clear();
}

void Predictor::Forget(const FileSys::FolderId& id) {
  if (!id.Known()) return;
  folders_.erase("#" + std::to_string(id.dev) + ":" + std::to_string(id.ino));
  last_ = nullptr;
}

void Predictor::BeginPass() {
  ++pass_;
}

Predictor::Folder* Predictor::FolderOf(const TargetEntry& entry, std::string_view dir) {
  // Consecutive entries mostly share their folder.
  if (last_ != nullptr && entry.folder == lastId_ && (entry.folder.Known() || dir == lastDir_)) {
    return last_;
  }
  // Folders are told apart by identity where it is known, so that entries
  // that follow a renamed folder still find the folder that was read.
  std::string key;
  if (entry.folder.Known()) {
    key = "#" + std::to_string(entry.folder.dev) + ":" + std::to_string(entry.folder.ino);
  } else {
    key.assign(dir);
  }
  auto it = folders_.find(key);
  if (it == folders_.end()) {
    auto folder = std::make_unique<Folder>();
    FileSys::Error error = FileSys::Error::None;
    std::unique_ptr<FileSys::Folder> open = fs_.OpenFolder(std::string(dir), entry.folder, error);
    std::optional<std::vector<std::string>> names;
    if (open) names = open->Names();
    if (names) {
      folder->readable = true;
      folder->folds = open->IgnoresCase(*names);
      folder->nameMax = open->NameMax();
      folder->stored.reserve(names->size());
      for (std::string& name : *names) ++folder->stored[folder->Key(name)];
    }
    it = folders_.emplace(std::move(key), std::move(folder)).first;
  }
  last_ = it->second.get();
  lastId_ = entry.folder;
  lastDir_.assign(dir);
  return last_;
}

Conflict Predictor::Next(const TargetEntry& entry) {
  const std::string& to = entry.proposedName;
  if (to.empty() || entry.path.empty()) return Conflict::None;
  Folder* folder = FolderOf(entry, DirOf(entry.path));
  if (!folder->readable) return Conflict::None;  // nothing known to predict from
  if (folder->pass != pass_) {
    folder->changes.clear();
    folder->pass = pass_;
  }
  if (to.size() > folder->nameMax) return Conflict::TooLong;

  const std::string_view from = NameOf(entry.path);
  if (!folder->folds) return Decide(*folder, to, from);
  return Decide(*folder, FileSys::FoldKey(to), FileSys::FoldKey(from));
}

Conflict Predictor::Decide(Folder& folder, std::string_view keyTo, std::string_view keyFrom) {
  const Folder::Change* change = folder.Changed(keyTo);
  int holders = folder.Stored(keyTo) + (change ? change->count : 0);
  if (keyTo == keyFrom) --holders;  // the item itself, under a case-only change
  if (holders > 0) return change && change->taken ? Conflict::Duplicate : Conflict::Exists;

  // Renamed in the run: its old name is free from here on, the new one taken.
  --folder.changes[std::string(keyFrom)].count;
  Folder::Change& taken = folder.changes[std::string(keyTo)];
  ++taken.count;
  taken.taken = true;
  return Conflict::None;
}

std::size_t Predictor::Mark(std::span<TargetEntry> entries) {
  BeginPass();
  std::size_t marked = 0;
  for (TargetEntry& entry : entries) {
    entry.conflict = Next(entry);
    if (entry.conflict != Conflict::None) ++marked;
  }
  return marked;
}

}  // namespace Conflicts
