// The undo journal: every rename run is written ahead to a file of its own,
// so that it can be taken back later, also after it was cut off (a kill, a
// power loss). The plan (folder, old name, new name, temporary name) is on
// disk before the first rename; progress is appended as the run goes, but
// taking a run back decides from what is on disk: the old name, the new name
// or the temporary name present.
//
// Journals live in $XDG_STATE_HOME/quillane (default ~/.local/state/quillane),
// one per run, named by the run's id, which sorts by time. The last kKeep
// runs are kept.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The journal folder for this user; "" when neither XDG_STATE_HOME nor HOME
// is set.
std::string DefaultFolder();

class Writer final : public RenameExecution::Journal {
 public:
  // A new run's journal in `folder` (created when missing). Older journals
  // are removed so that kKeep remain with this one. nullptr, with `error`
  // set, when it cannot be written.
  static std::unique_ptr<Writer> Begin(const std::string& folder, std::string& error);
  ~Writer() override;

  const std::string& Run() const { return run_; }
  const std::string& Path() const { return path_; }

  // Writes down (fsync) the steps of a run that will then go in parts: the
  // later Planned calls take their temporary names and records from here.
  bool Prepare(std::span<RenameExecution::Step> steps);

  bool Planned(std::span<RenameExecution::Step> steps) override;
  void Done(const RenameExecution::Step& step,
            const RenameExecution::EntryOutcome& outcome) override;

  // Writes the progress still buffered and the end record.
  void Finish();

 private:
  Writer() = default;
  bool Write(std::string& text, bool sync);
  bool Append(std::span<RenameExecution::Step> steps);
  std::string Absolute(const std::string& dir) const;

  int fd_ = -1;
  std::string folder_, run_, path_, cwd_;
  std::string progress_;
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
  struct Step {
    std::size_t folder = 0;  // index into folders
    std::string from, to, temp;
    // What the progress records say: 'R' renamed, 'K' skipped, 'X' refused,
    // 0 none (cut off before it was written).
    char progress = 0;
  };
  struct Folder {
    std::string dir;
    FileSys::FolderId id;
  };
  std::string id, path;
  std::int64_t time = 0;  // seconds since the epoch
  std::vector<Folder> folders;
  std::vector<Step> steps;
  std::size_t renamed = 0;  // as the progress records tell (may miss the last ones)
  bool complete = false;    // the run reached its end
  bool undone = false;
};

std::optional<RunInfo> Load(const std::string& journalPath);

// The runs in `folder`, newest first.
std::vector<RunInfo> History(const std::string& folder);

enum class Status {
  Restored,
  NotRenamed,    // the old name is there and neither the new nor the temporary one
  OldNameTaken,  // another item holds the old name now: left alone
  Missing,       // neither name is there (moved, deleted or renamed since)
  Refused,       // the volume refused (see error)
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
  std::size_t skipped = 0;  // old name taken, missing or refused
};

// Takes the run back, last rename first, never replacing an item, and marks
// the journal undone. Running it again finds everything back already.
UndoReport Undo(const RunInfo& run, FileSys::FileSystem& fs);

// "restored", "not renamed", "old name taken", "missing", or the refusal.
std::string Describe(const UndoItem& item);

}  // namespace UndoJournal
