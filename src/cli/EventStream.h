// What the walking thread tells the reporting thread, in the order of work:
// an entry of a folder is ready, a folder is done, a problem came up. The
// walk collects events and publishes them in runs; the reporting thread
// (Delivery) takes them all at once and turns them into blocks for the
// sink. The walk may run only so far ahead of the report (back-pressure),
// so that memory follows the widest folder and the depth, not the tree.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cli/SimulationQueue.h"
#include "cli/WalkSink.h"
#include "engine/ThreadAnnotations.h"

namespace CliWalk {

struct Folder;

struct Event {
  Folder* folder;
  std::uint32_t pos;        // in the folder's order, or one of the marks below
  std::uint32_t count = 1;  // positions pos, pos + 1, ... (one for a mark)
};
constexpr std::uint32_t kDone = 0xFFFFFFFF;     // the folder has no more entries
constexpr std::uint32_t kProblem = 0xFFFFFFFE;  // the next problem (TakeProblem)
constexpr std::size_t kBlock = 4096;  // entries handed to the sink at once (one journal sync each)

class EventStream {
 public:
  // The walking thread simulates from `queue` while it waits for room, when
  // there is another thread to report (`threads` > 1).
  EventStream(SimulationQueue& queue, unsigned threads);
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // ---- the walking thread
  // Position `pos` of `folder`, or a mark.
  void Emit(Folder* folder, std::uint32_t pos) {
    // Consecutive positions of a folder travel as one event.
    Event* last = local_.empty() ? nullptr : &local_.back();
    if (last != nullptr && last->folder == folder && pos < kProblem && last->pos < kProblem &&
        last->pos + last->count == pos) {
      ++last->count;
    } else {
      local_.push_back(Event{folder, pos});
    }
    if (++localEntries_ >= kPublish) Publish();
  }
  void AddProblem(Problem problem) EXCLUDES(mutex_);
  // Hands the events collected so far to the reporting thread.
  void Publish() EXCLUDES(mutex_);
  // A folder with `names` entries is handed out.
  void Opened(std::size_t names) {
    liveNodes_ += 1;
    liveNames_ += names;
  }
  // Waits while the walk is too far ahead of the report, simulating
  // meanwhile. The folders the walk stands in (`stackNames`, `stackNodes`)
  // do not count: they cannot be handed on before the walk leaves them.
  void Throttle(std::size_t stackNames, std::size_t stackNodes) EXCLUDES(mutex_);
  // Waits until the report has had everything handed out (and renamed it).
  void WaitDrained() EXCLUDES(mutex_);
  // No more events come.
  void Finish() EXCLUDES(mutex_);
  bool Stopping() const { return stop_; }

  // ---- the reporting thread
  // Swaps the published events into `events`, simulating queued batches while
  // there are none; false when the walk is done and everything was taken.
  bool Take(std::vector<Event>& events) EXCLUDES(mutex_);
  // The problem a kProblem event stands for.
  Problem TakeProblem() EXCLUDES(mutex_);
  // A folder handed out with `names` entries is let go; RoomMade after its
  // memory is.
  void Released(std::size_t names) {
    liveNames_ -= names;
    liveNodes_ -= 1;
  }
  void RoomMade() EXCLUDES(mutex_);
  // The walk ends early: it stops at its next step and waits no more.
  void Stop() EXCLUDES(mutex_);

  // ---- any thread
  // A batch was queued: the reporting thread, when it waits, simulates it.
  void WorkQueued() EXCLUDES(mutex_);

 private:
  static constexpr std::size_t kPublish = 1024;  // events collected before they are handed on
  bool Ahead(std::size_t names, std::size_t nodes, std::size_t stackNames,
             std::size_t stackNodes) const {
    return liveNames_.load() - stackNames > names || liveNodes_.load() - stackNodes > nodes;
  }

  SimulationQueue& queue_;
  const unsigned threads_;

  Locking::Mutex mutex_;
  std::condition_variable eventsReady_;           // the reporting thread waits for events (or work)
  std::condition_variable roomReady_;             // the walking thread waits for room
  std::vector<Event> shared_ GUARDED_BY(mutex_);  // published, not yet taken
  std::deque<Problem> problems_ GUARDED_BY(mutex_);
  bool walkDone_ GUARDED_BY(mutex_) = false;
  // Who waits, so that the other side notifies only then.
  bool waitingForEvents_ GUARDED_BY(mutex_) = false;
  bool waitingForRoom_ GUARDED_BY(mutex_) = false;
  // Written under mutex_, so that a wait for room cannot miss it; read
  // without it at every step of the walk.
  std::atomic<bool> stop_{false};
  // Entries and folders handed out and not yet released by the reporting
  // thread: how far the walk is ahead.
  std::atomic<std::size_t> liveNames_{0};
  std::atomic<std::size_t> liveNodes_{0};

  // The walking thread's own: events not yet published, and the positions
  // they hold.
  std::vector<Event> local_;
  std::size_t localEntries_ = 0;
};

// The reporting thread's side: turns events into blocks of entries of one
// folder for the sink, makes sure their simulation is done, holds a folder
// open while its entries are renamed, and lets folders go.
class Delivery {
 public:
  // `hold`: keep every folder open for renaming.
  Delivery(Sink& sink, SimulationQueue& queue, EventStream& stream, bool hold);

  // Until the walk is done or the sink stops it.
  void Run();

 private:
  void Next(const Event& event);
  void Flush();
  void SettleAmbiguous(Folder& folder, std::uint32_t at);
  FolderRef RefOf(Folder& folder);
  void Leave(Folder* folder);
  void Release(Folder* folder);
  const std::string& Prefix(Folder& folder);
  void LetGo();

  Sink& sink_;
  SimulationQueue& queue_;
  EventStream& stream_;
  const bool hold_;
  std::vector<Event> events_;  // taken from the stream
  std::size_t next_ = 0;       // the first of events_ not yet handled
  std::vector<Entry> block_;
  Folder* blockFolder_ = nullptr;  // the folder of block_'s entries
  bool stopped_ = false;           // the sink asked to stop
};

}  // namespace CliWalk
