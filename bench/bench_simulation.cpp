// The rename simulation over the 100,000-name corpus with the default rules.
#include <benchmark/benchmark.h>

#include <vector>

#include "Corpus.h"
#include "engine/RenameSimulation.h"

namespace {

std::vector<TargetEntry> Entries() {
  std::vector<TargetEntry> entries;
  entries.reserve(Corpus::Names().size());
  for (const std::string& name : Corpus::Names()) {
    TargetEntry e;
    e.path = "/corpus/" + name;
    e.currentName = name;
    entries.push_back(std::move(e));
  }
  return entries;
}

void Simulate(benchmark::State& state, const RuleCatalogue::Checks& checks) {
  std::vector<TargetEntry> entries = Entries();
  std::size_t proposals = 0;
  for (auto _ : state) {
    auto result = RenameSimulation::Run(entries, checks);
    benchmark::DoNotOptimize(result);
  }
  for (const TargetEntry& e : entries) proposals += e.proposedName.empty() ? 0 : 1;
  state.counters["entries"] = static_cast<double>(entries.size());
  state.counters["proposals"] = static_cast<double>(proposals);
  state.counters["per_entry"] = benchmark::Counter(
      static_cast<double>(entries.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole run, default rule set.
void BM_SimulationRun_DefaultRules(benchmark::State& state) {
  Simulate(state, RuleCatalogue::DefaultChecks());
}
BENCHMARK(BM_SimulationRun_DefaultRules)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with every rule off: what the simulation itself costs (validity
// check and composition of every name, clearing the proposals).
void BM_SimulationRun_NoRules(benchmark::State& state) {
  Simulate(state, RuleCatalogue::Checks{});
}
BENCHMARK(BM_SimulationRun_NoRules)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
