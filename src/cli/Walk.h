// Walks the PATH arguments on folder handles and streams their entries, with
// their names simulated, to a sink in the order of work. Folders are opened
// one name at a time relative to their parent's handle, so no operation
// depends on the length of the full path; full paths exist only for output.
// A folder's names stay in memory only until its last entry has been handed
// on: memory follows the widest folder and the depth, not the tree.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/NameSort.h"
#include "cli/Simulate.h"
#include "engine/Conflicts.h"
#include "engine/FileSystem.h"
#include "engine/RenameSimulation.h"
#include "engine/RuleCatalogue.h"
#include "engine/ThreadAnnotations.h"

namespace CliWalk {

struct Problem {
  std::string path;
  std::string message;  // "No such file or directory", ...
  bool error;           // counts towards exit status 1 (notes do not)
};

// One entry, as handed to the sink. The views stay valid during the call.
struct Entry {
  std::string_view prefix;  // the folder part of the path: "" or ending in "/"
  std::string_view name;
  const CliSimulate::Simulated* result;
  bool prefixValid;  // the prefix is UTF-8
  bool isDir;
  std::uint32_t index;  // the name's number in the folder's FolderNames, where it has them
};

// A folder's names as the walk read them, dot names left out, found by name,
// and what it found of the folder's volume, so that whoever needs the
// listing does not read the folder again. Valid while the folder's entries
// are handed on, until the sink is told the walk leaves the folder.
class FolderNames : public Conflicts::Listing {
 public:
  bool ignoresCase = false;   // the volume matches names ignoring case
  std::size_t nameMax = 255;  // the longest name the volume takes, in bytes

 protected:
  ~FolderNames() = default;
};

// The folder that a block of entries lies in, held open for renaming.
struct FolderRef {
  FileSys::Folder* folder = nullptr;  // nullptr: not opened (see error); always in a dry run
  FileSys::Error error = FileSys::Error::None;
  FileSys::FolderId id;  // the folder as it was read
  // Its names when the walk read all of them; nullptr for the folder of
  // single PATH arguments.
  const FolderNames* names = nullptr;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Consecutive entries of one folder in the order of work (at most a few
  // hundred at a time). Called on the thread that runs Walk::Run.
  virtual void Entries(std::span<const Entry> entries, const FolderRef& folder) = 0;
  // The walk is done with a folder whose names it handed on (FolderRef::names):
  // they go after this call.
  virtual void Leaving(const FolderRef& folder) = 0;
  virtual void Report(const Problem& problem) = 0;
  // Asked after every block: true ends the run; the rest is left alone.
  virtual bool Stopped() = 0;
};

class Walk {
 public:
  // `jobs` threads simulate (0 = one per processor): the sink's, the walk's
  // while it waits, and helpers. `hold`: keep every folder open until its
  // entries have been handed on (for renaming); a dry run closes a folder as
  // soon as it has been read.
  // `options.compositionIsChange` says whether composition may count at all;
  // where it may, each folder's volume decides.
  Walk(const RuleCatalogue::Checks& checks, const RenameSimulation::Options& options, unsigned jobs,
       bool hold);
  ~Walk();
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // Hands every entry of the PATH arguments to `sink`. Without `recursive` a
  // PATH is one entry (a folder too). With it, a folder's contents come
  // before the folder, each folder's names in byte order, every subfolder's
  // contents before the subfolder itself: renaming an entry never changes
  // the path of an entry still to come. Names beginning with "." are skipped
  // with their subtrees; symbolic links are entries and are never followed.
  // ".", ".." and "/" stand for their contents only.
  void Run(const std::vector<std::string>& arguments, bool recursive, Sink& sink);

  // From the sink, after it renamed the folder at `from` to `to`: PATH
  // arguments still to come that lie inside it (when arguments overlap)
  // follow it.
  void Moved(const std::string& from, const std::string& to);

 private:
  struct Batch;
  struct Node;
  struct Argument;
  struct Event {
    Node* node;
    std::uint32_t pos;        // in the node's order, or one of the marks below
    std::uint32_t count = 1;  // positions pos, pos + 1, ... (one for a mark)
  };
  static constexpr std::uint32_t kDone = 0xFFFFFFFF;     // the node has no more entries
  static constexpr std::uint32_t kProblem = 0xFFFFFFFE;  // the next of problems_

  // The walking thread.
  void WalkAll(bool recursive);
  void WalkArgument(std::size_t index, bool recursive);
  bool Read(Node& node);
  void Identify(Node& node) const;
  static void ProbeVolume(Node& node);
  void Share(Node& node);
  Node* OpenChild(Node& parent, std::uint32_t index);
  void Emit(Node* node, std::uint32_t pos);
  void AddProblem(Problem problem);
  void Publish() EXCLUDES(mutex_);
  void Throttle(std::size_t stackNames, std::size_t stackNodes);
  void WaitDrained();

  // Names and their simulation.
  Batch* NewBatch();
  void Seal(Batch* batch);
  void Unqueue(Batch* batch) REQUIRES(mutex_);
  bool SimulateQueued(bool newest);
  void Simulate(Batch& batch);
  void Ensure(Batch& batch);
  void Help();

  // The calling thread.
  bool Take(std::vector<Event>& events);
  void Release(Node* node);
  static void Recycle(std::vector<Batch*>& spare, Batch* batch);
  const std::string& Prefix(Node& node);
  void SettleAmbiguous(Node& node, std::uint32_t at);

  const RuleCatalogue::Checks checks_;
  const RenameSimulation::Options options_;
  const unsigned threads_;
  const bool hold_;
  std::vector<Argument> arguments_;
  std::unique_ptr<char[]> buffer_;  // getdents64

  Locking::Mutex mutex_;
  std::condition_variable eventsReady_;           // the calling thread waits for events
  std::condition_variable roomReady_;             // the walking thread waits for room
  std::condition_variable workReady_;             // helper threads wait for batches
  std::vector<Event> shared_ GUARDED_BY(mutex_);  // published, not yet taken
  std::deque<Problem> problems_ GUARDED_BY(mutex_);
  // Sealed batches not yet taken by a thread, oldest first.
  Batch* head_ GUARDED_BY(mutex_) = nullptr;
  Batch* tail_ GUARDED_BY(mutex_) = nullptr;
  std::vector<Batch*> spare_ GUARDED_BY(mutex_);
  bool walkDone_ GUARDED_BY(mutex_) = false;
  bool closing_ GUARDED_BY(mutex_) = false;
  bool waitingForEvents_ GUARDED_BY(mutex_) = false;
  bool waitingForRoom_ GUARDED_BY(mutex_) = false;
  std::atomic<bool> stop_{false};
  // Entries and folders handed out and not yet released by the calling thread.
  std::atomic<std::size_t> liveNames_{0};
  std::atomic<std::size_t> liveNodes_{0};

  // The walking thread's own.
  std::vector<Event> local_;            // events not yet published
  std::size_t localEntries_ = 0;        // the positions they hold
  std::vector<CliNameSort::Key> keys_;  // for sorting a folder
  std::vector<CliNameSort::Key> sortScratch_;
  std::vector<std::uint64_t> hashes_;  // of a folder's names, by number

  std::thread walker_;
  std::vector<std::thread> helpers_;
};

}  // namespace CliWalk
