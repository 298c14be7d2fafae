// quillane-cli: the rename simulation and execution of Quillane for the
// command line, on the engine alone.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Options.h"
#include "cli/Progress.h"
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

constexpr const char* kProgram = "quillane-cli";
constexpr std::string_view kArrow = " \u2192 ";

using CliSimulate::Simulated;

using Json = nlohmann::ordered_json;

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

// Why a proposal that may look like its name changes: " [NFC]" for the
// composed form of a decomposed name, " [CP932]" and the like for a name
// decoded from a legacy encoding.
void AppendMark(std::string& out, const Simulated& r) {
  if (r.note == NameNote::Composed) {
    out += " [NFC]";
  } else if (r.note == NameNote::Decoded) {
    out += " [";
    out += LegacyEncoding::Name(r.decodedFrom);
    out += ']';
  }
}

void AppendJsonNote(std::string& out, const Simulated& r) {
  if (r.note == NameNote::Composed) {
    out += ",\"composed\":true";
  } else if (r.note == NameNote::Decoded) {
    out += ",\"decoded_from\":\"";
    out += LegacyEncoding::Name(r.decodedFrom);
    out += '"';
  }
}

const char* UndecodableMessage(const CliOptions::Options& o) {
  return o.fromEncoding == LegacyEncoding::Choice::None
             ? ": not valid UTF-8, left unchanged\n"
             : ": not valid UTF-8 and not decodable, left unchanged\n";
}

RenameSimulation::Options SimulationOptions(const CliOptions::Options& o) {
  RenameSimulation::Options options;
  options.compositionIsChange = !o.ignoreComposition;
  options.fromEncoding = o.fromEncoding;
  return options;
}

struct Counts {
  std::size_t names = 0, proposals = 0, invalid = 0, errors = 0, renamed = 0, skipped = 0;
  std::size_t conflicts = 0;
};

void AppendSummary(std::string& out, const Counts& c, bool apply, bool paths = false) {
  out += "{\"summary\":{\"names\":" + std::to_string(c.names) +
         ",\"proposals\":" + std::to_string(c.proposals) +
         ",\"invalid_utf8\":" + std::to_string(c.invalid) +
         ",\"errors\":" + std::to_string(c.errors);
  if (paths) out += ",\"conflicts\":" + std::to_string(c.conflicts);
  if (apply) {
    out +=
        ",\"renamed\":" + std::to_string(c.renamed) + ",\"skipped\":" + std::to_string(c.skipped);
  }
  out += "}}\n";
}

// After a dry run that would change something, how to make it happen.
void ApplyHint(std::size_t proposals) {
  std::fprintf(stderr, "%s: dry run, nothing renamed; run again with --apply to rename %zu %s\n",
               kProgram, proposals, proposals == 1 ? "entry" : "entries");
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

int ListRules(bool json) {
  CliText::Writer out(1);
  if (json) {
    Json rules = Json::array();
    for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
      rules.push_back({{"row", rule.row},
                       {"id", CliOptions::RuleId(rule)},
                       {"label", L10n::Text(rule.labelKey, "en")},
                       {"default", rule.defaultOn}});
    }
    out.buffer() += rules.dump(2);
    out.buffer() += '\n';
    return 0;
  }
  std::size_t idWidth = 0;
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    idWidth = std::max(idWidth, CliOptions::RuleId(rule).size());
  }
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    char head[16];
    std::snprintf(head, sizeof head, "%2zu  %-3s  ", rule.row, rule.defaultOn ? "on" : "off");
    out.buffer() += head;
    const std::string_view id = CliOptions::RuleId(rule);
    out.buffer() += id;
    out.buffer().append(idWidth - id.size() + 2, ' ');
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
  const auto results = CliSimulate::SimulateAll(names, o.checks, SimulationOptions(o), o.jobs, bar);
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
      AppendJsonNote(line, r);
      if (r.invalid) line += ",\"invalid_utf8\":true";
      line += "}\n";
    } else if (r.note == NameNote::Undecodable) {
      err.buffer() +=
          std::string(kProgram) + ": " + CliText::Display(names[i]) + UndecodableMessage(o);
      err.MaybeFlush();
    } else if (!r.proposal.empty()) {
      CliText::AppendDisplay(line, names[i], !r.invalid);
      line += kArrow;
      CliText::AppendDisplay(line, r.proposal, true);
      AppendMark(line, r);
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

// The undo journal of an --apply run, with every planned rename written down
// (fsync) before the first one. Without a journal the run still goes ahead.
std::unique_ptr<UndoJournal::Writer> BeginJournal(const CliWalk::Scan& scan,
                                                  const std::vector<CliWalk::Item>& items,
                                                  CliText::Writer& err) {
  std::vector<TargetEntry> all;
  for (const CliWalk::Item& item : items) {
    const Simulated& r = scan.Result(item);
    if (r.proposal.empty()) continue;
    all.push_back(TargetEntry{scan.Path(item), std::string(scan.Name(item)), r.proposal, true,
                              scan.Folder(item)});
  }
  if (all.empty()) return nullptr;  // nothing to rename, nothing to take back
  std::string error;
  auto journal = UndoJournal::Writer::Begin(UndoJournal::DefaultFolder(), error);
  if (journal) {
    std::vector<RenameExecution::Step> steps = RenameExecution::Plan(all);
    if (journal->Prepare(steps)) return journal;
    error = "cannot write " + journal->Path();
  }
  err.buffer() += std::string(kProgram) + ": " + error + "; this run cannot be undone\n";
  err.Flush();
  return nullptr;
}

// PATH arguments: the simulation, and with --apply the renaming.
int RunPaths(const CliOptions::Options& o) {
  CliProgress::Bar bar(::isatty(2));
  CliWalk::Scan scan(o.checks, SimulationOptions(o), o.jobs, bar);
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

  // With --apply the run is written ahead to the undo journal, whole, before
  // the first rename.
  std::unique_ptr<UndoJournal::Writer> journal;
  if (o.apply) journal = BeginJournal(scan, items, err);
  // Renaming would skip these; predicted in the order of the run.
  Conflicts::Predictor predictor(FileSys::Real());
  predictor.BeginPass();
  std::vector<Conflict> conflicts;

  // With --apply the entries are renamed in list order, a block at a time, and
  // each block is reported before the next one is touched.
  constexpr std::size_t kBlock = 512;
  std::vector<TargetEntry> targets;
  std::vector<std::size_t> targetIndex;
  std::vector<RenameExecution::EntryOutcome> outcomes(o.apply ? kBlock : 0);
  const RenameExecution::EntryOutcome none;
  // A single recursive walk renames a folder's contents before the folder,
  // so only several PATH arguments can name items inside a renamed folder.
  const bool overlapping = o.paths.size() > 1;
  if (o.apply) DeferStopSignals();
  for (std::size_t begin = 0; begin < items.size() && gStopSignal == 0; begin += kBlock) {
    const std::size_t end = std::min(items.size(), begin + kBlock);
    conflicts.assign(end - begin, Conflict::None);
    for (std::size_t i = begin; i < end; ++i) {
      const Simulated& r = scan.Result(items[i]);
      if (r.proposal.empty()) continue;
      const TargetEntry entry{scan.Path(items[i]), {}, r.proposal, true, scan.Folder(items[i])};
      conflicts[i - begin] = predictor.Next(entry);
    }
    if (o.apply) {
      targets.clear();
      targetIndex.clear();
      std::fill(outcomes.begin(), outcomes.end(), none);
      for (std::size_t i = begin; i < end; ++i) {
        const Simulated& r = scan.Result(items[i]);
        if (r.proposal.empty()) continue;
        targets.push_back(TargetEntry{scan.Path(items[i]), std::string(scan.Name(items[i])),
                                      r.proposal, true, scan.Folder(items[i])});
        targetIndex.push_back(i - begin);
      }
      const auto done = RenameExecution::Run(targets, FileSys::Real(), {}, journal.get());
      for (std::size_t t = 0; t < done.size() && t < targetIndex.size(); ++t) {
        outcomes[targetIndex[t]] = done[t];
        // Overlapping PATH arguments: entries inside a renamed folder follow it.
        if (overlapping && done[t].outcome == RenameExecution::Outcome::Renamed) {
          scan.Moved(scan.Path(items[begin + targetIndex[t]]), targets[t].path);
        }
      }
      bar.Poll("renaming", end, items.size());
    }

    for (std::size_t i = begin; i < end; ++i) {
      const CliWalk::Item& item = items[i];
      const Simulated& r = scan.Result(item);
      const RenameExecution::EntryOutcome& outcome = o.apply ? outcomes[i - begin] : none;
      const bool renamed = outcome.outcome == RenameExecution::Outcome::Renamed;
      const bool skipped = o.apply && !r.proposal.empty() && !renamed;
      const Conflict conflict = conflicts[i - begin];
      ++counts.names;
      if (conflict != Conflict::None) ++counts.conflicts;
      if (r.invalid) ++counts.invalid;
      if (!r.proposal.empty()) ++counts.proposals;
      if (renamed) ++counts.renamed;
      const bool undecodable = r.note == NameNote::Undecodable;
      if (skipped || (o.apply && undecodable)) ++counts.skipped;

      if (o.json) {
        std::string& line = out.buffer();
        const bool pathValid = !r.invalid && Utf8::IsValid(scan.Prefix(item));
        line += "{\"name\":";
        AppendJsonBytes(line, scan.Name(item), !r.invalid);
        line += ",\"proposal\":";
        CliText::AppendJson(line, r.proposal);
        line += ",\"hits\":";
        AppendHits(line, r.hits);
        AppendJsonNote(line, r);
        line += ",\"path\":";
        AppendJsonBytes(line, scan.Path(item), pathValid);
        if (conflict != Conflict::None) {
          line += ",\"conflict\":\"";
          line += Conflicts::Name(conflict);
          line += '"';
        }
        if (o.apply) {
          line += ",\"result\":\"";
          line += undecodable ? "not valid UTF-8" : Reason(outcome);
          line += '"';
        }
        if (r.invalid) line += ",\"invalid_utf8\":true";
        if (!pathValid && !r.invalid) line += ",\"path_escaped\":true";
        line += "}\n";
      } else if (undecodable) {
        std::string& line = err.buffer();
        line += kProgram;
        line += ": ";
        appendPath(line, item);
        line += UndecodableMessage(o);
      } else if (skipped) {
        std::string& line = err.buffer();
        line += kProgram;
        line += ": ";
        appendPath(line, item);
        line += kArrow;
        CliText::AppendDisplay(line, r.proposal, true);
        AppendMark(line, r);
        line += ": skipped (";
        line += Reason(outcome);
        line += ")\n";
      } else if (!r.proposal.empty()) {
        std::string& line = out.buffer();
        appendPath(line, item);
        line += kArrow;
        CliText::AppendDisplay(line, r.proposal, true);
        AppendMark(line, r);
        if (conflict != Conflict::None) {
          line += "  (";
          line += Conflicts::Name(conflict);
          line += ')';
        }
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
  if (journal) journal->Finish();
  if (gStopSignal != 0) {
    err.buffer() += std::string(kProgram) + ": interrupted; the entries after the last one " +
                    "reported were left alone\n";
  }
  err.Flush();
  if (o.json && gStopSignal == 0) AppendSummary(out.buffer(), counts, o.apply, true);
  out.Flush();
  if (gStopSignal != 0) DieOfSignal(gStopSignal);
  if (!o.apply && !o.json && counts.proposals > 0) ApplyHint(counts.proposals);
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
  if (o.listRules) return ListRules(o.json);
  if (o.history) return CliUndo::History(o);
  if (o.undo) return CliUndo::Undo(o);
  return o.names ? RunNames(o) : RunPaths(o);
}
