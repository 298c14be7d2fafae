#include "cli/BlockRenamer.h"

#include <algorithm>

#include "cli/Report.h"
#include "engine/FileSystem.h"

namespace CliRename {

BlockRenamer::BlockRenamer(bool apply, bool overlapping, CliWalk::Walk& walk,
                           std::function<void(const std::string&)> warn)
    : apply_(apply),
      overlapping_(overlapping),
      walk_(walk),
      warn_(std::move(warn)),
      predictor_(FileSys::Real()) {
  // The whole run is one pass: its order is the walk's.
  predictor_.BeginPass();
}

void BlockRenamer::Run(std::span<const CliWalk::Entry> entries, const CliWalk::FolderRef& folder) {
  outcomes_.assign(entries.size(), RenameExecution::EntryOutcome{});
  Predict(entries, folder);
  if (apply_) Rename(entries, folder);
}

void BlockRenamer::Leaving(const CliWalk::FolderRef& folder) {
  predictor_.Forget(folder.id);
}

void BlockRenamer::Finish() {
  if (journal_) journal_->Finish();
}

// Which proposals renaming would skip, predicted in the order of the run
// against each folder's listing, read once.
void BlockRenamer::Predict(std::span<const CliWalk::Entry> entries,
                           const CliWalk::FolderRef& folder) {
  conflicts_.assign(entries.size(), Conflict::None);
  if (entries.empty()) return;
  ForgetFinished(entries.front().prefix, folder.id);
  // The folder as a path would name it: "dir/" is "dir", "" is ".", "/" is "".
  const std::string_view prefix = entries.front().prefix;
  const std::string_view dir =
      prefix.empty() ? std::string_view(".") : prefix.substr(0, prefix.size() - 1);
  const bool anyProposal = std::any_of(entries.begin(), entries.end(),
                                       [](const auto& e) { return !e.result->proposal.empty(); });
  if (!anyProposal) return;
  // The walk has just read the folder: its names serve, instead of a second read.
  if (const CliWalk::FolderNames* names = folder.names) {
    predictor_.Adopt(folder.id, dir, *names, names->ignoresCase, names->nameMax);
  }
  proposals_.clear();
  for (const CliWalk::Entry& e : entries) {
    proposals_.push_back({e.name, e.result->proposal,
                          folder.names != nullptr ? e.index : Conflicts::Predictor::kUnknownIndex});
  }
  predictor_.Next(folder.id, dir, proposals_, conflicts_);
}

// The walk hands on a folder's contents before it goes back up, so a block of
// a folder that does not lie inside the last one means that folder is done:
// what was read of it is dropped, and memory stays bounded by depth.
void BlockRenamer::ForgetFinished(std::string_view prefix, const FileSys::FolderId& id) {
  while (!inside_.empty() &&
         prefix.compare(0, inside_.back().first.size(), inside_.back().first) != 0) {
    predictor_.Forget(inside_.back().second);
    inside_.pop_back();
  }
  if (inside_.empty() || inside_.back().first != prefix) inside_.emplace_back(prefix, id);
}

// The undo journal, begun before the walk; every block's renames are
// written to it (fsync) before they are made. A run that plans nothing
// leaves no journal behind.
bool BlockRenamer::Start(bool noUndo, std::string& error) {
  std::string why;
  journal_ = UndoJournal::Writer::Begin(UndoJournal::DefaultFolder(), why);
  if (journal_) return true;
  if (noUndo) {
    warn_(std::string(CliReport::kProgram) + ": " + why + "; this run cannot be undone\n");
    return true;
  }
  error = std::string(CliReport::kProgram) + ": " + why +
          "; nothing was renamed (with --no-undo the run goes on without undo)\n";
  return false;
}

void BlockRenamer::Rename(std::span<const CliWalk::Entry> entries,
                          const CliWalk::FolderRef& folder) {
  targets_.clear();
  targetIndex_.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CliWalk::Entry& e = entries[i];
    if (e.result->proposal.empty()) continue;
    std::string path;
    path.reserve(e.prefix.size() + e.name.size());
    path.append(e.prefix).append(e.name);
    targets_.push_back(TargetEntry{std::move(path), std::string(e.name),
                                   std::string(e.result->proposal), true, folder.id});
    targetIndex_.push_back(i);
  }
  if (targets_.empty()) return;
  if (folder.folder == nullptr) {
    for (const std::size_t i : targetIndex_) {
      outcomes_[i] = {RenameExecution::Outcome::Refused, folder.error};
    }
    return;
  }
  const auto done = RenameExecution::RunInFolder(targets_, *folder.folder, {}, journal_.get());
  for (std::size_t t = 0; t < done.size() && t < targetIndex_.size(); ++t) {
    const CliWalk::Entry& e = entries[targetIndex_[t]];
    outcomes_[targetIndex_[t]] = done[t];
    // Overlapping PATH arguments: those still to come follow a renamed folder.
    if (overlapping_ && e.isDir && done[t].outcome == RenameExecution::Outcome::Renamed) {
      walk_.Moved(std::string(e.prefix) + std::string(e.name),
                  std::string(e.prefix) + targets_[t].currentName);
    }
  }
}

}  // namespace CliRename
