/*
 * Turns simulation results into output lines. MakePathWriter picks the text or JSON writer.
 * PathWriter::Entry counts each entry into Counts, works out whether it was skipped or
 * undecodable, and hands a Line to the writer's Write. AppendName writes --names records the same
 * way but counts nothing. Text sends proposals to standard output and skips or undecodable names
 * to standard error, while JSON puts every entry on standard output. Each writer keeps a
 * ShownPrefix so that a folder's escaped prefix is built once for all its entries, and
 * AppendSummary closes the JSON stream.
 */
#include "cli/Report.h"

#include <cstdint>
#include <cstdio>

#include "engine/Conflicts.h"
#include "engine/FileSystem.h"
#include "engine/LegacyEncoding.h"
#include "engine/RuleCatalogue.h"

namespace CliReport {
namespace {

using CliSimulate::Simulated;

constexpr std::string_view kArrow = " \u2192 ";

// Lists the set bits of hits as rule numbers: hits 0b101 gives [0,2], and 0 gives [].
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
// decoded from a legacy encoding, " [repaired CP932→CP437]" and the like for
// mojibake repaired.
void AppendMark(std::string& out, const Simulated& r) {
  if (r.note == NameNote::Composed) {
    out += " [NFC]";
  } else if (r.note == NameNote::Decoded) {
    out += " [";
    out += LegacyEncoding::Name(r.decodedFrom);
    out += ']';
  } else if (r.note == NameNote::Repaired) {
    out += " [repaired ";
    out += LegacyEncoding::RepairMark(r.repairedFrom);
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
  } else if (r.note == NameNote::Repaired) {
    out += ",\"repaired_from\":\"";
    out += LegacyEncoding::RepairName(r.repairedFrom);
    out += '"';
  } else if (r.note == NameNote::Ambiguous) {
    out += ",\"ambiguous\":[";
    const char* separator = "";
    // Bit e of candidates stands for encoding e; each set bit becomes one quoted name, separated
    // by commas.
    for (int e = 0; e < 8; ++e) {
      if (!(r.candidates & (1u << e))) continue;
      out += separator;
      out += '"';
      out += LegacyEncoding::Name(static_cast<LegacyEncoding::Encoding>(e));
      out += '"';
      separator = ",";
    }
    out += ']';
  }
}

// What follows the name of one that is not renamed because it is not UTF-8.
std::string UndecodableMessage(const CliOptions::Options& o, const Simulated& r) {
  if (r.note == NameNote::Ambiguous) {
    return ": ambiguous: " + LegacyEncoding::CandidateList(r.candidates) +
           "; choose with --from-encoding\n";
  }
  // With decoding turned off, the message does not claim that decoding was tried.
  return o.fromEncoding == LegacyEncoding::Choice::None
             ? ": not valid UTF-8, left unchanged\n"
             : ": not valid UTF-8 and not decodable, left unchanged\n";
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
      // For a refusal, the file system error itself is the reason shown.
      return FileSys::Describe(outcome.error);
  }
  return "refused";
}

// A predicted skip in the text output, in the words --apply uses for the
// same condition; JSON keeps the ids of Conflicts::Name.
const char* ConflictWords(Conflict conflict) {
  return conflict == Conflict::TooLong ? "name too long" : Conflicts::Name(conflict);
}

std::string PathOf(const CliWalk::Entry& e) {
  std::string path;
  // Joins prefix and name in one allocation; used only when the path must be shown in escaped
  // form.
  path.reserve(e.prefix.size() + e.name.size());
  path.append(e.prefix).append(e.name);
  return path;
}

class TextPathWriter final : public PathWriter {
 public:
  using PathWriter::PathWriter;

 private:
  void Write(const Line& l) override {
    const Simulated& r = *l.e.result;
    // Undecodable and skipped entries go to standard error, prefixed with the program name. Only
    // proposals go to standard output, and an entry with no proposal writes nothing.
    if (l.undecodable) {
      std::string& line = err_.buffer();
      line += kProgram;
      line += ": ";
      AppendPath(line, l.e);
      line += UndecodableMessage(o_, r);
    } else if (l.skipped) {
      std::string& line = err_.buffer();
      line += kProgram;
      line += ": ";
      AppendPath(line, l.e);
      line += kArrow;
      CliText::AppendDisplay(line, r.proposal, true);
      AppendMark(line, r);
      line += ": skipped (";
      line += Reason(l.outcome);
      line += ")\n";
    } else if (!r.proposal.empty()) {
      std::string& line = out_.buffer();
      AppendPath(line, l.e);
      line += kArrow;
      CliText::AppendDisplay(line, r.proposal, true);
      AppendMark(line, r);
      // A predicted conflict is shown after the mark, in the words --apply would use, and the
      // entry still goes to standard output.
      if (l.conflict != Conflict::None) {
        line += "  (";
        line += ConflictWords(l.conflict);
        line += ')';
      }
      line += '\n';
    }
  }

  void AppendPath(std::string& line, const CliWalk::Entry& e) {
    // The prefix is escaped by its own validity and the name by its own, since a folder of valid
    // UTF-8 may hold an invalid name.
    line += Shown(e, prefix_, [](std::string& out, std::string_view prefix, bool valid) {
      CliText::AppendDisplay(out, prefix, valid);
    });
    CliText::AppendDisplay(line, e.name, !e.result->invalid);
  }

  ShownPrefix prefix_;
};

class JsonPathWriter final : public PathWriter {
 public:
  using PathWriter::PathWriter;

 private:
  void Write(const Line& l) override {
    const CliWalk::Entry& e = l.e;
    const Simulated& r = *e.result;
    std::string& line = out_.buffer();
    // The path is written raw only when both prefix and name are valid UTF-8. Otherwise the joined
    // path goes in escaped display form, and path_escaped says so unless the name itself is
    // flagged invalid.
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
      line += Shown(e, prefix_, [](std::string& out, std::string_view prefix, bool) {
        CliText::AppendJson(out, prefix);
        // AppendJson wraps its output in quotes; both are dropped so that the cached prefix is the
        // bare escaped text, placed after the opening quote written above.
        out.pop_back();
        out.erase(0, 1);
      });
      const std::size_t open = line.size();
      CliText::AppendJson(line, e.name);
      // Only the name's opening quote is removed; its closing quote closes the whole path string.
      line.erase(open, 1);
    } else {
      CliText::AppendJson(line, CliText::Display(PathOf(e)));
    }
    if (l.conflict != Conflict::None) {
      line += ",\"conflict\":\"";
      line += Conflicts::Name(l.conflict);
      line += '"';
    }
    if (o_.apply) {
      line += ",\"result\":\"";
      // An undecodable entry is reported as such, whatever its outcome.
      line += l.undecodable ? "not valid UTF-8" : Reason(l.outcome);
      line += '"';
    }
    if (r.invalid) line += ",\"invalid_utf8\":true";
    // An invalid name already carries invalid_utf8, so path_escaped marks only a path escaped
    // because of its prefix.
    if (!pathValid && !r.invalid) line += ",\"path_escaped\":true";
    line += "}\n";
  }

  ShownPrefix prefix_;
};

}  // namespace

// The conflicts count appears only for PATH arguments, and renamed and skipped only under --apply.
// With 3 names, 1 proposal and no errors, a dry --names run gives
// {"summary":{"names":3,"proposals":1,"invalid_utf8":0,"errors":0}}.
void AppendSummary(std::string& out, const Counts& c, bool apply, bool paths, bool interrupted) {
  out += "{\"summary\":{\"names\":" + std::to_string(c.names) +
         ",\"proposals\":" + std::to_string(c.proposals) +
         ",\"invalid_utf8\":" + std::to_string(c.invalid) +
         ",\"errors\":" + std::to_string(c.errors);
  if (paths) out += ",\"conflicts\":" + std::to_string(c.conflicts);
  if (apply) {
    out +=
        ",\"renamed\":" + std::to_string(c.renamed) + ",\"skipped\":" + std::to_string(c.skipped);
  }
  if (interrupted) out += ",\"interrupted\":true";
  out += "}}\n";
}

void ApplyHint(std::size_t renamable) {
  std::fprintf(stderr, "%s: dry run, nothing renamed; run again with --apply to rename %zu %s\n",
               kProgram, renamable, renamable == 1 ? "item" : "items");
}

void AppendName(CliText::Writer& out, CliText::Writer& err, const CliOptions::Options& o,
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
  } else if (r.note == NameNote::Undecodable || r.note == NameNote::Ambiguous) {
    err.buffer() +=
        std::string(kProgram) + ": " + CliText::Display(name) + UndecodableMessage(o, r);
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

void PathWriter::Entry(const CliWalk::Entry& e, const RenameExecution::EntryOutcome& outcome,
                       Conflict conflict) {
  const Simulated& r = *e.result;
  const bool renamed = outcome.outcome == RenameExecution::Outcome::Renamed;
  // Skipped means --apply was given and there was a proposal, yet the rename did not happen, for
  // whatever reason the outcome holds.
  const bool skipped = o_.apply && !r.proposal.empty() && !renamed;
  const bool undecodable = r.note == NameNote::Undecodable || r.note == NameNote::Ambiguous;
  ++counts_.names;
  if (conflict != Conflict::None) ++counts_.conflicts;
  if (r.invalid) ++counts_.invalid;
  if (!r.proposal.empty()) ++counts_.proposals;
  // Renamable counts proposals without a predicted conflict, which is the number ApplyHint reports
  // after a dry run.
  if (!r.proposal.empty() && conflict == Conflict::None) ++counts_.renamable;
  if (renamed) ++counts_.renamed;
  // Under --apply, an undecodable name counts as skipped even though it has no proposal.
  if (skipped || (o_.apply && undecodable)) ++counts_.skipped;
  Write(Line{e, outcome, conflict, skipped, undecodable});
}

void PathWriter::Problem(const CliWalk::Problem& p) {
  err_.buffer() +=
      std::string(kProgram) + ": " + CliText::Display(p.path) + ": " + p.message + "\n";
  // Every problem is printed, but only those flagged as errors are counted.
  if (p.error) ++counts_.errors;
}

template <typename Escape>
const std::string& PathWriter::Shown(const CliWalk::Entry& e, ShownPrefix& cache, Escape escape) {
  // The size is compared before the bytes so that most changes of folder are caught cheaply. The
  // prefix is re-escaped only when its raw bytes or its validity change, so consecutive entries of
  // one folder reuse it.
  if (cache.raw.size() != e.prefix.size() || cache.valid != e.prefixValid ||
      cache.raw != e.prefix) {
    cache.raw.assign(e.prefix);
    cache.valid = e.prefixValid;
    cache.shown.clear();
    escape(cache.shown, e.prefix, e.prefixValid);
  }
  return cache.shown;
}

std::unique_ptr<PathWriter> MakePathWriter(const CliOptions::Options& o, CliText::Writer& out,
                                           CliText::Writer& err) {
  if (o.json) return std::make_unique<JsonPathWriter>(o, out, err);
  return std::make_unique<TextPathWriter>(o, out, err);
}

}  // namespace CliReport
