// quillane-cli: the rename simulation and execution of Quillane for the
// command line, on the engine alone.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/BlockRenamer.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/Simulate.h"
#include "cli/Text.h"
#include "cli/Undo.h"
#include "cli/Walk.h"
#include "engine/Conflicts.h"
#include "engine/FileSystem.h"
#include "engine/LegacyEncoding.h"
#include "engine/RenameExecution.h"
#include "engine/RenameSimulation.h"
#include "engine/RuleCatalogue.h"
#include "engine/TargetEntry.h"
#include "engine/UndoJournal.h"
#include "engine/Utf8.h"
#include "l10n/Localized.h"

#ifndef QUILLANE_VERSION
#define QUILLANE_VERSION "unknown"
#endif

namespace {

using CliReport::kProgram;
using CliSimulate::Simulated;

using Json = nlohmann::ordered_json;

RenameSimulation::Options SimulationOptions(const CliOptions::Options& o) {
  RenameSimulation::Options options;
  options.compositionIsChange = !o.ignoreComposition;
  options.fromEncoding = o.fromEncoding;
  options.repair = o.repair && o.fromEncoding != LegacyEncoding::Choice::None;
  return options;
}

// While renaming, SIGINT, SIGTERM and SIGHUP only set this flag: the run stops
// between two blocks, never between the two steps of a rename through a
// temporary name, which would leave an item under that name. A second signal
// ends the process at once, also one blocked in a system call on a share
// that does not answer (the journal makes that run undoable).
// Atomic: the signal thread writes it while the walk reads it.
std::atomic<int> gStopSignal{0};

sigset_t gDeferred;
bool gDeferring = false;

// A stop signal taken: the first sets the flag, the second is raised again
// with the default action, which ends every thread, waiting in the kernel or
// not.
void TookSignal(int signal) {
  // sigwait and sigtimedwait hand each signal to one caller only, so a
  // second call here is a second signal, whichever thread takes it.
  int none = 0;
  if (gStopSignal.compare_exchange_strong(none, signal)) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::kill(::getpid(), signal);
  ::_exit(128 + signal);
}

// The signals are blocked in every thread and taken by one of their own,
// which is there also while the program waits in a system call.
void DeferStopSignals() {
  sigemptyset(&gDeferred);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // e.g. under nohup: stays ignored
    sigaddset(&gDeferred, signal);
  }
  if (pthread_sigmask(SIG_BLOCK, &gDeferred, nullptr) != 0) return;
  gDeferring = true;
  std::thread([] {
    while (true) {
      int signal = 0;
      if (sigwait(&gDeferred, &signal) == 0) TookSignal(signal);
    }
  }).detach();
}

// Whether a stop signal came. A signal sent a moment ago may still wait for
// the signal thread to be scheduled: it is taken here then, so that a
// signal sent before this call is never missed.
bool StopRequested() {
  if (gStopSignal.load() == 0 && gDeferring) {
    const timespec now{0, 0};
    const int signal = sigtimedwait(&gDeferred, nullptr, &now);
    if (signal > 0) TookSignal(signal);
  }
  return gStopSignal.load() != 0;
}

// Ends the process by the signal that stopped it, as the default action would.
[[noreturn]] void DieOfSignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s (see '%s --help')\n", kProgram, message.c_str(), kProgram);
  return 2;
}

// `withDescriptions` (--long): each rule's description follows its line, its
// lines indented to the id; in JSON it is the member "description".
int ListRules(bool json, bool withDescriptions) {
  CliText::Writer out(1);
  if (json) {
    Json rules = Json::array();
    for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
      rules.push_back({{"row", rule.row},
                       {"id", rule.id},
                       {"label", L10n::Text(rule.labelKey, "en")},
                       {"default", rule.defaultOn}});
      if (withDescriptions) {
        rules.back()["description"] = L10n::RuleDescription(rule.labelKey, "en");
      }
    }
    out.buffer() += rules.dump(2);
    out.buffer() += '\n';
    return 0;
  }
  std::size_t idWidth = 0;
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    idWidth = std::max(idWidth, std::string_view(rule.id).size());
  }
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    char head[16];
    std::snprintf(head, sizeof head, "%2zu  %-3s  ", rule.row, rule.defaultOn ? "on" : "off");
    out.buffer() += head;
    const std::string_view id = rule.id;
    out.buffer() += id;
    out.buffer().append(idWidth - id.size() + 2, ' ');
    out.buffer() += L10n::Text(rule.labelKey, "en");
    out.buffer() += '\n';
    if (withDescriptions) {
      const std::string description = L10n::RuleDescription(rule.labelKey, "en");
      std::string_view text = description;
      // Under the id: the width of "19  off  ".
      constexpr std::string_view kIndent = "         ";
      while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        out.buffer() += kIndent;
        out.buffer() += text.substr(0, end);
        out.buffer() += '\n';
        text.remove_prefix(std::min(end + 1, text.size()));
      }
    }
  }
  return 0;
}

// --names: the proposals for names read from standard input, a block at a
// time, so that memory does not grow with the input.
int RunNames(const CliOptions::Options& o) {
  constexpr std::size_t kRead = 1 << 20;
  const char separator = o.nul ? '\0' : '\n';
  CliProgress::Bar bar(::isatty(2));
  CliText::Writer out(1);
  CliText::Writer err(2, 64 * 1024);
  CliReport::Counts counts;
  std::string input;  // the unread rest of the last block, then the next one
  std::vector<std::string_view> names;
  std::vector<CliSimulate::ProposalStore> proposals;  // of the block's results
  bool end = false;
  while (!end) {
    const std::size_t kept = input.size();
    input.resize(kept + kRead);
    ssize_t n;
    do {
      n = ::read(0, input.data() + kept, kRead);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      std::fprintf(stderr, "%s: cannot read standard input\n", kProgram);
      return 1;
    }
    input.resize(kept + static_cast<std::size_t>(n));
    end = n == 0;
    // Whole records only; at the end, a last name without separator too.
    names.clear();
    std::size_t pos = 0;
    while (pos < input.size()) {
      const std::size_t stop = input.find(separator, pos);
      if (stop == std::string::npos) {
        if (!end) break;
        names.push_back(std::string_view(input).substr(pos));
        pos = input.size();
        break;
      }
      names.push_back(std::string_view(input).substr(pos, stop - pos));
      pos = stop + 1;
    }
    if (!names.empty()) {
      const auto results =
          CliSimulate::SimulateAll(names, o.checks, SimulationOptions(o), o.jobs, bar, proposals);
      bar.Clear();
      for (std::size_t i = 0; i < names.size(); ++i) {
        const Simulated& r = results[i];
        ++counts.names;
        if (r.invalid) ++counts.invalid;
        if (!r.proposal.empty()) ++counts.proposals;
        CliReport::AppendName(out, err, o, names[i], r);
      }
    }
    input.erase(0, pos);
  }
  if (o.json) CliReport::AppendSummary(out.buffer(), counts, false);
  out.Flush();
  return out.ok() ? 0 : 1;
}

// PATH arguments: the entries as the walk hands them on, a folder's block at
// a time; with --apply each block is renamed, then reported, before the next
// one is looked at.
class PathReport final : public CliWalk::Sink {
 public:
  PathReport(const CliOptions::Options& o, CliWalk::Walk& walk)
      : o_(o),
        bar_(::isatty(2)),
        out_(1, kOutCapacity),
        err_(2, kErrCapacity),
        lines_(CliReport::MakePathWriter(o, out_, err_)),
        renamer_(o.apply, o.paths.size() > 1, walk, [this](const std::string& line) {
          err_.buffer() += line;
          FlushIfFull(err_, 0);
        }) {}

  void Entries(std::span<const CliWalk::Entry> entries, const CliWalk::FolderRef& folder) override {
    renamer_.Run(entries, folder);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      lines_->Entry(entries[i], renamer_.outcomes()[i], renamer_.conflicts()[i]);
    }
    FlushIfFull(out_, kOutCapacity);
    FlushIfFull(err_, kErrCapacity);
    done_ += entries.size();
    bar_.Poll(o_.apply ? "renaming" : "simulating", done_, 0);
  }

  void Leaving(const CliWalk::FolderRef& folder) override { renamer_.Leaving(folder); }

  void Report(const CliWalk::Problem& p) override {
    lines_->Problem(p);
    FlushIfFull(err_, 0);
  }

  bool Stopped() override { return StopRequested(); }

  // With --apply: false (said on standard error) when the run must not start.
  bool Start() {
    std::string error;
    if (renamer_.Start(o_.noUndo, error)) return true;
    std::fputs(error.c_str(), stderr);
    return false;
  }

  int Finish() {
    bar_.Clear();
    renamer_.Finish();
    const CliReport::Counts& counts = lines_->counts();
    const bool stoppedEarly = StopRequested();
    if (stoppedEarly) {
      err_.buffer() += std::string(kProgram) + ": interrupted; the entries after the last one " +
                       "reported were left alone\n";
    }
    err_.Flush();
    if (o_.json) {
      CliReport::AppendSummary(out_.buffer(), counts, o_.apply, true, stoppedEarly);
    }
    out_.Flush();
    if (StopRequested()) {
      // The signal came while the report was being written (it stays deferred
      // until then): every entry was handled, and that is said before dying.
      if (!stoppedEarly) {
        err_.buffer() +=
            std::string(kProgram) + ": interrupted; every entry was handled and reported\n";
        err_.Flush();
      }
      DieOfSignal(gStopSignal.load());
    }
    if (!o_.apply && !o_.json && counts.renamable > 0) CliReport::ApplyHint(counts.renamable);
    if (!out_.ok()) return 1;
    return (counts.errors > 0 || counts.skipped > 0) ? 1 : 0;
  }

 private:
  // A block is at most a few thousand lines; the buffers are written out
  // between blocks once they pass these sizes.
  static constexpr std::size_t kOutCapacity = 256 * 1024, kErrCapacity = 64 * 1024;

  void FlushIfFull(CliText::Writer& w, std::size_t capacity) {
    if (w.buffer().size() < capacity) return;
    bar_.Clear();  // standard output may be the same terminal
    w.Flush();
  }

  const CliOptions::Options& o_;
  CliProgress::Bar bar_;
  CliText::Writer out_;
  CliText::Writer err_;
  std::unique_ptr<CliReport::PathWriter> lines_;
  CliRename::BlockRenamer renamer_;
  std::size_t done_ = 0;
};

int RunPaths(const CliOptions::Options& o) {
  if (o.apply) DeferStopSignals();
  CliWalk::Walk walk(o.checks, SimulationOptions(o), o.jobs, o.apply);
  PathReport report(o, walk);
  if (o.apply && !report.Start()) return 1;
  walk.Run(o.paths, o.recursive, report);
  return report.Finish();
}

// Memory touched for the first time costs more than the work done in it
// (on a virtual machine, more than 10 us a page). Under glibc, a large
// folder's arrays therefore come from the heap and go back to it, so that
// later ones reuse pages already touched; and the heap asks for huge pages,
// so that a large folder's first touch costs one fault per 2 MB instead of
// one per 4 KB. Where the system does not give huge pages, the advice is
// ignored.
void TuneHeap() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#ifdef MADV_HUGEPAGE
  // One heap for every thread, grown at once by 64 MB of address space (no
  // memory until touched), so that one piece of advice covers what the run
  // allocates. A larger run grows it further, with ordinary pages.
  mallopt(M_ARENA_MAX, 1);
  auto* const before = static_cast<char*>(::sbrk(0));
  mallopt(M_TOP_PAD, 64 << 20);
  void* volatile grow = std::malloc(1 << 20);  // volatile: the pair is not optimised away
  std::free(grow);
  mallopt(M_TOP_PAD, 128 << 10);
  auto* const after = static_cast<char*>(::sbrk(0));
  constexpr std::uintptr_t kHuge = 2 << 20;
  auto* const from = reinterpret_cast<char*>(
      (reinterpret_cast<std::uintptr_t>(before) + kHuge - 1) & ~(kHuge - 1));
  if (before != reinterpret_cast<char*>(-1) && after > from) {
    ::madvise(from, static_cast<std::size_t>(after - from), MADV_HUGEPAGE);
  }
#endif
#endif
}

}  // namespace

int main(int argc, char** argv) {
  TuneHeap();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const CliOptions::Parsed parsed = CliOptions::Parse(args);
  if (!parsed.error.empty()) return UsageError(parsed.error);
  const CliOptions::Options& o = parsed.options;

  if (o.help) {
    std::fputs(CliOptions::HelpText(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("%s %s\n", kProgram, QUILLANE_VERSION);
    return 0;
  }
  if (o.listRules) return ListRules(o.json, o.longList);
  if (o.history) return CliUndo::History(o);
  if (o.undo) return CliUndo::Undo(o);
  return o.names ? RunNames(o) : RunPaths(o);
}
