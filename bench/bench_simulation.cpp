// The rename simulation over the 100,000-name corpus with the default rules.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "Corpus.h"
#include "engine/Conflicts.h"
#include "engine/FolderEncoding.h"
#include "engine/LegacyEncoding.h"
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
BENCHMARK(BM_SimulationRun_DefaultRules)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// As the app runs it: names that are not UTF-8 decoded, composition asked of
// each name's folder (a byte-exact one here).
void BM_SimulationRun_DefaultRules_AppOptions(benchmark::State& state) {
  RenameSimulation::Options options;
  options.fromEncoding = LegacyEncoding::Choice::Auto;
  options.repair = true;
  options.compositionIsChangeAt = [](const std::string&) { return true; };
  Simulate(state, RuleCatalogue::DefaultChecks(), options);
}
BENCHMARK(BM_SimulationRun_DefaultRules_AppOptions)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// The same with every rule off: what the simulation itself costs (validity
// check and composition of every name, clearing the proposals).
void BM_SimulationRun_NoRules(benchmark::State& state) {
  Simulate(state, RuleCatalogue::Checks{});
}
BENCHMARK(BM_SimulationRun_NoRules)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conflict prediction over the same 100,000 names as files of one real
// folder, after the default rules: a pass against the folder as already read
// (what a rule toggle costs) and one that reads the folder first (intake).
std::vector<TargetEntry>& FolderEntries() {
  static std::vector<TargetEntry> entries = [] {
    const std::string dir = Corpus::Root().path() + "/conflicts100k";
    std::filesystem::create_directories(dir);
    std::vector<TargetEntry> out = Entries();
    const FileSys::FolderId id = FileSys::Real().Identify(dir);
    for (TargetEntry& e : out) {
      e.path = dir + "/" + e.currentName;
      e.folder = id;
      const int fd = ::open(e.path.c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) ::close(fd);
    }
    RenameSimulation::Run(out, RuleCatalogue::DefaultChecks());
    return out;
  }();
  return entries;
}

void CountConflicts(benchmark::State& state, std::size_t marked, std::size_t entries) {
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["conflicts"] = static_cast<double>(marked);
  state.counters["per_entry"] = benchmark::Counter(
      static_cast<double>(entries),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ConflictMark100k_FolderKnown(benchmark::State& state) {
  std::vector<TargetEntry>& entries = FolderEntries();
  Conflicts::Predictor predictor(FileSys::Real());
  std::size_t marked = predictor.Mark(entries);
  for (auto _ : state) marked = predictor.Mark(entries);
  CountConflicts(state, marked, entries.size());
}
BENCHMARK(BM_ConflictMark100k_FolderKnown)->Unit(benchmark::kMillisecond);

void BM_ConflictMark100k_FolderRead(benchmark::State& state) {
  std::vector<TargetEntry>& entries = FolderEntries();
  Conflicts::Predictor predictor(FileSys::Real());
  std::size_t marked = 0;
  for (auto _ : state) {
    predictor.Forget();
    marked = predictor.Mark(entries);
  }
  CountConflicts(state, marked, entries.size());
}
BENCHMARK(BM_ConflictMark100k_FolderRead)->Unit(benchmark::kMillisecond);

}  // namespace

// One name at a time: a legacy name decoded (six candidates read and weighed),
// mojibake repaired, and an ordinary UTF-8 name that the repair only checks.
void BM_DecodeOneLegacyName(benchmark::State& state) {
  const char* const names[] = {
      "\x89\xEF\x8B"
      "c\x8E\x91\x97\xBF.xlsx",                                            // 会議資料 in CP932
      "\xB2\xF1\xB5\xC4\xBB\xF1\xCE\xC1.xlsx",                             // 会議資料 in EUC-JP
      "Attributs-\xE9tendus.txt",                                          // CP1252
      "\xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC\xF1\xEA\xE0\xFF",  // CP1251
  };
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        LegacyEncoding::DecodeAs(names[i++ % 4], LegacyEncoding::Choice::Auto, out));
  }
}
BENCHMARK(BM_DecodeOneLegacyName)->Unit(benchmark::kMicrosecond);

void BM_RepairOneName(benchmark::State& state) {
  const char* const names[] = {
      "\xC3\xA2t\xC3\xA2@\xC3\xA2"
      "C\xC3\xA2\xC3\xAF.txt",                         // CP932 shown as CP437
      "caf\xC3\x83\xC2\xA9 cr\xC3\x83\xC2\xA8me.txt",  // UTF-8 shown as CP1252
      "Caf\xC3\xA9 cr\xC3\xA8me.txt",                  // clean
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",      // clean Japanese
  };
  std::string out;
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(LegacyEncoding::RepairMojibake(names[i++ % 4], out));
}
BENCHMARK(BM_RepairOneName)->Unit(benchmark::kMicrosecond);

// A check that every UTF-8 name goes through, over the corpus: ordinary
// names and ASCII, none of them mojibake or legacy bytes. `found` counts the
// names the check took.
template <typename Check>
void CheckCorpus(benchmark::State& state, const char* found, Check&& check) {
  const std::vector<std::string>& names = Corpus::Names();
  std::string out;
  std::size_t taken = 0;
  for (auto _ : state) {
    taken = 0;
    for (const std::string& name : names) taken += check(name, out) ? 1 : 0;
  }
  state.counters[found] = static_cast<double>(taken);
  state.counters["per_name"] = benchmark::Counter(
      static_cast<double>(names.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The mojibake repair's check: what the names that are not mojibake pay.
void BM_RepairCheckCorpus(benchmark::State& state) {
  CheckCorpus(state, "repaired", [](const std::string& name, std::string& out) {
    return LegacyEncoding::RepairMojibake(name, out) != LegacyEncoding::Repair::None;
  });
}
BENCHMARK(BM_RepairCheckCorpus)->Unit(benchmark::kMillisecond);

// The check for legacy bytes that happen to form UTF-8.
void BM_MisreadCheckCorpus(benchmark::State& state) {
  CheckCorpus(state, "decoded", [](const std::string& name, std::string& out) {
    return LegacyEncoding::DecodeMisreadUtf8(name, out) != LegacyEncoding::Encoding::None;
  });
}
BENCHMARK(BM_MisreadCheckCorpus)->Unit(benchmark::kMillisecond);

// What the intake adds for the folder context: every name checked for UTF-8,
// those that are not decoded and tallied by folder.
void BM_FolderEncodingMark(benchmark::State& state) {
  std::vector<TargetEntry> entries = Entries();
  for (auto _ : state) FolderEncoding::Mark(entries);
  state.counters["per_entry"] = benchmark::Counter(
      static_cast<double>(entries.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FolderEncodingMark)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
