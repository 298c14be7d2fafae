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

void Simulate(benchmark::State& state, const RuleCatalogue::Checks& checks,
              const RenameSimulation::Options& options = {}) {
  std::vector<TargetEntry> entries = Entries();
  std::size_t proposals = 0;
  for (auto _ : state) {
    auto result = RenameSimulation::Run(entries, checks, options);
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

// As the app runs it: names that are not UTF-8 decoded, composition asked of
// each name's folder (a byte-exact one here).
void BM_SimulationRun_DefaultRules_AppOptions(benchmark::State& state) {
  RenameSimulation::Options options;
  options.fromEncoding = LegacyEncoding::Choice::Auto;
  options.compositionIsChangeAt = [](const std::string&) { return true; };
  Simulate(state, RuleCatalogue::DefaultChecks(), options);
}
BENCHMARK(BM_SimulationRun_DefaultRules_AppOptions)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with every rule off: what the simulation itself costs (validity
// check and composition of every name, clearing the proposals).
void BM_SimulationRun_NoRules(benchmark::State& state) {
  Simulate(state, RuleCatalogue::Checks{});
}
BENCHMARK(BM_SimulationRun_NoRules)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
