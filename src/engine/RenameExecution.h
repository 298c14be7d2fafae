// Renames the entries that have proposals, first row to last, in place.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/FileSystem.h"
#include "engine/TargetEntry.h"

namespace RenameExecution {

enum class Outcome {
  NoProposal,   // nothing to do
  NoReference,  // the entry has no file reference
  Vanished,     // the item is gone
  Exists,       // another item holds the new name
  Refused,      // the file system refused (see error; FolderReplaced when the
                // entry's folder is no longer the one that was read)
  Renamed,
};

struct EntryOutcome {
  Outcome outcome = Outcome::NoProposal;
  FileSys::Error error = FileSys::Error::None;
};

// One rename the run will try, worked out before the first one.
struct Step {
  std::size_t index = 0;  // of the entry in the run's span
  std::string dir;        // the entry's folder when the run starts
  FileSys::FolderId folder;
  std::string from, to;
  // The temporary name of a two-step rename: only a change that a volume
  // ignoring case and normalization may not tell apart can need one ("" for
  // the others).
  std::string temp;
  std::size_t record = 0;  // the journal's number for the step
};

// The steps for the entries with proposals, in run order.
std::vector<Step> Plan(std::span<const TargetEntry> entries,
                       const std::function<std::string()>& uuid = {});

// Told of a run before and while it renames: written ahead, so that a run
// cut off at any moment can be taken back.
class Journal {
 public:
  virtual ~Journal() = default;
  // Before the first rename, with every step of the run. The journal may set
  // the steps' temporary names (ones it recorded in advance) and their record
  // numbers. Returning false stops the run before anything is renamed.
  virtual bool Planned(std::span<Step> steps) = 0;
  // After each step was tried.
  virtual void Done(const Step& step, const EntryOutcome& outcome) = 0;
  // Before Done of a renamed step: the item as it is under its new name, for
  // an undo to know it again (not told when the volume cannot tell).
  virtual void Identified(const Step& step, const FileSys::ItemInfo& item) {
    (void)step;
    (void)item;
  }
  // Before a step's rename makes a second link or a placeholder (volumes
  // without RENAME_NOREPLACE), and after a placeholder was made. Written at
  // once: false from Making stops the step with nothing made.
  virtual bool Making(const Step& step, FileSys::Scratch kind, const std::string& name) {
    (void)step;
    (void)kind;
    (void)name;
    return true;
  }
  virtual void Made(const Step& step, FileSys::Scratch kind, const std::string& name,
                    const FileSys::ItemInfo& info) {
    (void)step;
    (void)kind;
    (void)name;
    (void)info;
  }
  // After the last step of a Run or RunInFolder call: what Done was told is
  // written down.
  virtual void Flush() {}
};

// Renames every entry with a proposal, inside its folder opened as a handle
// and checked against the entry's recorded folder identity. When the new name
// is taken, the folder's listing decides whether the volume found the item
// itself (a case- or normalization-only change on a volume that ignores
// those): then the item is renamed in two steps through a temporary name;
// otherwise the entry is skipped. After a folder is renamed, the entries
// inside it follow it to its new path. A renamed entry gets its new current
// name, path and an empty proposal; any other entry is left exactly as it was
// (it keeps its proposal). A proposal that is not a single path component
// ("/" or NUL inside, "." or "..") is refused (Refused, Error::Other) without
// touching the disk. In the one case where a two-step rename can neither
// finish nor be undone, the entry's path and current name follow the item to
// its temporary name so that the reference is not lost.
// `uuid` makes the temporary-name prefix (default: a fresh random UUID).
// With a `journal`, the run's plan goes to it first and each outcome after.
// The caller runs the simulation afterwards.
std::vector<EntryOutcome> Run(std::span<TargetEntry> entries, FileSys::FileSystem& fs,
                              const std::function<std::string()>& uuid = {},
                              Journal* journal = nullptr);

// The same for entries that all lie in `folder`, a handle the caller holds
// (a walk that keeps its folders open): their paths only name the item for
// the record; the renames happen in `folder` whatever the paths say.
std::vector<EntryOutcome> RunInFolder(std::span<TargetEntry> entries, FileSys::Folder& folder,
                                      const std::function<std::string()>& uuid = {},
                                      Journal* journal = nullptr);

}  // namespace RenameExecution
