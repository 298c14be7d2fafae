// Rename execution on this machine's file system over the 10,000-file subset
// of the corpus in one folder. Each iteration renames in a fresh copy of the
// tree; making and removing the copy is not timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Corpus.h"
#include "engine/RenameExecution.h"
#include "engine/RenameSimulation.h"
#include "engine/UndoJournal.h"

namespace {

struct Item {
  std::string name;
  std::string proposal;
};

const std::vector<std::string>& SubsetNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(Corpus::SubsetTree())) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }();
  return names;
}

std::string FreshCopy(int iteration) {
  const std::string dir = Corpus::Root().path() + "/run" + std::to_string(iteration);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  for (const std::string& name : SubsetNames()) {
    const int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + name);
    ::close(fd);
  }
  return dir;
}

// With `journalled`, each run is written ahead to an undo journal, as the
// app and quillane-cli --apply do; its cost counts in the run's time.
void Execute(benchmark::State& state, const std::vector<Item>& items, bool journalled = false) {
  std::size_t renamed = 0;
  std::size_t skipped = 0;
  std::size_t renamedTotal = 0;
  double secondsTotal = 0;
  int iteration = 0;
  for (auto _ : state) {
    const std::string dir = FreshCopy(iteration++);
    std::vector<TargetEntry> entries;
    entries.reserve(items.size());
    // As the app's intake does: the folder's identity, checked at rename time.
    const FileSys::FolderId folder = FileSys::Real().Identify(dir);
    for (const Item& item : items) {
      TargetEntry e;
      e.folder = folder;
      e.path = dir + "/" + item.name;
      e.currentName = item.name;
      e.proposedName = item.proposal;
      entries.push_back(std::move(e));
    }
    const std::string journals = Corpus::Root().path() + "/journals";
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<UndoJournal::Writer> journal;
    std::string error;
    if (journalled) journal = UndoJournal::Writer::Begin(journals, error);
    auto outcomes = RenameExecution::Run(entries, FileSys::Real(), {}, journal.get());
    if (journal) journal->Finish();
    journal.reset();
    const auto stop = std::chrono::steady_clock::now();
    if (journalled && !error.empty()) state.SkipWithError(error.c_str());
    const double seconds = std::chrono::duration<double>(stop - start).count();
    state.SetIterationTime(seconds);
    secondsTotal += seconds;
    renamed = skipped = 0;
    for (const auto& o : outcomes) {
      if (o.outcome == RenameExecution::Outcome::Renamed) {
        ++renamed;
      } else if (o.outcome != RenameExecution::Outcome::NoProposal) {
        ++skipped;
      }
    }
    renamedTotal += renamed;
    std::filesystem::remove_all(dir);
  }
  state.counters["renamed"] = static_cast<double>(renamed);
  state.counters["skipped"] = static_cast<double>(skipped);
  // Time of the whole run (all checks included) divided by the entries it renamed.
  state.counters["us_per_renamed"] =
      renamedTotal == 0 ? 0.0 : secondsTotal * 1e6 / static_cast<double>(renamedTotal);
}

// Proposals from the default rules, as the Rename button would use them.
void BM_Execution_DefaultRuleProposals(benchmark::State& state) {
  static const std::vector<Item> items = [] {
    std::vector<Item> out;
    const auto checks = RuleCatalogue::DefaultChecks();
    for (const std::string& name : SubsetNames()) {
      out.push_back({name, RenameSimulation::SimulateName(name, checks).proposal});
    }
    return out;
  }();
  Execute(state, items);
}
BENCHMARK(BM_Execution_DefaultRuleProposals)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// Every entry gets a new, free name: 10,000 direct renames.
void BM_Execution_EveryEntryRenamed(benchmark::State& state) {
  static const std::vector<Item> items = [] {
    std::vector<Item> out;
    for (const std::string& name : SubsetNames()) out.push_back({name, "r" + name});
    return out;
  }();
  Execute(state, items);
}
BENCHMARK(BM_Execution_EveryEntryRenamed)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// The same, written ahead to the undo journal (plan fsync'ed before the
// first rename, progress appended): the difference to the one above is the
// journal's cost per renamed file.
void BM_Execution_EveryEntryRenamed_Journalled(benchmark::State& state) {
  static const std::vector<Item> items = [] {
    std::vector<Item> out;
    for (const std::string& name : SubsetNames()) out.push_back({name, "r" + name});
    return out;
  }();
  Execute(state, items, true);
}
BENCHMARK(BM_Execution_EveryEntryRenamed_Journalled)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// Reference point on the same trees and at the same moment: one bare
// renameat2 per file, no checks and no bookkeeping. The machine is shared, so
// its cost varies from run to run; compare the two above with it.
void BM_Baseline_BareRenameat2(benchmark::State& state) {
  int iteration = 0;
  double secondsTotal = 0;
  std::size_t total = 0;
  for (auto _ : state) {
    const std::string dir = FreshCopy(1000 + iteration++);
    std::vector<std::pair<std::string, std::string>> paths;
    for (const std::string& name : SubsetNames()) {
      paths.emplace_back(dir + "/" + name, dir + "/r" + name);
    }
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [from, to] : paths) {
      ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    }
    const auto stop = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    state.SetIterationTime(seconds);
    secondsTotal += seconds;
    total += paths.size();
    std::filesystem::remove_all(dir);
  }
  state.counters["us_per_rename"] =
      total == 0 ? 0.0 : secondsTotal * 1e6 / static_cast<double>(total);
}
BENCHMARK(BM_Baseline_BareRenameat2)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// The journal alone, as a run drives it for 10,000 renames in one folder: the
// plan written and synced before the first rename, one progress record per
// rename, the end record. What it adds to a run per renamed file, without the
// renames' own cost and their noise.
void BM_Journal_10kSteps(benchmark::State& state) {
  std::vector<TargetEntry> entries;
  const std::string dir = Corpus::Root().path() + "/journal-plan";
  for (const std::string& name : SubsetNames()) {
    TargetEntry e;
    e.path = dir + "/" + name;
    e.currentName = name;
    e.proposedName = "r" + name;
    entries.push_back(std::move(e));
  }
  const std::string journals = Corpus::Root().path() + "/journals-alone";
  double secondsTotal = 0;
  std::size_t steps = 0;
  for (auto _ : state) {
    std::vector<RenameExecution::Step> plan = RenameExecution::Plan(entries);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    auto journal = UndoJournal::Writer::Begin(journals, error);
    if (!journal || !journal->Planned(plan)) {
      state.SkipWithError(error.empty() ? "journal not written" : error.c_str());
      break;
    }
    for (const RenameExecution::Step& step : plan) {
      journal->Done(step, {RenameExecution::Outcome::Renamed, FileSys::Error::None});
    }
    journal->Finish();
    journal.reset();
    const auto stop = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    state.SetIterationTime(seconds);
    secondsTotal += seconds;
    steps += plan.size();
  }
  state.counters["us_per_step"] =
      steps == 0 ? 0.0 : secondsTotal * 1e6 / static_cast<double>(steps);
}
BENCHMARK(BM_Journal_10kSteps)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
