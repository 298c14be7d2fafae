#include "cli/BlockRenamer.h"

#include "cli/Report.h"
#include "engine/FileSystem.h"
#include "engine/UndoJournal.h"

namespace CliRename {

BlockRenamer::BlockRenamer(bool apply, bool overlapping, CliWalk::Walk& walk,
                           std::function<void(const std::string&)> warn)
    : apply_(apply),
      overlapping_(overlapping),
      walk_(walk),
      warn_(std::move(warn)),
      run_(FileSys::Real()) {}

void BlockRenamer::Run(std::span<const CliWalk::Entry> entries, const CliWalk::FolderRef& folder) {
  RenameRun::Block block;
  if (!entries.empty()) block.prefix = entries.front().prefix;
  block.id = folder.id;
  if (const CliWalk::FolderNames* names = folder.names) {
    block.names = names;
    block.ignoresCase = names->ignoresCase;
    block.nameMax = names->nameMax;
  }
  block.folder = folder.folder;
  block.error = folder.error;
  items_.clear();
  for (const CliWalk::Entry& e : entries) {
    items_.push_back({e.name, e.result->proposal,
                      folder.names != nullptr ? e.index : Conflicts::Predictor::kUnknownIndex});
  }
  run_.RunBlock(block, items_);
  if (overlapping_) FollowRenamedFolders(entries);
}

// Overlapping PATH arguments: those still to come follow a renamed folder
// (renamed means renamed to its proposal).
void BlockRenamer::FollowRenamedFolders(std::span<const CliWalk::Entry> entries) {
  const auto& outcomes = run_.outcomes();
  for (std::size_t i = 0; i < entries.size() && i < outcomes.size(); ++i) {
    const CliWalk::Entry& e = entries[i];
    if (!e.isDir || outcomes[i].outcome != RenameExecution::Outcome::Renamed) continue;
    walk_.Moved(std::string(e.prefix) + std::string(e.name),
                std::string(e.prefix) + std::string(e.result->proposal));
  }
}

// The undo journal, begun before the walk; every block's renames are
// written to it (fsync) before they are made. A run that plans nothing
// leaves no journal behind.
bool BlockRenamer::Start(bool noUndo, std::string& error) {
  if (!apply_) return true;
  std::string why;
  const auto policy =
      noUndo ? RenameRun::JournalPolicy::Optional : RenameRun::JournalPolicy::Required;
  switch (run_.Start(UndoJournal::DefaultFolder(), policy, why)) {
    case RenameRun::JournalState::Journalled:
      return true;
    case RenameRun::JournalState::Unjournalled:
      warn_(std::string(CliReport::kProgram) + ": " + why + "; this run cannot be undone\n");
      return true;
    default:
      error = std::string(CliReport::kProgram) + ": " + why +
              "; nothing was renamed (with --no-undo the run goes on without undo)\n";
      return false;
  }
}

}  // namespace CliRename
