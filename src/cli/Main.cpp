// quillane-cli: the rename simulation and execution of Quillane for the
// command line, on the engine alone.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/Simulate.h"
#include "cli/Text.h"
#include "cli/Walk.h"
#include "engine/FileSystem.h"
#include "engine/RenameExecution.h"
#include "engine/RuleCatalogue.h"
#include "engine/TargetEntry.h"
#include "engine/Utf8.h"
#include "l10n/Localized.h"

#ifndef QUILLANE_VERSION
#define QUILLANE_VERSION "unknown"
#endif

namespace {

constexpr const char* kProgram = "quillane-cli";
constexpr std::string_view kArrow = " \u2192 ";

using CliSimulate::Simulated;

void AppendHits(std::string& out, std::uint32_t hits) {
  out += '[';
  bool first = true;
  for (std::size_t k = 0; k < RuleCatalogue::kRuleCount; ++k) {
    if (!(hits & (1u << k))) continue;
    if (!first) out += ',';
    out += std::to_string(k);
    first = false;
  }
  out += ']';
}

// A JSON string of bytes that may not be UTF-8: as-is when valid, else in the
// escaped display form (the caller flags it).
void AppendJsonBytes(std::string& out, std::string_view bytes, bool valid) {
  if (valid) {
    CliText::AppendJson(out, bytes);
  } else {
    CliText::AppendJson(out, CliText::Display(bytes));
  }
}

struct Counts {
  std::size_t names = 0, proposals = 0, invalid = 0, errors = 0, renamed = 0, skipped = 0;
};

void AppendSummary(std::string& out, const Counts& c, bool apply) {
  out += "{\"summary\":{\"names\":" + std::to_string(c.names) +
         ",\"proposals\":" + std::to_string(c.proposals) +
         ",\"invalid_utf8\":" + std::to_string(c.invalid) +
         ",\"errors\":" + std::to_string(c.errors);
  if (apply) {
    out +=
        ",\"renamed\":" + std::to_string(c.renamed) + ",\"skipped\":" + std::to_string(c.skipped);
  }
  out += "}}\n";
}

// While renaming, SIGINT, SIGTERM and SIGHUP only set this flag: the run stops
// between two blocks, never between the two steps of a rename through a
// temporary name, which would leave an item under that name.
volatile sig_atomic_t gStopSignal = 0;

void DeferStopSignals() {
  struct sigaction action {};
  action.sa_handler = [](int signal) { gStopSignal = signal; };
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // e.g. under nohup: stays ignored
    sigaction(signal, &action, nullptr);
  }
}

// Ends the process by the signal that stopped it, as the default action would.
[[noreturn]] void DieOfSignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s (see '%s --help')\n", kProgram, message.c_str(), kProgram);
  return 2;
}

int ListRules() {
  CliText::Writer out(1);
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    char head[16];
    std::snprintf(head, sizeof head, "%2zu  %-3s  ", rule.row, rule.defaultOn ? "on" : "off");
    out.buffer() += head;
    out.buffer() += L10n::Text(rule.labelKey, "en");
    out.buffer() += '\n';
  }
  return 0;
}

// --names: the proposals for names read from standard input.
int RunNames(const CliOptions::Options& o) {
  std::string input;
  {
    std::vector<char> block(1 << 20);
    while (true) {
      const ssize_t n = ::read(0, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        std::fprintf(stderr, "%s: cannot read standard input\n", kProgram);
        return 1;
      }
      if (n == 0) break;
      input.append(block.data(), static_cast<std::size_t>(n));
    }
  }
  const char separator = o.nul ? '\0' : '\n';
  std::vector<std::string_view> names;
  for (std::size_t pos = 0; pos < input.size();) {
    std::size_t end = input.find(separator, pos);
    if (end == std::string::npos) end = input.size();  // a last name without separator
    names.push_back(std::string_view(input).substr(pos, end - pos));
    pos = end + 1;
  }

  CliProgress::Bar bar(::isatty(2));
  const auto results = CliSimulate::SimulateAll(names, o.checks, o.jobs, bar);
  bar.Clear();

  CliText::Writer out(1);
  CliText::Writer err(2, 64 * 1024);
  Counts counts;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Simulated& r = results[i];
    ++counts.names;
    if (r.invalid) ++counts.invalid;
    if (!r.proposal.empty()) ++counts.proposals;
    std::string& line = out.buffer();
    if (o.json) {
      line += "{\"name\":";
      AppendJsonBytes(line, names[i], !r.invalid);
      line += ",\"proposal\":";
      CliText::AppendJson(line, r.proposal);
      line += ",\"hits\":";
      AppendHits(line, r.hits);
      if (r.invalid) line += ",\"invalid_utf8\":true";
      line += "}\n";
    } else if (r.invalid) {
      err.buffer() += std::string(kProgram) + ": " + CliText::Display(names[i]) +
                      ": not valid UTF-8, left unchanged\n";
      err.MaybeFlush();
    } else if (!r.proposal.empty()) {
      CliText::AppendDisplay(line, names[i], true);
      line += kArrow;
      CliText::AppendDisplay(line, r.proposal, true);
      line += '\n';
    }
    out.MaybeFlush();
  }
  if (o.json) AppendSummary(out.buffer(), counts, false);
  out.Flush();
  return out.ok() ? 0 : 1;
}

const char* Reason(const RenameExecution::EntryOutcome& outcome) {
  using RenameExecution::Outcome;
  switch (outcome.outcome) {
    case Outcome::Renamed:
      return "renamed";
    case Outcome::NoProposal:
      return "unchanged";
    case Outcome::NoReference:
    case Outcome::Vanished:
      return "vanished";
    case Outcome::Exists:
      return "exists";
    case Outcome::Refused:
      return FileSys::Describe(outcome.error);
  }
  return "refused";
}

// PATH arguments: the simulation, and with --apply the renaming.
int RunPaths(const CliOptions::Options& o) {
  CliProgress::Bar bar(::isatty(2));
  CliWalk::Scan scan(o.checks, o.jobs, bar);
  for (const std::string& path : o.paths) scan.Add(path, o.recursive);
  scan.Finish();
  const std::vector<CliWalk::Item>& items = scan.items();

  constexpr std::size_t kOutCapacity = 1 << 20, kErrCapacity = 64 * 1024;
  CliText::Writer out(1, kOutCapacity);
  CliText::Writer err(2, kErrCapacity);
  Counts counts;
  bar.Clear();
  for (const CliWalk::Problem& p : scan.problems()) {
    err.buffer() +=
        std::string(kProgram) + ": " + CliText::Display(p.path) + ": " + p.message + "\n";
    if (p.error) ++counts.errors;
  }
  err.Flush();

  auto appendPath = [&scan](std::string& line, const CliWalk::Item& item) {
    CliText::AppendDisplay(line, scan.Prefix(item));
    CliText::AppendDisplay(line, scan.Name(item), !scan.Result(item).invalid);
  };

  // With --apply the entries are renamed in list order, a block at a time, and
  // each block is reported before the next one is touched.
  constexpr std::size_t kBlock = 512;
  std::vector<TargetEntry> targets;
  std::vector<std::size_t> targetIndex;
  std::vector<RenameExecution::EntryOutcome> outcomes(o.apply ? kBlock : 0);
  const RenameExecution::EntryOutcome none;
  if (o.apply) DeferStopSignals();
  for (std::size_t begin = 0; begin < items.size() && gStopSignal == 0; begin += kBlock) {
    const std::size_t end = std::min(items.size(), begin + kBlock);
    if (o.apply) {
      targets.clear();
      targetIndex.clear();
      std::fill(outcomes.begin(), outcomes.end(), none);
      for (std::size_t i = begin; i < end; ++i) {
        const Simulated& r = scan.Result(items[i]);
        if (r.proposal.empty()) continue;
        targets.push_back(
            TargetEntry{scan.Path(items[i]), std::string(scan.Name(items[i])), r.proposal, true});
        targetIndex.push_back(i - begin);
      }
      const auto done = RenameExecution::Run(targets, FileSys::Real());
      for (std::size_t t = 0; t < done.size() && t < targetIndex.size(); ++t) {
        outcomes[targetIndex[t]] = done[t];
      }
      bar.Poll("renaming", end, items.size());
    }

    for (std::size_t i = begin; i < end; ++i) {
      const CliWalk::Item& item = items[i];
      const Simulated& r = scan.Result(item);
      const RenameExecution::EntryOutcome& outcome = o.apply ? outcomes[i - begin] : none;
      const bool renamed = outcome.outcome == RenameExecution::Outcome::Renamed;
      const bool skipped = o.apply && !r.proposal.empty() && !renamed;
      ++counts.names;
      if (r.invalid) ++counts.invalid;
      if (!r.proposal.empty()) ++counts.proposals;
      if (renamed) ++counts.renamed;
      if (skipped || (o.apply && r.invalid)) ++counts.skipped;

      if (o.json) {
        std::string& line = out.buffer();
        const bool pathValid = !r.invalid && Utf8::IsValid(scan.Prefix(item));
        line += "{\"name\":";
        AppendJsonBytes(line, scan.Name(item), !r.invalid);
        line += ",\"proposal\":";
        CliText::AppendJson(line, r.proposal);
        line += ",\"hits\":";
        AppendHits(line, r.hits);
        line += ",\"path\":";
        AppendJsonBytes(line, scan.Path(item), pathValid);
        if (o.apply) {
          line += ",\"result\":\"";
          line += r.invalid ? "not valid UTF-8" : Reason(outcome);
          line += '"';
        }
        if (r.invalid) line += ",\"invalid_utf8\":true";
        if (!pathValid && !r.invalid) line += ",\"path_escaped\":true";
        line += "}\n";
      } else if (r.invalid) {
        std::string& line = err.buffer();
        line += kProgram;
        line += ": ";
        appendPath(line, item);
        line += ": not valid UTF-8, left unchanged\n";
      } else if (skipped) {
        std::string& line = err.buffer();
        line += kProgram;
        line += ": ";
        appendPath(line, item);
        line += kArrow;
        CliText::AppendDisplay(line, r.proposal, true);
        line += ": skipped (";
        line += Reason(outcome);
        line += ")\n";
      } else if (!r.proposal.empty()) {
        std::string& line = out.buffer();
        appendPath(line, item);
        line += kArrow;
        CliText::AppendDisplay(line, r.proposal, true);
        line += '\n';
      }
      if (out.buffer().size() >= kOutCapacity) {
        bar.Clear();  // standard output may be the same terminal
        out.Flush();
      }
      if (err.buffer().size() >= kErrCapacity) {
        bar.Clear();
        err.Flush();
      }
    }
  }
  bar.Clear();
  const bool stoppedEarly = gStopSignal != 0;
  if (stoppedEarly) {
    err.buffer() += std::string(kProgram) + ": interrupted; the entries after the last one " +
                    "reported were left alone\n";
  }
  err.Flush();
  if (o.json && !stoppedEarly) AppendSummary(out.buffer(), counts, o.apply);
  out.Flush();
  if (gStopSignal != 0) {
    // The signal came while the report was being written (it stays deferred
    // until then): every entry was handled, and that is said before dying.
    if (!stoppedEarly) {
      err.buffer() +=
          std::string(kProgram) + ": interrupted; every entry was handled and " + "reported\n";
      err.Flush();
    }
    DieOfSignal(gStopSignal);
  }
  if (!out.ok()) return 1;
  return (counts.errors > 0 || counts.skipped > 0) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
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
  if (o.listRules) return ListRules();
  return o.names ? RunNames(o) : RunPaths(o);
}
