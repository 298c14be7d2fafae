/*
 * Keeps sealed batches on a doubly linked list guarded by mutex_ and lets whichever thread is free
 * claim one: helper threads take the oldest, and a thread in Ensure takes its own batch or else
 * the newest. Claiming always means unlinking under the lock and setting Simulating. Simulate
 * writes the results and then releases Simulated, waking anyone waiting on the atomic. Dropped
 * batches are kept on a spare list for reuse, up to kSpareBatches.
 */
#include "cli/SimulationQueue.h"

#include <utility>

namespace CliWalk {
namespace {

constexpr std::size_t kSpareBatches = 64;

}  // namespace

SimulationQueue::SimulationQueue(const RuleCatalogue::Checks& checks,
                                 const RenameSimulation::Options& options,
                                 std::function<void()> workQueued)
    : checks_(checks), options_(options), workQueued_(std::move(workQueued)) {}

// Helpers are joined first so that none is still simulating a batch when the spares are freed.
SimulationQueue::~SimulationQueue() {
  StopHelpers();
  Locking::Lock lock(mutex_);
  for (Batch* batch : spare_) delete batch;
}

void SimulationQueue::StartHelpers(unsigned count) {
  for (unsigned t = 0; t < count; ++t) helpers_.emplace_back(&SimulationQueue::Help, this);
}

void SimulationQueue::StopHelpers() {
  {
    Locking::Lock lock(mutex_);
    closing_ = true;
  }
  workReady_.notify_all();
  for (auto& helper : helpers_) helper.join();
  helpers_.clear();
}

Batch* SimulationQueue::NewBatch() {
  Locking::Lock lock(mutex_);
  if (spare_.empty()) return new Batch;
  Batch* batch = spare_.back();
  spare_.pop_back();
  return batch;
}

void SimulationQueue::Recycle(Batch* batch) {
  // Beyond the cap a batch is freed instead of kept; below it every field is reset so that
  // NewBatch hands out an empty one.
  if (spare_.size() >= kSpareBatches) {
    delete batch;
    return;
  }
  batch->names.clear();
  batch->ends.clear();
  batch->shared = false;
  batch->source = nullptr;
  batch->members.clear();
  batch->proposals.Clear();
  batch->state.store(BatchState::Waiting, std::memory_order_relaxed);
  spare_.push_back(batch);
}

void SimulationQueue::Seal(Batch* batch) {
  {
    Locking::Lock lock(mutex_);
    batch->queued = true;
    batch->prev = tail_;
    batch->next = nullptr;
    (tail_ != nullptr ? tail_->next : head_) = batch;
    tail_ = batch;
  }
  // Called before the helpers are woken and outside the lock, so that a thread it wakes can take
  // the mutex and claim the batch.
  workQueued_();
  if (!helpers_.empty()) workReady_.notify_one();
}

void SimulationQueue::Reclaim(std::span<Batch* const> batches) {
  Locking::Lock lock(mutex_);
  for (Batch* batch : batches) {
    if (!batch->queued) continue;
    Unqueue(batch);
    // A batch already claimed is left alone; only unclaimed ones are handed over to shares.
    batch->shared = true;
  }
}

void SimulationQueue::Simulate(Batch& batch) {
  RenameSimulation::Options options = options_;
  // Options are copied per batch, since whether composition counts as a change depends on the
  // batch's folder.
  options.compositionIsChange = batch.composes;
  if (batch.source != nullptr) {
    const std::vector<Batch*>& source = *batch.source;
    // A share writes each member's result into the folder's own batch, not into itself.
    for (const std::uint32_t i : batch.members) {
      CliSimulate::SimulateOne(NameIn(source, i), checks_, options, ResultIn(source, i),
                               batch.proposals);
    }
  } else {
    const auto count = static_cast<std::uint32_t>(batch.ends.size());
    batch.results.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      CliSimulate::SimulateOne(batch.Name(i), checks_, options, batch.results[i], batch.proposals);
    }
  }
  batch.state.store(BatchState::Simulated, std::memory_order_release);
  batch.state.notify_all();
}

void SimulationQueue::Unqueue(Batch* batch) {
  (batch->prev != nullptr ? batch->prev->next : head_) = batch->next;
  (batch->next != nullptr ? batch->next->prev : tail_) = batch->prev;
  batch->prev = batch->next = nullptr;
  batch->queued = false;
}

// Taking a batch out of the queue and claiming it happen under the lock, so
// a batch in the queue is always unclaimed and alive.
bool SimulationQueue::SimulateQueued(End end) {
  Batch* batch = nullptr;
  {
    Locking::Lock lock(mutex_);
    batch = end == End::Newest ? tail_ : head_;
    if (batch == nullptr) return false;
    Unqueue(batch);
    batch->state.store(BatchState::Simulating, std::memory_order_relaxed);
  }
  Simulate(*batch);
  return true;
}

// Simulates the batch itself, or, while another thread does, simulates work
// from the far end of the queue rather than wait idle: the other thread,
// working from the near end, would otherwise set the pace of the report.
void SimulationQueue::EnsureSlow(Batch& batch) {
  bool mine = false;
  {
    Locking::Lock lock(mutex_);
    if (batch.queued) {
      Unqueue(&batch);
      batch.state.store(BatchState::Simulating, std::memory_order_relaxed);
      mine = true;
    }
  }
  if (mine) {
    Simulate(batch);
    return;
  }
  BatchState state;
  // The waiter re-checks the state after each batch it simulates and sleeps only when the queue is
  // empty; wait returns once the state differs from the value last read.
  while ((state = batch.state.load(std::memory_order_acquire)) != BatchState::Simulated) {
    if (SimulateQueued(End::Newest)) continue;
    batch.state.wait(state);
  }
}

void SimulationQueue::Help() {
  while (true) {
    {
      Locking::Lock lock(mutex_);
      while (head_ == nullptr && !closing_) lock.Wait(workReady_);
      // Closing ends a helper even with batches still queued; those are left to Ensure or Drop.
      if (closing_) return;
    }
    SimulateQueued(End::Oldest);
  }
}

void SimulationQueue::Drop(std::span<Batch* const> shares, std::span<Batch* const> batches) {
  // Shares are settled first, because a share still simulating writes into its source batches,
  // which must stay alive until it finishes.
  for (std::span<Batch* const> list : {shares, batches}) {
    {
      Locking::Lock lock(mutex_);
      for (Batch* batch : list) {
        if (batch->queued) Unqueue(batch);
      }
    }
    for (Batch* batch : list) {
      while (batch->state.load(std::memory_order_acquire) == BatchState::Simulating) {
        batch->state.wait(BatchState::Simulating);
      }
    }
  }
  Locking::Lock lock(mutex_);
  for (Batch* batch : shares) Recycle(batch);
  for (Batch* batch : batches) Recycle(batch);
}

}  // namespace CliWalk
