#include "engine/RenameRun.h"

#include <algorithm>
#include <map>

namespace {

using RenameExecution::EntryOutcome;
using RenameExecution::Outcome;
using RenameExecution::Step;

bool AnyRenamed(std::span<const EntryOutcome> outcomes) {
  return std::any_of(outcomes.begin(), outcomes.end(),
                     [](const EntryOutcome& o) { return o.outcome == Outcome::Renamed; });
}

// Outcomes of a run that may not rename: what it would have renamed is
// refused, as a plan the journal did not take is.
std::vector<EntryOutcome> NotRenamed(std::span<const TargetEntry> entries) {
  std::vector<EntryOutcome> outcomes(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].proposedName.empty()) outcomes[i] = {Outcome::Refused, FileSys::Error::Other};
  }
  return outcomes;
}

}  // namespace

// What the execution tells goes on to the journal (when there is one), and
// to the progress, which may stop the run after the item in flight: the
// entries after it lose their proposals, so the execution passes over them.
class RenameRun::Told final : public RenameExecution::Journal {
 public:
  Told(UndoJournal::Writer* journal, std::span<TargetEntry> entries, Progress* progress)
      : journal_(journal), entries_(entries), progress_(progress) {}

  bool Planned(std::span<Step> steps) override {
    if (progress_ != nullptr) progress_->Planned(steps.size());
    return journal_ == nullptr || journal_->Planned(steps);
  }

  void Done(const Step& step, const EntryOutcome& outcome) override {
    if (journal_ != nullptr) journal_->Done(step, outcome);
    if (progress_ == nullptr) return;
    progress_->Done(++done_);
    if (!stopped_ && progress_->StopRequested()) {
      stopped_ = true;
      for (std::size_t i = step.index + 1; i < entries_.size(); ++i) {
        entries_[i].proposedName.clear();
      }
    }
  }

  void Identified(const Step& step, const FileSys::ItemInfo& item) override {
    if (journal_ != nullptr) journal_->Identified(step, item);
  }

  bool Making(const Step& step, FileSys::Scratch kind, const std::string& name) override {
    return journal_ == nullptr || journal_->Making(step, kind, name);
  }

  void Made(const Step& step, FileSys::Scratch kind, const std::string& name,
            const FileSys::ItemInfo& info) override {
    if (journal_ != nullptr) journal_->Made(step, kind, name, info);
  }

  void Flush() override {
    if (journal_ != nullptr) journal_->Flush();
  }

 private:
  UndoJournal::Writer* journal_;
  std::span<TargetEntry> entries_;
  Progress* progress_;
  std::size_t done_ = 0;
  bool stopped_ = false;
};

RenameRun::RenameRun(FileSys::FileSystem& fs) : fs_(fs), predictor_(fs) {
  // The blocks of a run are one pass: their order is the run's.
  predictor_.BeginPass();
}

RenameRun::~RenameRun() = default;

RenameRun::JournalState RenameRun::Start(const std::string& folder, JournalPolicy policy,
                                         std::string& why) {
  if (policy == JournalPolicy::Skip) return state_ = JournalState::Unjournalled;
  journal_ = UndoJournal::Writer::Begin(folder, why);
  if (journal_) return state_ = JournalState::Journalled;
  state_ = policy == JournalPolicy::Optional ? JournalState::Unjournalled : JournalState::Refused;
  return state_;
}

RenameRun::Outcomes RenameRun::RenameAll(std::span<TargetEntry> entries,
                                         const std::function<std::string()>& uuid,
                                         Progress* progress) {
  Outcomes result;
  if (!Renames()) {
    result.entries = NotRenamed(entries);
    return result;
  }
  // The names as they were, for telling what was refused (an item stuck
  // under a temporary name has its entry follow it there).
  std::vector<std::string> before;
  before.reserve(entries.size());
  for (const TargetEntry& entry : entries) before.push_back(entry.currentName);

  Told told(journal_.get(), entries, progress);
  RenameExecution::Journal* journal = journal_ || progress != nullptr ? &told : nullptr;
  result.entries = RenameExecution::Run(entries, fs_, uuid, journal);
  renamed_ = renamed_ || AnyRenamed(result.entries);
  for (std::size_t i = 0; i < result.entries.size(); ++i) {
    if (result.entries[i].outcome != Outcome::Refused) continue;
    result.refused.push_back({i, std::move(before[i]), result.entries[i].error});
  }
  return result;
}

void RenameRun::RunBlock(const Block& block, std::span<const Item> items) {
  outcomes_.assign(items.size(), EntryOutcome{});
  Predict(block, items);
  if (Renames()) RenameBlock(block, items);
}

void RenameRun::Leaving(const FileSys::FolderId& id) {
  predictor_.Forget(id);
}

std::string RenameRun::Finish() {
  if (!journal_) return {};
  journal_->Finish();
  std::string path = renamed_ ? journal_->Path() : std::string();
  journal_.reset();
  return path;
}

// Which proposals renaming would skip, predicted in the order of the run
// against each folder's listing, read once.
void RenameRun::Predict(const Block& block, std::span<const Item> items) {
  conflicts_.assign(items.size(), Conflict::None);
  if (items.empty()) return;
  ForgetFinished(block.prefix, block.id);
  // The folder as a path would name it: "dir/" is "dir", "" is ".", "/" is "".
  const std::string_view prefix = block.prefix;
  const std::string_view dir =
      prefix.empty() ? std::string_view(".") : prefix.substr(0, prefix.size() - 1);
  const bool anyProposal =
      std::any_of(items.begin(), items.end(), [](const Item& item) { return !item.to.empty(); });
  if (!anyProposal) return;
  // The walk has just read the folder: its names serve, instead of a second read.
  if (block.names != nullptr) {
    predictor_.Adopt(block.id, dir, *block.names, block.ignoresCase, block.nameMax);
  }
  predictor_.Next(block.id, dir, items, conflicts_);
}

// The walk hands on a folder's contents before it goes back up, so a block of
// a folder that does not lie inside the last one means that folder is done:
// what was read of it is dropped.
void RenameRun::ForgetFinished(std::string_view prefix, const FileSys::FolderId& id) {
  while (!inside_.empty() &&
         prefix.compare(0, inside_.back().first.size(), inside_.back().first) != 0) {
    predictor_.Forget(inside_.back().second);
    inside_.pop_back();
  }
  if (inside_.empty() || inside_.back().first != prefix) inside_.emplace_back(prefix, id);
}

// Every block's renames are written to the journal (fsync) before they are
// made, in the folder the walk holds open.
void RenameRun::RenameBlock(const Block& block, std::span<const Item> items) {
  targets_.clear();
  targetIndex_.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (item.to.empty()) continue;
    std::string path;
    path.reserve(block.prefix.size() + item.from.size());
    path.append(block.prefix).append(item.from);
    targets_.push_back(
        TargetEntry{std::move(path), std::string(item.from), std::string(item.to), true, block.id});
    targetIndex_.push_back(i);
  }
  if (targets_.empty()) return;
  if (block.folder == nullptr) {
    for (const std::size_t i : targetIndex_) outcomes_[i] = {Outcome::Refused, block.error};
    return;
  }
  const auto done = RenameExecution::RunInFolder(targets_, *block.folder, {}, journal_.get());
  for (std::size_t t = 0; t < done.size() && t < targetIndex_.size(); ++t) {
    outcomes_[targetIndex_[t]] = done[t];
  }
  renamed_ = renamed_ || AnyRenamed(done);
}

namespace RunUndo {

std::optional<UndoJournal::RunInfo> Find(const std::string& folder, const std::string& id,
                                         std::string& why) {
  why.clear();
  // A run id is a file name in the journal folder, never a path elsewhere.
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
  return UndoJournal::Load(folder + "/" + id + ".journal", true, &why);
}

std::optional<UndoJournal::RunInfo> Latest(const std::string& folder) {
  std::optional<UndoJournal::RunInfo> run;
  UndoJournal::ForEachRun(folder, [&](UndoJournal::RunInfo& candidate) {
    // A run cut off before it planned anything has nothing to undo.
    if (candidate.undone || candidate.planned == 0) return true;
    run = std::move(candidate);
    return false;
  });
  return run;
}

UndoJournal::UndoReport Undo(const UndoJournal::RunInfo& run, FileSys::FileSystem& fs) {
  return UndoJournal::Undo(run, fs);
}

UndoJournal::UndoReport Undo(const std::string& journalPath, FileSys::FileSystem& fs) {
  const std::optional<UndoJournal::RunInfo> run = UndoJournal::Load(journalPath);
  if (!run) {
    UndoJournal::UndoReport report;
    report.unreadable = true;
    return report;
  }
  return UndoJournal::Undo(*run, fs);
}

bool IsProblem(const UndoJournal::UndoItem& item) {
  return item.status != UndoJournal::Status::Restored &&
         item.status != UndoJournal::Status::NotRenamed;
}

void Follow(const UndoJournal::UndoReport& report, std::span<TargetEntry> entries) {
  std::map<std::string, std::size_t> rowOf;
  for (std::size_t row = 0; row < entries.size(); ++row) {
    if (!entries[row].path.empty()) rowOf.emplace(entries[row].path, row);
  }
  for (const UndoJournal::UndoItem& item : report.items) {
    if (item.status != UndoJournal::Status::Restored) continue;
    const std::string from = FileSys::Join(item.dir, item.source);
    const std::string to = FileSys::Join(item.dir, item.from);
    std::vector<std::pair<std::string, std::size_t>> moved;
    if (auto it = rowOf.find(from); it != rowOf.end()) {
      entries[it->second].currentName = item.from;
      moved.emplace_back(to, it->second);
      rowOf.erase(it);
    }
    // The entries inside a restored folder follow it.
    const std::string below = from + "/";
    for (auto it = rowOf.lower_bound(below); it != rowOf.end() && it->first.starts_with(below);) {
      moved.emplace_back(to + it->first.substr(from.size()), it->second);
      it = rowOf.erase(it);
    }
    for (auto& [path, row] : moved) {
      entries[row].path = path;
      rowOf.emplace(std::move(path), row);
    }
  }
}

}  // namespace RunUndo
