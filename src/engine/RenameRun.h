// One rename run, made the same way by the app and by quillane-cli: the undo
// journal begun before anything is renamed, the conflicts the run will meet
// predicted in run order, the renames made and written ahead, their outcomes
// collected. Taking a run back is RunUndo (below).
//
// Synchronous and GUI-free: the caller chooses the thread (the app runs it
// on its worker, the command line on the thread that walks).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Conflicts.h"
#include "engine/FileSystem.h"
#include "engine/RenameExecution.h"
#include "engine/TargetEntry.h"
#include "engine/UndoJournal.h"

class RenameRun {
 public:
  enum class JournalPolicy {
    Required,  // no journal, no renaming
    Optional,  // without a journal the run goes on and cannot be undone
    Skip,      // no journal is tried (the user chose so, or nothing is to be renamed)
  };
  enum class JournalState {
    NotStarted,    // Start was not called: the run only predicts
    Journalled,    // renames are written ahead
    Unjournalled,  // renames go on without a journal
    Refused,       // no journal could be begun and one was required: nothing is renamed
  };

  // The run's progress, for a front end that shows it and can stop the run.
  class Progress {
   public:
    virtual ~Progress() = default;
    // Before the first rename: how many steps the run has.
    virtual void Planned(std::size_t steps) = 0;
    // After each step: how many are done.
    virtual void Done(std::size_t done) = 0;
    // Asked after each step: true stops the run after the item in flight.
    virtual bool StopRequested() = 0;
  };

  // A rename the volume refused: the entry, its name before the run, why.
  struct Refusal {
    std::size_t index = 0;
    std::string name;
    FileSys::Error error = FileSys::Error::None;
  };
  struct Outcomes {
    std::vector<RenameExecution::EntryOutcome> entries;  // one per entry
    std::vector<Refusal> refused;                        // in entry order
  };

  // The folder a block of entries lies in, as the walk that read it holds it.
  struct Block {
    // The folder as the entries' paths begin with it: "dir/", "" for the
    // working folder, "/" for the root.
    std::string_view prefix;
    FileSys::FolderId id;
    // The folder's names as just read (none: the prediction reads them), and
    // what was found of its volume.
    const Conflicts::Listing* names = nullptr;
    bool ignoresCase = false;
    std::size_t nameMax = 255;
    // Where the renames happen; null when it could not be opened (`error`).
    FileSys::Folder* folder = nullptr;
    FileSys::Error error = FileSys::Error::None;
  };
  // An entry of a block: its name, its proposal ("" for none) and the name's
  // number in the block's `names` (kUnknownIndex without them).
  using Item = Conflicts::Predictor::Proposal;

  explicit RenameRun(FileSys::FileSystem& fs);
  ~RenameRun();
  RenameRun(const RenameRun&) = delete;
  RenameRun& operator=(const RenameRun&) = delete;

  // Begins the run's undo journal in `folder` (created when missing), before
  // anything is renamed. When it cannot be written, `why` says why and the
  // policy decides. Only a run that is Journalled or Unjournalled renames;
  // Start may be called again after Refused (with Skip: the user's choice to
  // go on without undo), never after a run renamed.
  JournalState Start(const std::string& folder, JournalPolicy policy, std::string& why);
  JournalState State() const { return state_; }
  bool Renames() const {
    return state_ == JournalState::Journalled || state_ == JournalState::Unjournalled;
  }

  // One block for a list of entries in any folders (the app's list): renames
  // every entry with a proposal, written ahead; entries inside a renamed
  // folder follow it (see RenameExecution::Run). With `progress`, the run
  // tells how far it is and stops when asked (later entries keep their
  // proposals and are left alone). A run that does not rename leaves every
  // entry as it is.
  Outcomes RenameAll(std::span<TargetEntry> entries, const std::function<std::string()>& uuid,
                     Progress* progress = nullptr);

  // Blocks for a streaming walk: entries of one folder at a time, in run
  // order, the folder's contents before the walk goes back up. Predicts which
  // proposals renaming would skip and, when the run renames, renames them.
  // The results are the block's, item by item, until the next call.
  void RunBlock(const Block& block, std::span<const Item> items);
  const std::vector<Conflict>& conflicts() const { return conflicts_; }
  const std::vector<RenameExecution::EntryOutcome>& outcomes() const { return outcomes_; }
  // The walk is done with a folder whose names it gave: they are let go.
  void Leaving(const FileSys::FolderId& id);

  // Writes the journal's end record and closes it (a journal that planned
  // nothing is removed). Returns the journal's path when the run renamed
  // something that can be undone, else "".
  std::string Finish();

 private:
  class Told;
  void Predict(const Block& block, std::span<const Item> items);
  void ForgetFinished(std::string_view prefix, const FileSys::FolderId& id);
  void RenameBlock(const Block& block, std::span<const Item> items);
  void Count(std::span<const RenameExecution::EntryOutcome> outcomes);

  FileSys::FileSystem& fs_;
  JournalState state_ = JournalState::NotStarted;
  std::unique_ptr<UndoJournal::Writer> journal_;
  bool renamed_ = false;  // something was renamed (and can be undone with the journal)
  // Prediction over the blocks: one pass in the walk's order, with the
  // folders the walk is inside (prefix, folder), so that memory stays bounded
  // by depth.
  Conflicts::Predictor predictor_;
  std::vector<std::pair<std::string, FileSys::FolderId>> inside_;
  // The last block's results, and the work arrays reused from block to block.
  std::vector<Conflict> conflicts_;
  std::vector<RenameExecution::EntryOutcome> outcomes_;
  std::vector<TargetEntry> targets_;
  std::vector<std::size_t> targetIndex_;
};

// Taking a run back from its journal.
namespace RunUndo {

// The run `id` of the journal `folder`, as a summary (its steps are read when
// it is undone). nullopt when there is none; `why` then says what is wrong
// with a journal that is there, and is "" or "cannot be read" otherwise.
std::optional<UndoJournal::RunInfo> Find(const std::string& folder, const std::string& id,
                                         std::string& why);

// The newest run with something to undo: not undone, and planned before it
// was cut off. nullopt when there is none.
std::optional<UndoJournal::RunInfo> Latest(const std::string& folder);

// Takes the run back (see UndoJournal::Undo).
UndoJournal::UndoReport Undo(const UndoJournal::RunInfo& run, FileSys::FileSystem& fs);
// The same for the run of the journal at `journalPath`, read in full first;
// `unreadable` when it cannot be read.
UndoJournal::UndoReport Undo(const std::string& journalPath, FileSys::FileSystem& fs);

// The entries follow the items that `report` restored: their old names, and
// the paths of the entries inside a restored folder.
void Follow(const UndoJournal::UndoReport& report, std::span<TargetEntry> entries);

// Whether the item is one the undo had to leave (not restored, and there
// was something to undo of it).
bool IsProblem(const UndoJournal::UndoItem& item);

}  // namespace RunUndo
