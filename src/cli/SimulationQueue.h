// The names the walk has read, waiting for their simulation in batches that
// whichever thread is free takes: helper threads, the walking thread while it
// waits for room, the reporting thread while it waits for entries. The
// reporting thread needs results in its own order; when it reaches a batch
// nobody has taken, it simulates that batch itself (Ensure).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/Simulate.h"
#include "engine/RenameSimulation.h"
#include "engine/RuleCatalogue.h"
#include "engine/ThreadAnnotations.h"

namespace CliWalk {

constexpr std::uint32_t kBatchShift = 8;
constexpr std::uint32_t kBatch = 1u << kBatchShift;  // names simulated as one unit of work

enum class BatchState : std::uint8_t {
  Waiting,     // no thread has claimed it (it may be in the queue or still filling)
  Simulating,  // one thread has claimed it and writes its results
  Simulated,   // the results may be read
};

// Up to kBatch names of one folder, back to back, and their simulation. Or,
// for the names of a large folder not simulated by the time it is sorted, a
// share of them in the order of work (`members`), simulated into their
// batches' results, so that the first entries are ready first.
struct Batch {
  bool composes = false;  // composition alone is a change in the folder's volume
  std::string names;
  std::vector<std::uint32_t> ends;  // end of each name in `names`
  std::vector<CliSimulate::Simulated> results;
  CliSimulate::ProposalStore proposals;  // of the names it simulates
  // Its names are simulated by shares: nobody simulates the batch itself.
  bool shared = false;
  // A share's folder, as its batches: they hold the names and take the
  // results. Complete before the share is made, so it never changes under it.
  const std::vector<Batch*>* source = nullptr;
  std::vector<std::uint32_t> members;  // a share's names, by number in the folder
  // Released when Simulated, so that the results written before are seen;
  // waited on by whoever needs them while another thread simulates.
  std::atomic<BatchState> state{BatchState::Waiting};
  // The queue's links, read and written only under SimulationQueue's mutex
  // (the analysis cannot name another object's mutex here): a batch in the
  // queue is unclaimed and alive.
  bool queued = false;
  Batch* prev = nullptr;
  Batch* next = nullptr;

  std::string_view Name(std::uint32_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(names).substr(begin, ends[i] - begin);
  }
};

// Name `i` of a folder held in `batches`, and its result.
inline std::string_view NameIn(const std::vector<Batch*>& batches, std::uint32_t i) {
  return batches[i >> kBatchShift]->Name(i & (kBatch - 1));
}
inline CliSimulate::Simulated& ResultIn(const std::vector<Batch*>& batches, std::uint32_t i) {
  return batches[i >> kBatchShift]->results[i & (kBatch - 1)];
}

class SimulationQueue {
 public:
  // `workQueued` is called after every batch offered, outside the lock, so
  // that a thread waiting for something else may come and simulate it.
  SimulationQueue(const RuleCatalogue::Checks& checks, const RenameSimulation::Options& options,
                  std::function<void()> workQueued);
  ~SimulationQueue();
  SimulationQueue(const SimulationQueue&) = delete;
  SimulationQueue& operator=(const SimulationQueue&) = delete;

  // `count` threads that simulate queued batches, oldest first, until
  // StopHelpers.
  void StartHelpers(unsigned count);
  void StopHelpers() EXCLUDES(mutex_);

  // An empty batch, used before when one is spare.
  Batch* NewBatch() EXCLUDES(mutex_);
  // Offers a filled batch to whichever thread gets to it first.
  void Seal(Batch* batch) EXCLUDES(mutex_);
  // Takes the batches still queued out of the queue and marks them shared:
  // their names will be simulated by shares instead.
  void Reclaim(std::span<Batch* const> batches) EXCLUDES(mutex_);

  enum class End { Oldest, Newest };
  // Simulates one queued batch from `end`; false when none was queued.
  bool SimulateQueued(End end) EXCLUDES(mutex_);

  const RuleCatalogue::Checks& checks() const { return checks_; }
  const RenameSimulation::Options& options() const { return options_; }

  // Returns once the batch's results may be read.
  void Ensure(Batch& batch) {
    if (batch.state.load(std::memory_order_acquire) != BatchState::Simulated) EnsureSlow(batch);
  }

  // The batches of a folder that goes, perhaps before all of its names were
  // needed (after a stop): none may be taken any more, one being simulated
  // is waited for, then they are kept for use again or freed.
  void Drop(std::span<Batch* const> shares, std::span<Batch* const> batches) EXCLUDES(mutex_);

 private:
  void EnsureSlow(Batch& batch) EXCLUDES(mutex_);
  void Simulate(Batch& batch);
  void Unqueue(Batch* batch) REQUIRES(mutex_);
  void Recycle(Batch* batch) REQUIRES(mutex_);
  void Help() EXCLUDES(mutex_);

  const RuleCatalogue::Checks checks_;
  const RenameSimulation::Options options_;
  const std::function<void()> workQueued_;

  Locking::Mutex mutex_;
  std::condition_variable workReady_;  // helper threads wait for batches
  // Sealed batches not yet taken by a thread, oldest first.
  Batch* head_ GUARDED_BY(mutex_) = nullptr;
  Batch* tail_ GUARDED_BY(mutex_) = nullptr;
  // Batches of folders gone, kept so that their buffers are used again.
  std::vector<Batch*> spare_ GUARDED_BY(mutex_);
  bool closing_ GUARDED_BY(mutex_) = false;  // the helpers end

  // Started and joined by the thread that runs the walk; only whether there
  // are any is read elsewhere, while they run.
  std::vector<std::thread> helpers_;
};

}  // namespace CliWalk
