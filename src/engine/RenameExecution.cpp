#include "engine/RenameExecution.h"

#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/UnicodeNormalization.h"

namespace RenameExecution {
namespace {

using FileSys::Error;

// A name that renaming in place may use: one path component, nothing that
// would move the item or name its folder.
bool IsSingleComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

EntryOutcome Failed(Error error) {
  switch (error) {
    case Error::None:
      return {Outcome::Renamed, Error::None};
    case Error::Exists:
      return {Outcome::Exists, error};
    case Error::NotFound:
      return {Outcome::Vanished, error};
    default:
      return {Outcome::Refused, error};
  }
}

// The folder of the entries being renamed, kept open while consecutive
// entries share it, with its listing read only when a name turns out taken.
class OpenFolder {
 public:
  explicit OpenFolder(FileSys::FileSystem* fs, FileSys::Folder* held = nullptr)
      : fs_(fs), held_(held) {}

  FileSys::Folder* Get(const std::string& dir, const FileSys::FolderId& id, Error& error) {
    error = Error::None;
    if (held_ != nullptr) return held_;
    if (folder_ && dir == dir_ && id == id_) return folder_.get();
    listing_.reset();
    folder_ = fs_->OpenFolder(dir, id, error);
    dir_ = dir;
    id_ = id;
    return folder_.get();
  }

  // The folder's names, read once and kept current with the renames made
  // here; `refresh` reads them again.
  FileSys::Listing* Listing(bool refresh = false) {
    if (!listing_ || refresh) {
      FileSys::Folder* folder = held_ != nullptr ? held_ : folder_.get();
      std::optional<std::vector<std::string>> names = folder->Names();
      if (!names) return nullptr;
      listing_.emplace(std::move(*names));
    }
    return &*listing_;
  }

  void Renamed(const std::string& from, const std::string& to) {
    if (listing_) listing_->Renamed(from, to);
  }

 private:
  FileSys::FileSystem* fs_;
  FileSys::Folder* held_;
  std::string dir_;
  FileSys::FolderId id_;
  std::unique_ptr<FileSys::Folder> folder_;
  std::optional<FileSys::Listing> listing_;
};

// After a folder is renamed, the entries inside it follow it to its new
// path. Entries are found by their folder, so a run over one folder (the
// usual case) costs nothing here.
class Followers {
 public:
  explicit Followers(std::span<TargetEntry> entries) : entries_(entries) {
    std::string_view first;
    bool one = true;
    for (const TargetEntry& entry : entries) {
      const std::string_view dir = Dir(entry.path);
      if (&entry == &entries.front()) {
        first = dir;
      } else if (dir != first) {
        one = false;
        break;
      }
    }
    if (one) return;
    active_ = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].path.empty()) byDir_[std::string(Dir(entries[i].path))].push_back(i);
    }
  }

  bool Active() const { return active_; }

  void Moved(const std::string& from, const std::string& to) {
    std::vector<std::pair<std::string, std::vector<std::size_t>>> moved;
    for (auto it = byDir_.lower_bound(from); it != byDir_.end();) {
      const std::string& dir = it->first;
      if (dir.compare(0, from.size(), from) != 0) break;
      if (dir.size() != from.size() && dir[from.size()] != '/') {
        ++it;  // "from-x" sorts between "from" and "from/x"
        continue;
      }
      moved.emplace_back(to + dir.substr(from.size()), std::move(it->second));
      it = byDir_.erase(it);
    }
    for (auto& [dir, indexes] : moved) {
      for (const std::size_t i : indexes) {
        TargetEntry& entry = entries_[i];
        entry.path.replace(0, from.size(), to);
      }
      auto& slot = byDir_[dir];
      slot.insert(slot.end(), indexes.begin(), indexes.end());
    }
  }

 private:
  static std::string_view Dir(const std::string& path) {
    const auto pos = path.rfind('/');
    return pos == std::string::npos ? std::string_view(".") : std::string_view(path).substr(0, pos);
  }

  std::span<TargetEntry> entries_;
  bool active_ = false;
  std::map<std::string, std::vector<std::size_t>> byDir_;
};

// The reference follows the item: folder bytes as they were, name as given.
void Follow(TargetEntry& entry, const std::string& dir, const std::string& name) {
  entry.path = FileSys::Join(dir, name);
  entry.currentName = name;
}

// Whether the taken name is the item itself, as a volume that ignores case
// or normalization finds it: no item is spelled exactly as `target`, and the
// only stored name that matches `target` is the item's own.
std::optional<bool> TakenByItself(OpenFolder& open, FileSys::Folder& folder,
                                  const std::string& from, const std::string& target) {
  if (FileSys::FoldKey(from) != FileSys::FoldKey(target)) return false;
  FileSys::Listing* listing = open.Listing();
  if (listing != nullptr && !listing->Has(from)) {
    if (!folder.Exists(from)) return std::nullopt;  // vanished
    listing = open.Listing(true);                   // the listing is older than the item
  }
  if (listing == nullptr) return false;
  if (listing->Has(target)) return false;
  for (const std::string& name : listing->Matching(target)) {
    if (name != from) return false;
  }
  return true;
}

// Renames `from` to `target` through "<uuid><target>". Undoes the first step
// when the second fails, so the item does not stay under the temporary name.
EntryOutcome TwoStep(TargetEntry& entry, OpenFolder& open, FileSys::Folder& folder,
                     const std::string& dir, const std::string& from, const std::string& target,
                     const std::function<std::string()>& uuid, const Step* step) {
  // A journalled run uses the temporary name it wrote down beforehand.
  const std::string temp = step != nullptr && !step->temp.empty()
                               ? step->temp
                               : (uuid ? uuid() : UnicodeNormalization::GetUUID()) + target;
  const Error first = folder.RenameNoReplace(from, temp);
  if (first != Error::None) {
    // Too long, refused, or (never in practice) the temporary name is taken:
    // nothing has moved.
    return first == Error::NotFound ? Failed(first) : EntryOutcome{Outcome::Refused, first};
  }
  open.Renamed(from, temp);
  const Error second = folder.RenameNoReplace(temp, target);
  if (second == Error::None) {
    open.Renamed(temp, target);
    return {Outcome::Renamed, Error::None};
  }
  if (folder.RenameNoReplace(temp, from) == Error::None) {
    open.Renamed(temp, from);
  } else {
    // Neither the new nor the old name can be taken: keep the reference on
    // the item where it is, so that it is not lost.
    Follow(entry, dir, temp);
  }
  return second == Error::NotFound ? Failed(second) : EntryOutcome{Outcome::Refused, second};
}

// Tells the journal of the scratch items of one step.
class StepLog final : public FileSys::ScratchLog {
 public:
  StepLog(Journal& journal, const Step& step) : journal_(journal), step_(step) {}
  bool Making(FileSys::Scratch kind, const std::string& name) override {
    return journal_.Making(step_, kind, name);
  }
  void Made(FileSys::Scratch kind, const std::string& name,
            const FileSys::ItemInfo& info) override {
    journal_.Made(step_, kind, name, info);
  }

 private:
  Journal& journal_;
  const Step& step_;
};

// The folder's scratch log while one step renames in it.
class LogScope {
 public:
  LogScope(FileSys::Folder& folder, FileSys::ScratchLog* log)
      : folder_(folder), previous_(folder.GetScratchLog()) {
    if (log != nullptr) folder.SetScratchLog(log);
  }
  ~LogScope() { folder_.SetScratchLog(previous_); }
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  FileSys::Folder& folder_;
  FileSys::ScratchLog* previous_;
};

EntryOutcome RenameEntry(TargetEntry& entry, OpenFolder& open,
                         const std::function<std::string()>& uuid, const Step* step,
                         Journal* journal) {
  if (entry.proposedName.empty()) return {Outcome::NoProposal, Error::None};
  if (entry.path.empty()) return {Outcome::NoReference, Error::None};
  const std::string target = entry.proposedName;
  const std::string dir = FileSys::ParentOf(entry.path);
  const std::string from = FileSys::NameOf(entry.path);
  if (!IsSingleComponent(target) || !IsSingleComponent(from)) {
    return {Outcome::Refused, Error::Other};
  }
  Error error = Error::None;
  FileSys::Folder* folder = open.Get(dir, entry.folder, error);
  if (folder == nullptr) return Failed(error);
  std::optional<StepLog> stepLog;
  if (journal != nullptr && step != nullptr) stepLog.emplace(*journal, *step);
  const LogScope scope(*folder, stepLog ? &*stepLog : nullptr);

  // RENAME_NOREPLACE does the existence checks atomically, so the direct
  // rename is tried first; only a taken name needs a closer look.
  const Error direct = folder->RenameNoReplace(from, target);
  if (direct == Error::Exists) {
    const std::optional<bool> itself = TakenByItself(open, *folder, from, target);
    if (!itself) return {Outcome::Vanished, Error::NotFound};
    if (!*itself) return {Outcome::Exists, Error::Exists};
    const EntryOutcome twoStep = TwoStep(entry, open, *folder, dir, from, target, uuid, step);
    if (twoStep.outcome != Outcome::Renamed) return twoStep;
  } else if (direct != Error::None) {
    return Failed(direct);
  } else {
    open.Renamed(from, target);
  }
  // Volumes keep a name as it is given, so the entry takes the new name
  // without looking the item up again.
  Follow(entry, dir, target);
  entry.proposedName.clear();
  if (stepLog) {
    if (const std::optional<FileSys::ItemInfo> item = folder->Info(target)) {
      journal->Identified(*step, *item);
    }
  }
  return {Outcome::Renamed, Error::None};
}

// Walks the entries with the journal: the plan first, then each outcome.
template <typename RenameOne>
std::vector<EntryOutcome> Journalled(std::span<TargetEntry> entries,
                                     const std::function<std::string()>& uuid, Journal* journal,
                                     FileSys::FileSystem* fs, RenameOne renameOne) {
  std::vector<EntryOutcome> outcomes;
  outcomes.reserve(entries.size());
  if (journal == nullptr) {
    for (TargetEntry& entry : entries) outcomes.push_back(renameOne(entry, nullptr, nullptr));
    return outcomes;
  }
  std::vector<Step> steps = Plan(entries, uuid);
  // The journal names every folder by its identity, so that an undo can
  // tell the folder from another put in its place.
  if (fs != nullptr) {
    for (Step& step : steps) {
      if (!step.folder.Known()) step.folder = fs->Identify(step.dir);
    }
  }
  if (!journal->Planned(steps)) {
    // Not written down, not done.
    outcomes.assign(entries.size(), EntryOutcome{});
    for (const Step& step : steps) outcomes[step.index] = {Outcome::Refused, Error::Other};
    return outcomes;
  }
  std::size_t next = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Step* step = next < steps.size() && steps[next].index == i ? &steps[next++] : nullptr;
    outcomes.push_back(renameOne(entries[i], step, journal));
    if (step != nullptr) journal->Done(*step, outcomes.back());
  }
  journal->Flush();
  return outcomes;
}

}  // namespace

std::vector<Step> Plan(std::span<const TargetEntry> entries,
                       const std::function<std::string()>& uuid) {
  std::vector<Step> steps;
  steps.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TargetEntry& entry = entries[i];
    if (entry.proposedName.empty() || entry.path.empty()) continue;
    Step step;
    step.from = FileSys::NameOf(entry.path);
    if (!IsSingleComponent(entry.proposedName) || !IsSingleComponent(step.from)) continue;
    step.index = i;
    step.dir = FileSys::ParentOf(entry.path);
    step.folder = entry.folder;
    step.to = entry.proposedName;
    if (FileSys::MayFoldAlike(step.from, step.to) &&
        FileSys::FoldKey(step.from) == FileSys::FoldKey(step.to)) {
      step.temp = (uuid ? uuid() : UnicodeNormalization::GetUUID()) + step.to;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

std::vector<EntryOutcome> Run(std::span<TargetEntry> entries, FileSys::FileSystem& fs,
                              const std::function<std::string()>& uuid, Journal* journal) {
  OpenFolder open(&fs);
  Followers followers(entries);
  std::string before;
  return Journalled(entries, uuid, journal, &fs,
                    [&](TargetEntry& entry, const Step* step, Journal* told) {
                      if (followers.Active()) before = entry.path;
                      const EntryOutcome outcome = RenameEntry(entry, open, uuid, step, told);
                      if (followers.Active() && outcome.outcome == Outcome::Renamed) {
                        followers.Moved(before, entry.path);
                      }
                      return outcome;
                    });
}

std::vector<EntryOutcome> RunInFolder(std::span<TargetEntry> entries, FileSys::Folder& folder,
                                      const std::function<std::string()>& uuid, Journal* journal) {
  OpenFolder open(nullptr, &folder);
  return Journalled(entries, uuid, journal, nullptr,
                    [&](TargetEntry& entry, const Step* step, Journal* told) {
                      return RenameEntry(entry, open, uuid, step, told);
                    });
}

}  // namespace RenameExecution
