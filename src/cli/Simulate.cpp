#include "cli/Simulate.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "cli/Progress.h"
#include "engine/RenameSimulation.h"
#include "engine/Utf8.h"

namespace CliSimulate {

std::string_view ProposalStore::Add(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > kBlock) {
    char* at = large_.emplace_back(std::make_unique_for_overwrite<char[]>(text.size())).get();
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
  }
  if (blocks_.empty() || used_ + text.size() > kBlock) {
    if (!blocks_.empty()) ++block_;
    if (block_ == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    used_ = 0;
  }
  char* at = blocks_[block_].get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

void ProposalStore::Clear() {
  block_ = 0;
  used_ = 0;
  large_.clear();
}

void SimulateOne(std::string_view name, const RuleCatalogue::Checks& checks,
                 const RenameSimulation::Options& options, Simulated& out, ProposalStore& store) {
  const RenameSimulation::NameResult r = RenameSimulation::SimulateName(name, checks, options);
  out.proposal = store.Add(r.proposal);
  out.hits = 0;
  // Without a branch per rule: which rules hit a name is not predictable.
  for (std::size_t k = 0; k < r.hits.size(); ++k) {
    out.hits |= static_cast<std::uint32_t>(r.hits[k]) << k;
  }
  out.note = r.note;
  out.decodedFrom = r.decodedFrom;
  out.repairedFrom = r.repairedFrom;
  out.candidates = r.candidates;
  // The simulation has checked the name: only one that is not UTF-8 fails to
  // be decoded; a decoded one may also be legacy bytes that happen to form
  // UTF-8, which is shown as the UTF-8 it is.
  out.invalid = r.note == NameNote::Undecodable || r.note == NameNote::Ambiguous ||
                (r.note == NameNote::Decoded && !Utf8::IsValid(name));
}

unsigned Threads(unsigned jobs) {
  if (jobs != 0) return jobs;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

std::vector<Simulated> SimulateAll(const std::vector<std::string_view>& names,
                                   const RuleCatalogue::Checks& checks,
                                   const RenameSimulation::Options& options, unsigned jobs,
                                   CliProgress::Bar& bar, std::vector<ProposalStore>& stores) {
  const std::size_t count = names.size();
  std::vector<Simulated> results(count);
  constexpr std::size_t kChunk = 256;
  std::atomic<std::size_t> next{0};
  // A store per chunk: threads never share one.
  stores.resize((count + kChunk - 1) / kChunk);
  for (ProposalStore& store : stores) store.Clear();

  auto work = [&](bool reports) {
    while (true) {
      const std::size_t begin = next.fetch_add(kChunk);
      if (begin >= count) return;
      const std::size_t end = std::min(count, begin + kChunk);
      ProposalStore& store = stores[begin / kChunk];
      for (std::size_t i = begin; i < end; ++i) {
        SimulateOne(names[i], checks, options, results[i], store);
        if (reports) bar.Update("simulating", i, count);
      }
    }
  };

  // Starting a thread costs more than a few thousand names take.
  const auto threads =
      static_cast<unsigned>(std::min<std::size_t>(Threads(jobs), 1 + count / 4096));
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, false);
  work(true);
  for (auto& helper : helpers) helper.join();
  return results;
}

}  // namespace CliSimulate
