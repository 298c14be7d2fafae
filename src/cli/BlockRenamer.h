// quillane-cli's side of a rename run: the walk's blocks of entries handed
// to the engine's RenameRun (which predicts the conflicts and, with --apply,
// renames, written ahead to the undo journal), and its messages.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cli/Walk.h"
#include "engine/RenameRun.h"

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
  const std::vector<Conflict>& conflicts() const { return run_.conflicts(); }
  const std::vector<RenameExecution::EntryOutcome>& outcomes() const { return run_.outcomes(); }

  // The walk leaves a folder whose names it handed on: they are let go.
  void Leaving(const CliWalk::FolderRef& folder) { run_.Leaving(folder.id); }

  // With --apply: begins the undo journal before anything is renamed. False,
  // with a line for standard error in `error`, when it cannot be written and
  // the run must not go on without it.
  bool Start(bool noUndo, std::string& error);

  // Writes the journal's end record.
  void Finish() { run_.Finish(); }

 private:
  void FollowRenamedFolders(std::span<const CliWalk::Entry> entries);

  const bool apply_;
  const bool overlapping_;
  CliWalk::Walk& walk_;
  std::function<void(const std::string&)> warn_;
  RenameRun run_;
  std::vector<RenameRun::Item> items_;  // of the block, reused
};

}  // namespace CliRename
