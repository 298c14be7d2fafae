// quillane-cli's work on a block of entries of one folder, as the walk hands
// them on: which proposals renaming would skip, and with --apply the renames
// themselves, written ahead to the undo journal.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Walk.h"
#include "engine/Conflicts.h"
#include "engine/RenameExecution.h"
#include "engine/TargetEntry.h"
#include "engine/UndoJournal.h"

namespace CliRename {

class BlockRenamer {
 public:
  // `warn` gets a line for standard error (the journal could not be begun).
  // `walk` is told of renamed folders when PATH arguments overlap.
  BlockRenamer(bool apply, bool overlapping, CliWalk::Walk& walk,
               std::function<void(const std::string&)> warn);

  // Predicts the conflicts of the block and, with --apply, renames it; the
  // results are the block's, entry by entry, until the next call.
  void Run(std::span<const CliWalk::Entry> entries, const CliWalk::FolderRef& folder);
  const std::vector<Conflict>& conflicts() const { return conflicts_; }
  const std::vector<RenameExecution::EntryOutcome>& outcomes() const { return outcomes_; }

  // The walk leaves a folder whose names it handed on: they are let go.
  void Leaving(const CliWalk::FolderRef& folder);

  // With --apply: begins the undo journal before anything is renamed. False,
  // with a line for standard error in `error`, when it cannot be written and
  // the run must not go on without it.
  bool Start(bool noUndo, std::string& error);

  // Writes the journal's end record.
  void Finish();

 private:
  void Predict(std::span<const CliWalk::Entry> entries, const CliWalk::FolderRef& folder);
  void ForgetFinished(std::string_view prefix, const FileSys::FolderId& id);
  void Rename(std::span<const CliWalk::Entry> entries, const CliWalk::FolderRef& folder);

  const bool apply_;
  const bool overlapping_;
  CliWalk::Walk& walk_;
  std::function<void(const std::string&)> warn_;
  std::vector<Conflicts::Predictor::Proposal> proposals_;  // of the block, for the prediction
  std::vector<Conflict> conflicts_;
  std::vector<RenameExecution::EntryOutcome> outcomes_;
  std::vector<TargetEntry> targets_;
  std::vector<std::size_t> targetIndex_;
  Conflicts::Predictor predictor_;
  std::vector<std::pair<std::string, FileSys::FolderId>> inside_;  // prefix, folder
  std::unique_ptr<UndoJournal::Writer> journal_;
};

}  // namespace CliRename
