#include "cli/Simulate.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "cli/Progress.h"
#include "engine/RenameSimulation.h"

namespace CliSimulate {

void SimulateOne(std::string_view name, const RuleCatalogue::Checks& checks,
                 const RenameSimulation::Options& options, Simulated& out) {
  RenameSimulation::NameResult r = RenameSimulation::SimulateName(name, checks, options);
  out.proposal = std::move(r.proposal);
  out.hits = 0;
  for (std::size_t k = 0; k < r.hits.size(); ++k) {
    if (r.hits[k]) out.hits |= 1u << k;
  }
  out.note = r.note;
  out.decodedFrom = r.decodedFrom;
  // The simulation has checked the name: only one that is not UTF-8 gets
  // decoded, or fails to be.
  out.invalid = r.note == NameNote::Decoded || r.note == NameNote::Undecodable;
}

unsigned Threads(unsigned jobs) {
  if (jobs != 0) return jobs;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

std::vector<Simulated> SimulateAll(const std::vector<std::string_view>& names,
                                   const RuleCatalogue::Checks& checks,
                                   const RenameSimulation::Options& options, unsigned jobs,
                                   CliProgress::Bar& bar) {
  const std::size_t count = names.size();
  std::vector<Simulated> results(count);
  constexpr std::size_t kChunk = 256;
  std::atomic<std::size_t> next{0};

  auto work = [&](bool reports) {
    while (true) {
      const std::size_t begin = next.fetch_add(kChunk);
      if (begin >= count) return;
      const std::size_t end = std::min(count, begin + kChunk);
      for (std::size_t i = begin; i < end; ++i) {
        SimulateOne(names[i], checks, options, results[i]);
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
