// quillane-cli: the rename simulation and execution of Quillane for the
// command line, on the engine alone.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/Text.h"
#include "cli/Walk.h"
#include "engine/FileSystem.h"
#include "engine/RenameExecution.h"
#include "engine/RenameSimulation.h"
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

struct Simulated {
  std::string proposal;    // "" = none
  std::uint32_t hits = 0;  // bit k: catalogue row k changed the name
  bool invalid = false;    // not valid UTF-8: reported, never renamed
};

// The app's simulation for every name. Each name is independent of the others,
// so the names are shared out between threads in small chunks; the results
// land at the names' own indexes, so the output order does not depend on it.
template <typename NameAt>
std::vector<Simulated> SimulateAll(std::size_t count, const NameAt& nameAt,
                                   const RuleCatalogue::Checks& checks, unsigned jobs,
                                   CliProgress::Bar& bar) {
  std::vector<Simulated> results(count);
  constexpr std::size_t kChunk = 256;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};

  auto work = [&](bool reports) {
    while (true) {
      const std::size_t begin = next.fetch_add(kChunk);
      if (begin >= count) return;
      const std::size_t end = std::min(count, begin + kChunk);
      for (std::size_t i = begin; i < end; ++i) {
        const std::string_view name = nameAt(i);
        Simulated& out = results[i];
        if (!Utf8::IsValid(name)) {
          out.invalid = true;
          continue;
        }
        RenameSimulation::NameResult r = RenameSimulation::SimulateName(name, checks);
        out.proposal = std::move(r.proposal);
        for (std::size_t k = 0; k < r.hits.size(); ++k) {
          if (r.hits[k]) out.hits |= 1u << k;
        }
        if (reports) bar.Update("simulating", finished.load() + (i - begin), count);
      }
      finished.fetch_add(end - begin);
    }
  };

  if (jobs == 0) jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  // Starting threads costs more than a few thousand names take.
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, 1 + count / 4096));
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < jobs; ++t) helpers.emplace_back(work, false);
  work(true);
  for (auto& helper : helpers) helper.join();
  return results;
}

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
  const auto results = SimulateAll(
      names.size(), [&names](std::size_t i) { return names[i]; }, o.checks, o.jobs, bar);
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
      CliText::AppendDisplay(line, names[i]);
      line += kArrow;
      CliText::AppendDisplay(line, r.proposal);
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
  std::vector<CliWalk::Entry> entries;
  std::vector<CliWalk::Problem> problems;
  const std::function<void(std::size_t)> tick = [&bar](std::size_t n) {
    bar.Poll("reading folders", n, 0);  // called every few thousand entries
  };
  for (const std::string& path : o.paths)
    CliWalk::Collect(path, o.recursive, entries, problems, tick);

  constexpr std::size_t kOutCapacity = 1 << 20, kErrCapacity = 64 * 1024;
  CliText::Writer out(1, kOutCapacity);
  CliText::Writer err(2, kErrCapacity);
  Counts counts;
  bar.Clear();
  for (const CliWalk::Problem& p : problems) {
    err.buffer() +=
        std::string(kProgram) + ": " + CliText::Display(p.path) + ": " + p.message + "\n";
    if (p.error) ++counts.errors;
  }
  err.Flush();

  const auto results = SimulateAll(
      entries.size(), [&entries](std::size_t i) { return entries[i].name(); }, o.checks, o.jobs,
      bar);

  // With --apply the entries are renamed in list order, a block at a time, and
  // each block is reported before the next one is touched.
  constexpr std::size_t kBlock = 512;
  std::vector<TargetEntry> targets;
  std::vector<std::size_t> targetIndex;
  std::vector<RenameExecution::EntryOutcome> outcomes(entries.size());
  for (std::size_t begin = 0; begin < entries.size(); begin += kBlock) {
    const std::size_t end = std::min(entries.size(), begin + kBlock);
    if (o.apply) {
      targets.clear();
      targetIndex.clear();
      for (std::size_t i = begin; i < end; ++i) {
        if (results[i].proposal.empty()) continue;
        const CliWalk::Entry& e = entries[i];
        targets.push_back(TargetEntry{e.path, std::string(e.name()), results[i].proposal, true});
        targetIndex.push_back(i);
      }
      const auto done = RenameExecution::Run(targets, FileSys::Real());
      for (std::size_t t = 0; t < done.size() && t < targetIndex.size(); ++t) {
        outcomes[targetIndex[t]] = done[t];
      }
      bar.Poll("renaming", end, entries.size());
    }

    for (std::size_t i = begin; i < end; ++i) {
      const CliWalk::Entry& e = entries[i];
      const Simulated& r = results[i];
      const RenameExecution::EntryOutcome& outcome = outcomes[i];
      const bool renamed = outcome.outcome == RenameExecution::Outcome::Renamed;
      const bool skipped = o.apply && !r.proposal.empty() && !renamed;
      ++counts.names;
      if (r.invalid) ++counts.invalid;
      if (!r.proposal.empty()) ++counts.proposals;
      if (renamed) ++counts.renamed;
      if (skipped || (o.apply && r.invalid)) ++counts.skipped;

      if (o.json) {
        std::string& line = out.buffer();
        const bool pathValid = r.invalid ? false : Utf8::IsValid(e.path);
        line += "{\"name\":";
        AppendJsonBytes(line, e.name(), !r.invalid);
        line += ",\"proposal\":";
        CliText::AppendJson(line, r.proposal);
        line += ",\"hits\":";
        AppendHits(line, r.hits);
        line += ",\"path\":";
        AppendJsonBytes(line, e.path, pathValid);
        if (o.apply) {
          line += ",\"result\":\"";
          line += r.invalid ? "not valid UTF-8" : Reason(outcome);
          line += '"';
        }
        if (r.invalid) line += ",\"invalid_utf8\":true";
        if (!pathValid && !r.invalid) line += ",\"path_escaped\":true";
        line += "}\n";
      } else if (r.invalid) {
        err.buffer() += std::string(kProgram) + ": " + CliText::Display(e.path) +
                        ": not valid UTF-8, left unchanged\n";
      } else if (skipped) {
        std::string& line = err.buffer();
        line += kProgram;
        line += ": ";
        CliText::AppendDisplay(line, e.path);
        line += kArrow;
        CliText::AppendDisplay(line, r.proposal);
        line += ": skipped (";
        line += Reason(outcome);
        line += ")\n";
      } else if (!r.proposal.empty()) {
        std::string& line = out.buffer();
        CliText::AppendDisplay(line, e.path);
        line += kArrow;
        CliText::AppendDisplay(line, r.proposal);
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
  err.Flush();
  if (o.json) AppendSummary(out.buffer(), counts, o.apply);
  out.Flush();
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
