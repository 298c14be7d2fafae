#include "engine/RenameSimulation.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/FolderEncoding.h"
#include "engine/LegacyEncoding.h"
#include "engine/UnicodeNormalizationInPlace.h"
#include "engine/Utf8.h"

namespace RenameSimulation {
namespace {

// The enabled rules, in catalogue order, looked up once per run.
struct ActiveRules {
  InPlaceForm::Function inPlace[RuleCatalogue::kRuleCount];
  std::size_t row[RuleCatalogue::kRuleCount];
  std::size_t count = 0;

  explicit ActiveRules(const RuleCatalogue::Checks& checks) {
    for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
      if (!checks[rule.row]) continue;
      inPlace[count] = rule.inPlace;
      row[count] = rule.row;
      ++count;
    }
  }
};

// Collapses every run of two or more `c` into one, in place. Same result as
// replacing the pattern "cc+" by "c" on valid UTF-8: `c` is ASCII and never
// part of a longer sequence.
void CollapseRuns(std::string& s, char c) {
  std::size_t w = 0;
  for (std::size_t r = 0; r < s.size(); ++r) {
    if (s[r] == c && w > 0 && s[w - 1] == c && r > 0 && s[r - 1] == c) continue;
    s[w++] = s[r];
  }
  s.resize(w);
}

// Replaces every occurrence of the two bytes `a b` by `a2`, left to right
// without overlap, in place.
void ReplacePair(std::string& s, char a, char b, char replacement) {
  std::size_t w = 0;
  std::size_t r = 0;
  while (r < s.size()) {
    if (s[r] == a && r + 1 < s.size() && s[r + 1] == b) {
      s[w++] = replacement;
      r += 2;
    } else {
      s[w++] = s[r++];
    }
  }
  s.resize(w);
}

// Whether a '-' or '_' may stand next to another: false for most names,
// found eight bytes at a time. Never false where one does.
bool MayHoldSeparatorPair(std::string_view s) {
  const unsigned char* p = Utf8::Bytes(s);
  const std::size_t n = s.size();
  std::size_t i = 0;
  std::uint64_t last = 0;  // the previous word's last byte was flagged (bit 7)
  for (; n - i >= 8; i += 8) {
    const std::uint64_t w = Utf8::Word(p + i);
    const std::uint64_t flags = Utf8::BytesEqual(w, '-') | Utf8::BytesEqual(w, '_');
    if ((flags & (flags << 8)) != 0 || (last & flags) != 0) return true;
    last = flags >> 56;
  }
  bool previous = last != 0;
  for (; i < n; ++i) {
    const bool separator = p[i] == '-' || p[i] == '_';
    if (separator && previous) return true;
    previous = separator;
  }
  return false;
}

void Tidy(std::string& s) {
  // Most names need none of the four steps; one scan finds out which. The
  // steps make no pair of other kinds than they found: collapsing a run
  // leaves its last separator beside what followed it, and "-_" becoming
  // "-" puts a '-' before what followed, so only "--" can be new.
  if (!MayHoldSeparatorPair(s)) return;
  bool dashRuns = false;
  bool underscoreRuns = false;
  bool dashUnderscore = false;
  bool underscoreDash = false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char p = s[i - 1];
    const char c = s[i];
    if (p == '-') {
      dashRuns |= c == '-';
      dashUnderscore |= c == '_';
    } else if (p == '_') {
      underscoreRuns |= c == '_';
      underscoreDash |= c == '-';
    }
  }
  if ((dashRuns || underscoreRuns) && Utf8::IsValid(s)) {
    if (dashRuns) CollapseRuns(s, '-');
    if (underscoreRuns) CollapseRuns(s, '_');
  }
  if (dashUnderscore) ReplacePair(s, '-', '_', '-');
  if (underscoreDash) ReplacePair(s, '_', '-', '-');
}

bool IsProposable(std::string_view result) {
  if (!result.empty() && result.front() == '.') return false;
  // NFKC and similar rules can produce "/" (from U+FF0F); such a text is not a
  // single file name.
  return result.find('/') == std::string_view::npos && result.find('\0') == std::string_view::npos;
}

// Text buffers reused from name to name, so that the rules of a run allocate
// nothing once the buffers have grown to the longest name. One per thread:
// the simulation may run on several threads at once.
struct Workspace {
  std::string decoded;
  std::string base;
  std::string buffers[2];
};

Workspace& ThreadWorkspace() {
  thread_local Workspace workspace;
  return workspace;
}

// How one name is decoded or repaired before the rules.
struct Decoding {
  LegacyEncoding::Choice from = LegacyEncoding::Choice::None;
  bool repair = false;
  LegacyEncoding::Repair repairAs = LegacyEncoding::Repair::None;  // None: the model's pick
  // What the name's folder reads its names in: an ambiguous name with Auto
  // is decoded from it when it is among the candidates.
  LegacyEncoding::Encoding folder = LegacyEncoding::Encoding::None;
  // `from` is the user's choice for this one name: it applies even when the
  // name is valid UTF-8 (legacy bytes that happen to form UTF-8). The run's
  // --from-encoding never does.
  bool chosenForName = false;
};

// The run's setting, overridden by the entry's own choice.
Decoding DecodingOf(const Options& options, const TargetEntry& entry) {
  Decoding d{options.fromEncoding, options.repair, LegacyEncoding::Repair::None,
             entry.folderEncoding};
  if (entry.decodeAs == LegacyEncoding::Choice::None) {
    d.from = LegacyEncoding::Choice::None;
    d.repair = false;
  } else if (entry.decodeAs != LegacyEncoding::Choice::Auto) {
    d.from = entry.decodeAs;
    d.chosenForName = true;
  } else if (entry.repairAs != LegacyEncoding::Repair::None) {
    d.repair = true;
    d.repairAs = entry.repairAs;
  }
  return d;
}

struct Outcome {
  Hits& hits;
  std::string& proposal;
  NameNote& note;
  LegacyEncoding::Encoding& decodedFrom;
  LegacyEncoding::Repair& repairedFrom;
  LegacyEncoding::Candidates& candidates;
};

// The simulation of one name. ORs the rules that changed it into `hits`,
// writes the proposal (or "") and the note, and returns whether the name
// enables the Rename button. `compositionIsChange` is asked only for a name
// whose composed form differs and that no rule changes.
//
// The name is checked for UTF-8 once; the rules then run in their in-place
// forms, each reading the last result and writing the other buffer, and a
// rule counts as a hit only when its result differs from its input.
template <typename CompositionIsChange>
bool Simulate(std::string_view currentName, const ActiveRules& rules, const Decoding& decoding,
              CompositionIsChange&& compositionIsChange, Outcome out, Workspace& ws) {
  out.proposal.clear();
  out.note = NameNote::None;
  out.decodedFrom = LegacyEncoding::Encoding::None;
  out.repairedFrom = LegacyEncoding::Repair::None;
  out.candidates = 0;
  std::string_view source = currentName;
  if (!Utf8::IsValid(currentName)) {
    out.decodedFrom =
        LegacyEncoding::DecodeAs(currentName, decoding.from, ws.decoded, &out.candidates);
    if (out.decodedFrom == LegacyEncoding::Encoding::None &&
        decoding.from == LegacyEncoding::Choice::Auto) {
      const LegacyEncoding::Encoding folder =
          FolderEncoding::ForAmbiguous(out.candidates, decoding.folder);
      if (folder != LegacyEncoding::Encoding::None &&
          LegacyEncoding::Decode(currentName, folder, ws.decoded)) {
        out.decodedFrom = folder;
        out.candidates = 0;
      }
    }
    if (out.decodedFrom == LegacyEncoding::Encoding::None) {
      out.note = out.candidates != 0 ? NameNote::Ambiguous : NameNote::Undecodable;
      return false;
    }
  } else if (decoding.chosenForName) {
    // Legacy bytes that happen to form UTF-8 (CP866's список reads ᯨ᮪),
    // decoded as the user chose for this name.
    out.decodedFrom = LegacyEncoding::DecodeAs(currentName, decoding.from, ws.decoded);
  } else {
    if (decoding.repair) {
      if (decoding.repairAs == LegacyEncoding::Repair::None) {
        out.repairedFrom = LegacyEncoding::RepairMojibake(currentName, ws.decoded);
      } else if (LegacyEncoding::RepairWith(currentName, decoding.repairAs, ws.decoded)) {
        out.repairedFrom = decoding.repairAs;
      }
    }
    if (out.repairedFrom != LegacyEncoding::Repair::None) {
      out.note = NameNote::Repaired;
      source = ws.decoded;
    } else if (decoding.from == LegacyEncoding::Choice::Auto &&
               decoding.repairAs == LegacyEncoding::Repair::None) {
      out.decodedFrom = LegacyEncoding::DecodeMisreadUtf8(currentName, ws.decoded);
    }
  }
  if (out.decodedFrom != LegacyEncoding::Encoding::None) {
    out.note = NameNote::Decoded;
    source = ws.decoded;
  }
  std::string_view base = source;
  if (UnicodeNormalization::InPlace::NFC_Safety(source, ws.base)) base = ws.base;
  std::string_view result = base;
  bool changed = false;
  int spare = 0;  // the buffer that does not hold `result`
  for (std::size_t i = 0; i < rules.count; ++i) {
    std::string& next = ws.buffers[spare];
    if (!rules.inPlace[i](result, next) || next == result) continue;
    out.hits[rules.row[i]] = true;
    result = next;
    spare ^= 1;
    changed = true;
  }
  if (!changed || result == base) {
    // No rule changed it; decoding, or composition where it counts, still does.
    const bool decoded = out.note == NameNote::Decoded || out.note == NameNote::Repaired;
    if (!decoded &&
        (base.data() == currentName.data() || base == currentName || !compositionIsChange())) {
      return false;
    }
    if (!IsProposable(base)) return false;
    if (!decoded) out.note = NameNote::Composed;
    out.proposal.assign(base);
    return !out.proposal.empty();
  }
  if (!IsProposable(result)) return false;
  out.proposal.assign(result);
  Tidy(out.proposal);
  return true;
}

}  // namespace

std::string TidySeparators(std::string name) {
  Tidy(name);
  return name;
}

NameResult SimulateName(std::string_view currentName, const RuleCatalogue::Checks& checks,
                        const Options& options) {
  const ActiveRules rules(checks);
  NameResult out;
  out.enablesRun = Simulate(
      currentName, rules, Decoding{options.fromEncoding, options.repair},
      [&] { return options.compositionIsChange; },
      Outcome{out.hits, out.proposal, out.note, out.decodedFrom, out.repairedFrom, out.candidates},
      ThreadWorkspace());
  return out;
}

namespace {

Result RunPart(std::span<TargetEntry> entries, const ActiveRules& rules, const Options& options,
               std::mutex* askLock) {
  Workspace& ws = ThreadWorkspace();
  Result out;
  for (TargetEntry& entry : entries) {
    entry.proposedName.clear();
    entry.note = NameNote::None;
    entry.decodedFrom = LegacyEncoding::Encoding::None;
    entry.repairedFrom = LegacyEncoding::Repair::None;
    entry.candidates = 0;
    if (!entry.enabled) continue;
    auto compositionIsChange = [&] {
      if (!options.compositionIsChangeAt) return options.compositionIsChange;
      // The caller's function is asked from one thread at a time.
      std::unique_lock<std::mutex> lock;
      if (askLock != nullptr) lock = std::unique_lock<std::mutex>(*askLock);
      return options.compositionIsChangeAt(entry.path);
    };
    if (Simulate(entry.currentName, rules, DecodingOf(options, entry), compositionIsChange,
                 Outcome{out.hits, entry.proposedName, entry.note, entry.decodedFrom,
                         entry.repairedFrom, entry.candidates},
                 ws)) {
      out.renameEnabled = true;
    }
  }
  return out;
}

}  // namespace

Result Run(std::span<TargetEntry> entries, const RuleCatalogue::Checks& checks,
           const Options& options) {
  const ActiveRules rules(checks);
  // Every name is simulated on its own, so a long list is cut in two and the
  // second half runs on another processor: a rule toggled over 100,000 names
  // is that much closer to instant.
  constexpr std::size_t kSplitFrom = 20000;
  if (entries.size() < kSplitFrom || std::thread::hardware_concurrency() < 2) {
    return RunPart(entries, rules, options, nullptr);
  }
  const std::size_t half = entries.size() / 2;
  std::mutex askLock;
  Result second;
  std::exception_ptr failed;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        second = RunPart(entries.subspan(half), rules, options, &askLock);
      } catch (...) {
        failed = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return RunPart(entries, rules, options, nullptr);  // no thread to be had
  }
  Result out;
  {
    struct Join {
      std::thread& thread;
      ~Join() { thread.join(); }
    } join{helper};
    out = RunPart(entries.first(half), rules, options, &askLock);
  }
  if (failed) std::rethrow_exception(failed);
  for (std::size_t i = 0; i < out.hits.size(); ++i) out.hits[i] = out.hits[i] || second.hits[i];
  out.renameEnabled = out.renameEnabled || second.renameEnabled;
  return out;
}

}  // namespace RenameSimulation
