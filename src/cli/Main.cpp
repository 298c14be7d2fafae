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
#include <span>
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
                       {"id", rule.id},
                       {"label", L10n::Text(rule.labelKey, "en")},
                       {"default", rule.defaultOn}});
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
  }
  return 0;
}

// One --names record: its line of output (JSON), or the line of text, or the
// note on standard error.
void ReportName(CliText::Writer& out, CliText::Writer& err, const CliOptions::Options& o,
                std::string_view name, const Simulated& r) {
  std::string& line = out.buffer();
  if (o.json) {
    line += "{\"name\":";
    AppendJsonBytes(line, name, !r.invalid);
    line += ",\"proposal\":";
    CliText::AppendJson(line, r.proposal);
    line += ",\"hits\":";
    AppendHits(line, r.hits);
    AppendJsonNote(line, r);
    if (r.invalid) line += ",\"invalid_utf8\":true";
    line += "}\n";
  } else if (r.note == NameNote::Undecodable) {
    err.buffer() += std::string(kProgram) + ": " + CliText::Display(name) + UndecodableMessage(o);
    err.MaybeFlush();
  } else if (!r.proposal.empty()) {
    CliText::AppendDisplay(line, name, !r.invalid);
    line += kArrow;
    CliText::AppendDisplay(line, r.proposal, true);
    AppendMark(line, r);
    line += '\n';
  }
  out.MaybeFlush();
}

// --names: the proposals for names read from standard input, a block at a
// time, so that memory does not grow with the input.
int RunNames(const CliOptions::Options& o) {
  constexpr std::size_t kRead = 1 << 20;
  const char separator = o.nul ? '\0' : '\n';
  CliProgress::Bar bar(::isatty(2));
  CliText::Writer out(1);
  CliText::Writer err(2, 64 * 1024);
  Counts counts;
  std::string input;  // the unread rest of the last block, then the next one
  std::vector<std::string_view> names;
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
          CliSimulate::SimulateAll(names, o.checks, SimulationOptions(o), o.jobs, bar);
      bar.Clear();
      for (std::size_t i = 0; i < names.size(); ++i) {
        const Simulated& r = results[i];
        ++counts.names;
        if (r.invalid) ++counts.invalid;
        if (!r.proposal.empty()) ++counts.proposals;
        ReportName(out, err, o, names[i], r);
      }
    }
    input.erase(0, pos);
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

// PATH arguments: the entries as the walk hands them on, a folder's block at
// a time; with --apply each block is renamed, then reported, before the next
// one is looked at.
class PathReport final : public CliWalk::Sink {
 public:
  PathReport(const CliOptions::Options& o, CliWalk::Walk& walk)
      : o_(o),
        walk_(walk),
        bar_(::isatty(2)),
        out_(1, kOutCapacity),
        err_(2, kErrCapacity),
        predictor_(FileSys::Real()) {
    predictor_.BeginPass();
  }

  void Entries(std::span<const CliWalk::Entry> entries, const CliWalk::FolderRef& folder) override {
    outcomes_.assign(entries.size(), RenameExecution::EntryOutcome{});
    Predict(entries, folder);
    if (o_.apply) Rename(entries, folder);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ReportEntry(entries[i], outcomes_[i], conflicts_[i]);
    }
    done_ += entries.size();
    bar_.Poll(o_.apply ? "renaming" : "simulating", done_, 0);
  }

  void Report(const CliWalk::Problem& p) override {
    err_.buffer() +=
        std::string(kProgram) + ": " + CliText::Display(p.path) + ": " + p.message + "\n";
    if (p.error) ++counts_.errors;
    FlushIfFull(err_, 0);
  }

  bool Stopped() override { return gStopSignal != 0; }

  int Finish() {
    bar_.Clear();
    if (journal_) journal_->Finish();
    const bool stoppedEarly = gStopSignal != 0;
    if (stoppedEarly) {
      err_.buffer() += std::string(kProgram) + ": interrupted; the entries after the last one " +
                       "reported were left alone\n";
    }
    err_.Flush();
    if (o_.json && !stoppedEarly) AppendSummary(out_.buffer(), counts_, o_.apply, true);
    out_.Flush();
    if (gStopSignal != 0) {
      // The signal came while the report was being written (it stays deferred
      // until then): every entry was handled, and that is said before dying.
      if (!stoppedEarly) {
        err_.buffer() +=
            std::string(kProgram) + ": interrupted; every entry was handled and reported\n";
        err_.Flush();
      }
      DieOfSignal(gStopSignal);
    }
    if (!o_.apply && !o_.json && counts_.proposals > 0) ApplyHint(counts_.proposals);
    if (!out_.ok()) return 1;
    return (counts_.errors > 0 || counts_.skipped > 0) ? 1 : 0;
  }

 private:
  static constexpr std::size_t kOutCapacity = 1 << 20, kErrCapacity = 64 * 1024;

  static std::string PathOf(const CliWalk::Entry& e) {
    std::string path;
    path.reserve(e.prefix.size() + e.name.size());
    path.append(e.prefix).append(e.name);
    return path;
  }

  // Which proposals renaming would skip, predicted in the order of the run
  // against each folder's listing, read once.
  void Predict(std::span<const CliWalk::Entry> entries, const CliWalk::FolderRef& folder) {
    conflicts_.assign(entries.size(), Conflict::None);
    if (!entries.empty()) ForgetFinished(entries.front().prefix, folder.id);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const CliWalk::Entry& e = entries[i];
      if (e.result->proposal.empty()) continue;
      const TargetEntry entry{PathOf(e), {}, e.result->proposal, true, folder.id};
      conflicts_[i] = predictor_.Next(entry);
    }
  }

  // The walk hands on a folder's contents before it goes back up, so a block
  // of a folder that does not lie inside the last one means that folder is
  // done: what was read of it is dropped, and memory stays bounded by depth.
  void ForgetFinished(std::string_view prefix, const FileSys::FolderId& id) {
    while (!inside_.empty() &&
           prefix.compare(0, inside_.back().first.size(), inside_.back().first) != 0) {
      predictor_.Forget(inside_.back().second);
      inside_.pop_back();
    }
    if (inside_.empty() || inside_.back().first != prefix) inside_.emplace_back(prefix, id);
  }

  // The undo journal, begun with the first block that renames anything;
  // every block's renames are written to it (fsync) before they are made.
  // Without a journal the run still goes ahead.
  UndoJournal::Writer* Journal() {
    if (journal_ || journalFailed_) return journal_.get();
    std::string error;
    journal_ = UndoJournal::Writer::Begin(UndoJournal::DefaultFolder(), error);
    if (!journal_) {
      journalFailed_ = true;
      err_.buffer() += std::string(kProgram) + ": " + error + "; this run cannot be undone\n";
      FlushIfFull(err_, 0);
    }
    return journal_.get();
  }

  void Rename(std::span<const CliWalk::Entry> entries, const CliWalk::FolderRef& folder) {
    targets_.clear();
    targetIndex_.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const CliWalk::Entry& e = entries[i];
      if (e.result->proposal.empty()) continue;
      targets_.push_back(
          TargetEntry{PathOf(e), std::string(e.name), e.result->proposal, true, folder.id});
      targetIndex_.push_back(i);
    }
    if (targets_.empty()) return;
    if (folder.folder == nullptr) {
      for (const std::size_t i : targetIndex_) {
        outcomes_[i] = {RenameExecution::Outcome::Refused, folder.error};
      }
      return;
    }
    const auto done = RenameExecution::RunInFolder(targets_, *folder.folder, {}, Journal());
    // Overlapping PATH arguments: those still to come follow a renamed folder.
    const bool overlapping = o_.paths.size() > 1;
    for (std::size_t t = 0; t < done.size() && t < targetIndex_.size(); ++t) {
      const CliWalk::Entry& e = entries[targetIndex_[t]];
      outcomes_[targetIndex_[t]] = done[t];
      if (overlapping && e.isDir && done[t].outcome == RenameExecution::Outcome::Renamed) {
        walk_.Moved(std::string(e.prefix) + std::string(e.name),
                    std::string(e.prefix) + targets_[t].currentName);
      }
    }
  }

  // The line of one entry: to standard output, or to standard error for an
  // entry that is not renamed. Every line of PATH output is made here.
  void ReportEntry(const CliWalk::Entry& e, const RenameExecution::EntryOutcome& outcome,
                   Conflict conflict) {
    const Simulated& r = *e.result;
    const bool renamed = outcome.outcome == RenameExecution::Outcome::Renamed;
    const bool skipped = o_.apply && !r.proposal.empty() && !renamed;
    const bool undecodable = r.note == NameNote::Undecodable;
    ++counts_.names;
    if (conflict != Conflict::None) ++counts_.conflicts;
    if (r.invalid) ++counts_.invalid;
    if (!r.proposal.empty()) ++counts_.proposals;
    if (renamed) ++counts_.renamed;
    if (skipped || (o_.apply && undecodable)) ++counts_.skipped;

    auto appendPath = [this, &e, &r](std::string& line) {
      line += Shown(e, shownPrefix_, [](std::string& out, std::string_view prefix, bool valid) {
        CliText::AppendDisplay(out, prefix, valid);
      });
      CliText::AppendDisplay(line, e.name, !r.invalid);
    };
    if (o_.json) {
      std::string& line = out_.buffer();
      const bool pathValid = !r.invalid && e.prefixValid;
      line += "{\"name\":";
      AppendJsonBytes(line, e.name, !r.invalid);
      line += ",\"proposal\":";
      CliText::AppendJson(line, r.proposal);
      line += ",\"hits\":";
      AppendHits(line, r.hits);
      AppendJsonNote(line, r);
      line += ",\"path\":";
      if (pathValid) {
        // Valid prefix and name: escaped side by side, no joined copy.
        line += '"';
        line += Shown(e, jsonPrefix_, [](std::string& out, std::string_view prefix, bool) {
          CliText::AppendJson(out, prefix);
          out.pop_back();
          out.erase(0, 1);
        });
        const std::size_t open = line.size();
        CliText::AppendJson(line, e.name);
        line.erase(open, 1);
      } else {
        CliText::AppendJson(line, CliText::Display(PathOf(e)));
      }
      if (conflict != Conflict::None) {
        line += ",\"conflict\":\"";
        line += Conflicts::Name(conflict);
        line += '"';
      }
      if (o_.apply) {
        line += ",\"result\":\"";
        line += undecodable ? "not valid UTF-8" : Reason(outcome);
        line += '"';
      }
      if (r.invalid) line += ",\"invalid_utf8\":true";
      if (!pathValid && !r.invalid) line += ",\"path_escaped\":true";
      line += "}\n";
    } else if (undecodable) {
      std::string& line = err_.buffer();
      line += kProgram;
      line += ": ";
      appendPath(line);
      line += UndecodableMessage(o_);
    } else if (skipped) {
      std::string& line = err_.buffer();
      line += kProgram;
      line += ": ";
      appendPath(line);
      line += kArrow;
      CliText::AppendDisplay(line, r.proposal, true);
      AppendMark(line, r);
      line += ": skipped (";
      line += Reason(outcome);
      line += ")\n";
    } else if (!r.proposal.empty()) {
      std::string& line = out_.buffer();
      appendPath(line);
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
    FlushIfFull(out_, kOutCapacity);
    FlushIfFull(err_, kErrCapacity);
  }

  // A folder's prefix as shown, escaped once for all of its entries.
  struct ShownPrefix {
    std::string raw, shown;
    bool valid = false;
  };
  template <typename Escape>
  static const std::string& Shown(const CliWalk::Entry& e, ShownPrefix& cache, Escape escape) {
    if (cache.raw.size() != e.prefix.size() || cache.valid != e.prefixValid ||
        cache.raw != e.prefix) {
      cache.raw.assign(e.prefix);
      cache.valid = e.prefixValid;
      cache.shown.clear();
      escape(cache.shown, e.prefix, e.prefixValid);
    }
    return cache.shown;
  }

  void FlushIfFull(CliText::Writer& w, std::size_t capacity) {
    if (w.buffer().size() < capacity) return;
    bar_.Clear();  // standard output may be the same terminal
    w.Flush();
  }

  const CliOptions::Options& o_;
  CliWalk::Walk& walk_;
  CliProgress::Bar bar_;
  CliText::Writer out_;
  CliText::Writer err_;
  Counts counts_;
  std::size_t done_ = 0;
  ShownPrefix shownPrefix_, jsonPrefix_;
  std::vector<TargetEntry> targets_;
  std::vector<std::size_t> targetIndex_;
  std::vector<RenameExecution::EntryOutcome> outcomes_;
  std::vector<Conflict> conflicts_;
  Conflicts::Predictor predictor_;
  std::vector<std::pair<std::string, FileSys::FolderId>> inside_;  // prefix, folder
  std::unique_ptr<UndoJournal::Writer> journal_;
  bool journalFailed_ = false;
};

int RunPaths(const CliOptions::Options& o) {
  if (o.apply) DeferStopSignals();
  CliWalk::Walk walk(o.checks, SimulationOptions(o), o.jobs, o.apply);
  PathReport report(o, walk);
  walk.Run(o.paths, o.recursive, report);
  return report.Finish();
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
