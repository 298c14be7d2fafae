/*
 * Hands the walk's entries from the walking thread to the reporting thread and feeds them to the
 * sink in blocks. The walker batches events in local_, and Publish moves them under the mutex into
 * shared_. Throttle and WaitDrained hold the walker back while too much lies ahead. The reporter's
 * Take swaps shared_ out and simulates queued work instead of idling. Delivery steps through
 * events one position at a time and gathers one folder's entries into blocks of at most kBlock. It
 * flushes a block on a folder change, a problem, a folder's end or a stop, and frees each folder
 * at its done event.
 */
#include "cli/EventStream.h"

#include <unistd.h>

#include <utility>

#include "cli/FolderReader.h"
#include "engine/Utf8.h"

namespace CliWalk {
namespace {

// How far the walk may run ahead of the report, beyond the folders it stands in.
constexpr std::size_t kAheadNames = 8192;
// Throttling starts once Ahead reports these limits passed and lasts until it no longer reports
// half of them (4096 names, 128 nodes), so the walker does not stop and start on every freed
// folder.
constexpr std::size_t kAheadNodes = 256;

}  // namespace

EventStream::EventStream(SimulationQueue& queue, unsigned threads)
    : queue_(queue), threads_(threads) {}

// ---- the walking thread

void EventStream::AddProblem(Problem problem) {
  {
    Locking::Lock lock(mutex_);
    problems_.push_back(std::move(problem));
  }
  // Emit runs after the lock is released; the kProblem event makes Delivery take the next entry of
  // problems_, so problems are reported in step with the entries.
  Emit(nullptr, kProblem);
}

void EventStream::Publish() {
  if (local_.empty()) return;
  Locking::Lock lock(mutex_);
  shared_.insert(shared_.end(), local_.begin(), local_.end());
  local_.clear();
  localEntries_ = 0;
  // Signals only when the reporter is waiting; Take sets waitingForEvents_ under the same mutex,
  // so no wake-up is lost.
  if (waitingForEvents_) eventsReady_.notify_one();
}

void EventStream::Throttle(std::size_t stackNames, std::size_t stackNodes) {
  if (!Ahead(kAheadNames, kAheadNodes, stackNames, stackNodes)) return;
  Publish();
  while (!stop_ && Ahead(kAheadNames / 2, kAheadNodes / 2, stackNames, stackNodes)) {
    // With more than one thread, the walker works off the newest queued simulation itself instead
    // of sleeping, and checks again after each piece.
    if (threads_ > 1 && queue_.SimulateQueued(SimulationQueue::End::Newest)) continue;
    Locking::Lock lock(mutex_);
    waitingForRoom_ = true;
    while (!stop_ && Ahead(kAheadNames / 2, kAheadNodes / 2, stackNames, stackNodes)) {
      lock.Wait(roomReady_);
    }
    waitingForRoom_ = false;
  }
}

void EventStream::WaitDrained() {
  Publish();
  Locking::Lock lock(mutex_);
  waitingForRoom_ = true;
  while (!stop_ && liveNodes_.load() != 0) lock.Wait(roomReady_);
  waitingForRoom_ = false;
}

void EventStream::Finish() {
  Publish();
  Locking::Lock lock(mutex_);
  walkDone_ = true;
  if (waitingForEvents_) eventsReady_.notify_one();
}

// ---- the reporting thread

bool EventStream::Take(std::vector<Event>& events) {
  Locking::Lock lock(mutex_);
  while (shared_.empty() && !walkDone_) {
    lock.Unlock();
    // The lock is dropped while simulating so that the walker can keep publishing; the loop then
    // rechecks before it sleeps, so entries or work that arrived meanwhile are not missed.
    const bool worked = queue_.SimulateQueued(SimulationQueue::End::Oldest);
    lock.Relock();
    if (worked || !shared_.empty() || walkDone_) continue;
    waitingForEvents_ = true;
    lock.Wait(eventsReady_);
    waitingForEvents_ = false;
  }
  // shared_ is empty here only once the walk is done, so false means there will be no more events.
  if (shared_.empty()) return false;
  // The swap hands the whole batch over at once and leaves the caller's vector in shared_ to be
  // filled next.
  events.swap(shared_);
  return true;
}

Problem EventStream::TakeProblem() {
  Locking::Lock lock(mutex_);
  // Called once per kProblem event, and AddProblem pushes before it emits, so a problem is there
  // to take.
  Problem problem = std::move(problems_.front());
  problems_.pop_front();
  return problem;
}

void EventStream::RoomMade() {
  Locking::Lock lock(mutex_);
  if (waitingForRoom_) roomReady_.notify_one();
}

void EventStream::Stop() {
  {
    Locking::Lock lock(mutex_);
    stop_ = true;
  }
  // notify_all after unlocking wakes a walker in Throttle or WaitDrained, so that it sees stop_.
  roomReady_.notify_all();
}

void EventStream::WorkQueued() {
  // The reporting thread simulates while it waits for entries, so it is woken
  // for work too, not only for entries.
  Locking::Lock lock(mutex_);
  if (waitingForEvents_) eventsReady_.notify_one();
}

// ---- Delivery

Delivery::Delivery(Sink& sink, SimulationQueue& queue, EventStream& stream, bool hold)
    : sink_(sink), queue_(queue), stream_(stream), hold_(hold) {
  block_.reserve(kBlock);
}

void Delivery::Run() {
  while (!stopped_) {
    if (next_ == events_.size()) {
      Flush();  // before waiting, so that output and renames keep up with the walk
      if (stopped_) break;
      events_.clear();
      next_ = 0;
      if (!stream_.Take(events_)) break;
    }
    // One position at a time: a run of them is taken from its front.
    Event& current = events_[next_];
    // Example: an event at pos 4 with count 3 delivers positions 4, 5 and 6; the copy is made
    // before current is advanced.
    const Event event{current.folder, current.pos};
    if (current.count > 1) {
      ++current.pos;
      --current.count;
    } else {
      ++next_;
    }
    Next(event);
  }
  Flush();
  // After a stop, undelivered events are not sent; their folders are only released.
  if (stopped_) LetGo();
}

void Delivery::Next(const Event& event) {
  if (event.pos == kProblem) {
    Flush();
    const Problem problem = stream_.TakeProblem();
    if (!stopped_) sink_.Report(problem);
    return;
  }
  Folder* folder = event.folder;
  if (event.pos == kDone) {
    if (folder == blockFolder_) {
      Flush();
      blockFolder_ = nullptr;
    }
    Leave(folder);
    return;
  }
  // A block holds the entries of one folder only, up to kBlock of them.
  if (folder != blockFolder_ || block_.size() == kBlock) {
    Flush();
    if (stopped_) return;
    blockFolder_ = folder;
  }
  // order maps the delivery position to the folder's own index of the entry; Ensure runs for that
  // entry's work before its Result is read.
  const std::uint32_t at = folder->order[event.pos];
  queue_.Ensure(folder->WorkOf(at));
  if (folder->Result(at).note == NameNote::Ambiguous) SettleAmbiguous(*folder, at);
  const std::string& prefix = Prefix(*folder);
  block_.push_back(Entry{prefix, folder->Name(at), &folder->Result(at), folder->prefixValid,
                         folder->isDir[at] != 0, at});
}

// An ambiguous name read as the other names of its (wholly read) folder
// read, unless the user chose the encoding.
void Delivery::SettleAmbiguous(Folder& folder, std::uint32_t at) {
  if (!folder.complete || queue_.options().fromEncoding != LegacyEncoding::Choice::Auto) return;
  RenameSimulation::Options options = queue_.options();
  options.compositionIsChange = folder.composes;
  // forEach visits every entry of the folder and ensures each result first, so Settle can weigh
  // all the other names.
  auto forEach = [&](auto&& f) {
    for (std::uint32_t i = 0; i < folder.count; ++i) {
      queue_.Ensure(folder.WorkOf(i));
      f(folder.Result(i));
    }
  };
  folder.context.Settle(folder.Name(at), folder.Result(at), forEach, queue_.checks(), options);
}

FolderRef Delivery::RefOf(Folder& folder) {
  FolderRef ref;
  ref.id = folder.id;
  // Names are offered only for a complete folder; otherwise names stays null and BlockRenamer uses
  // the unknown index.
  if (folder.complete) ref.names = &folder;
  if (hold_) {
    // With hold, the open descriptor is adopted into a folder object once; error falls back to
    // NotFound when there is neither a folder nor a recorded error.
    if (!folder.folder && folder.fd >= 0) folder.folder = FileSys::AdoptFolder(folder.fd);
    ref.folder = folder.folder.get();
    ref.error = ref.folder != nullptr                  ? FileSys::Error::None
                : folder.error != FileSys::Error::None ? folder.error
                                                       : FileSys::Error::NotFound;
  }
  return ref;
}

void Delivery::Flush() {
  if (block_.empty()) return;
  sink_.Entries(block_, RefOf(*blockFolder_));
  block_.clear();
  // A sink that reports Stopped ends delivery; Run then lets the rest go.
  if (sink_.Stopped()) stopped_ = true;
}

// The sink hears that a folder's names go before they do.
void Delivery::Leave(Folder* folder) {
  // Leaving is sent only for complete folders, the only ones whose names the sink could have been
  // given.
  if (folder->complete) {
    FolderRef ref;
    ref.id = folder->id;
    ref.names = folder;
    sink_.Leaving(ref);
  }
  Release(folder);
}

void Delivery::Release(Folder* folder) {
  // Frees the folder's handles, returns its counts and queued work to the stream and the queue,
  // then wakes a throttled walker before the folder is deleted.
  folder->folder.reset();
  if (folder->fd >= 0) ::close(folder->fd);
  stream_.Released(folder->count);
  queue_.Drop(folder->shares, folder->batches);
  stream_.RoomMade();
  delete folder;
}

const std::string& Delivery::Prefix(Folder& folder) {
  if (!folder.hasPrefix) {
    // The parent's prefix, when made already, saves walking up to the top.
    Folder* parent = folder.parent;
    // Example: the parent prefix "a/" and the name "b" give "a/b/".
    if (parent != nullptr && parent->hasPrefix) {
      folder.prefix.reserve(parent->prefix.size() + folder.name.size() + 1);
      folder.prefix = parent->prefix;
      folder.prefix += folder.name;
      folder.prefix += '/';
    } else {
      folder.prefix = folder.ComposePrefix();
    }
    folder.hasPrefix = true;
  }
  if (!folder.validKnown) {
    // Validity is worked out once per folder and reused for every entry in it.
    folder.prefixValid = Utf8::IsValid(folder.prefix);
    folder.validKnown = true;
  }
  return folder.prefix;
}

// After a stop the rest is left alone: the walk ends, its folders are let go.
void Delivery::LetGo() {
  // Stop comes first so that a walker waiting for room wakes and ends; then each folder whose done
  // event is still pending is freed through it.
  stream_.Stop();
  for (; next_ < events_.size(); ++next_) {
    if (events_[next_].pos == kDone) Leave(events_[next_].folder);
  }
  events_.clear();
  while (stream_.Take(events_)) {
    for (const Event& event : events_) {
      if (event.pos == kDone) Leave(event.folder);
    }
    events_.clear();
  }
}

}  // namespace CliWalk
