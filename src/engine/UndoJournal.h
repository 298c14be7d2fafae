// The undo journal: every rename run is written ahead to a file of its own,
// so that it can be taken back later, also after it was cut off (a kill, a
// power loss). The plan (folder, old name, new name, temporary name) is on
// disk before the first rename; progress is appended as the run goes, but
// taking a run back decides from what is on disk: the old name, the new name
// or the temporary name present.
//
// Journals live in $XDG_STATE_HOME/quillane (default ~/.local/state/quillane),
// one per run, named by the run's id, which sorts by time. The last kKeep
// runs are kept. A run holds an flock on its journal while it renames, and a
// shared one on the folder's lock file; taking a run back holds that lock
// file exclusively, so that runs and undos do not interleave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/FileSystem.h"
#include "engine/RenameExecution.h"

namespace UndoJournal {

constexpr std::size_t kKeep = 100;
// A journal larger than this is not read (a million renames take ~150 MB).
constexpr std::uint64_t kMaxJournalBytes = std::uint64_t{1} << 30;

// The journal folder for this user; "" when neither XDG_STATE_HOME nor HOME
// is set.
std::string DefaultFolder();

class Writer final : public RenameExecution::Journal {
 public:
  // A new run's journal in `folder` (created when missing). Older journals
  // are removed so that kKeep remain with this one. nullptr, with `error`
  // set, when it cannot be written.
  static std::unique_ptr<Writer> Begin(const std::string& folder, std::string& error);
  // Writes what is buffered but not the end record: a run that did not
  // Finish reads as interrupted.
  ~Writer() override;

  const std::string& Run() const { return run_; }
  const std::string& Path() const { return path_; }

  // Writes down (fsync) the steps of a run that will then go in parts: the
  // later Planned calls take their temporary names and records from here.
  bool Prepare(std::span<RenameExecution::Step> steps);

  bool Planned(std::span<RenameExecution::Step> steps) override;
  void Done(const RenameExecution::Step& step,
            const RenameExecution::EntryOutcome& outcome) override;
  void Identified(const RenameExecution::Step& step, const FileSys::ItemInfo& item) override;
  bool Making(const RenameExecution::Step& step, FileSys::Scratch kind,
              const std::string& name) override;
  void Made(const RenameExecution::Step& step, FileSys::Scratch kind, const std::string& name,
            const FileSys::ItemInfo& info) override;
  void Flush() override;

  // Writes the progress still buffered and the end record. A journal that
  // planned no rename is removed.
  void Finish();

 private:
  Writer() = default;
  bool Write(std::string& text, bool sync);
  bool Append(std::span<RenameExecution::Step> steps);
  std::string Absolute(const std::string& dir) const;

  int fd_ = -1;
  int lock_ = -1;  // the folder's lock file, held shared
  std::string folder_, run_, path_, cwd_;
  std::string progress_;
  std::optional<FileSys::ItemInfo> identified_;  // of the step Done is told of next
  std::size_t records_ = 0;
  bool dirSynced_ = false;
  bool finished_ = false;
  bool failed_ = false;
  std::unordered_map<std::string, std::size_t> folderNumbers_;
  // Prepared steps by folder, old and new name.
  std::unordered_map<std::string, std::pair<std::size_t, std::string>> prepared_;
};

// A run as its journal tells it.
struct RunInfo {
  // A link or placeholder the step's rename announced (and maybe made).
  struct Scratch {
    FileSys::Scratch kind = FileSys::Scratch::File;
    std::string name;
    std::int64_t announced = 0;             // nanoseconds since the epoch
    std::optional<FileSys::ItemInfo> made;  // what was made, when that was written
  };
  struct Step {
    std::size_t folder = 0;  // index into folders
    std::string from, to, temp;
    // What the progress records say: 'R' renamed, 'K' skipped, 'X' refused,
    // 0 none (cut off before it was written).
    char progress = 0;
    std::optional<FileSys::ItemInfo> item;  // the item under its new name, when renamed
    std::vector<Scratch> scratch;
    std::vector<std::string> undoTemps;  // temporary names of undos of the step
  };
  struct Folder {
    std::string dir;
    FileSys::FolderId id;
  };
  std::string id, path;
  std::int64_t time = 0;  // seconds since the epoch
  std::vector<Folder> folders;
  std::vector<Step> steps;  // empty when loaded as a summary
  std::size_t planned = 0;
  std::size_t renamed = 0;  // as the progress records tell (may miss the last ones)
  bool complete = false;    // the run reached its end
  bool undone = false;
};

// Reads a journal: only a regular file of ours (never a FIFO, device, folder
// or link; never larger than kMaxJournalBytes), with no folder of unknown
// identity. A summary keeps the counts but no steps. nullopt, with `error`
// set when given, for anything else.
std::optional<RunInfo> Load(const std::string& journalPath, bool summary = false,
                            std::string* error = nullptr);

// The runs in `folder`, newest first, as summaries, one at a time; `each`
// returns false to stop.
void ForEachRun(const std::string& folder, const std::function<bool(RunInfo&)>& each);

// The same, all at once (with steps unless `summary`).
std::vector<RunInfo> History(const std::string& folder, bool summary = false);

enum class Status {
  Restored,
  NotRenamed,    // the old name is there and neither the new nor the temporary one
  OldNameTaken,  // another item holds the old name now: left alone
  Missing,       // neither name is there (moved, deleted or renamed since)
  Refused,       // the volume refused (see error)
  Replaced,      // the new name holds another item than the one renamed: left alone
};

struct UndoItem {
  std::string dir;     // the folder where the item was found ("" when missing)
  std::string source;  // the name it had there (new or temporary name)
  std::string from, to;
  Status status = Status::NotRenamed;
  FileSys::Error error = FileSys::Error::None;
};

struct UndoReport {
  std::vector<UndoItem> items;  // in the order they were taken back
  std::size_t restored = 0;
  std::size_t skipped = 0;    // old name taken, missing, replaced or refused
  bool stillRunning = false;  // the run is still renaming: nothing was done
  bool unreadable = false;    // the journal could not be read again: nothing was done
  bool markedUndone = false;  // nothing of the run is left to undo, and that is written
};

// Takes the run back, last rename first, never replacing an item and never
// moving an item other than the one renamed; links and placeholders the run
// left are removed while they are still what it made. Waits for rename runs
// and other undos of the folder to end; refuses a run that is still
// renaming. The journal is marked undone only when nothing of the run is
// left to undo. Running it again finds everything back already.
UndoReport Undo(const RunInfo& run, FileSys::FileSystem& fs);

// "restored", "not renamed", "old name taken", "missing", "replaced since,
// left alone", or the refusal.
std::string Describe(const UndoItem& item);

}  // namespace UndoJournal
