// Works out every entry's proposed name from the enabled rules.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/RuleCatalogue.h"
#include "engine/TargetEntry.h"

namespace RenameSimulation {

using Hits = std::array<bool, RuleCatalogue::kRuleCount>;

// What counts as a change besides the rules.
struct Options {
  // Whether a name stored decomposed counts as changed by its composition
  // alone: true where the volume keeps the two forms apart (Linux file
  // systems), false where they are one name (APFS, HFS+, casefolded folders).
  bool compositionIsChange = false;
  // Run only: when set, asked instead of `compositionIsChange` with the
  // entry's path, and only for names whose composition differs.
  std::function<bool(const std::string& path)> compositionIsChangeAt;
  // Names that are not UTF-8: decoded from this, then through the rules.
  LegacyEncoding::Choice fromEncoding = LegacyEncoding::Choice::None;
  // UTF-8 names that are mojibake of a legacy name: repaired, then the rules.
  bool repair = false;
};

struct NameResult {
  std::string proposal;     // "" = no proposal
  bool enablesRun = false;  // the name changes into one not starting with "."
  Hits hits{};              // rules that changed this name
  NameNote note = NameNote::None;
  LegacyEncoding::Encoding decodedFrom = LegacyEncoding::Encoding::None;
  LegacyEncoding::Repair repairedFrom = LegacyEncoding::Repair::None;
  LegacyEncoding::Candidates candidates = 0;  // of an Ambiguous name
};

// The simulation for one current name. A name that is not valid UTF-8 is
// first decoded as `options.fromEncoding` says; one that does not decode, or
// reads about as well in several encodings (Ambiguous), gets no proposal and
// hits nothing. A valid name that is mojibake is repaired first when
// `options.repair` is set. A name whose only change is its composition,
// or its decoding, is proposed as it is, untidied. A result holding "/" or
// NUL is never proposed (its hits still count), like one starting with ".".
// Neither composition nor decoding is a rule: they set no hit flag.
NameResult SimulateName(std::string_view currentName, const RuleCatalogue::Checks& checks,
                        const Options& options = {});

// The separator tidying applied to a changed name, in this order: runs of "-"
// to one "-", runs of "_" to one "_", then "-_" to "-", then "_-" to "-" (each
// a single left-to-right pass). Text that is not valid UTF-8 only gets the
// last two steps, as the pattern routine leaves such text alone.
std::string TidySeparators(std::string name);

struct Result {
  Hits hits{};
  bool renameEnabled = false;
};

// Clears and recomputes every entry's proposed name and note; returns the hit
// flags and whether the Rename button is enabled. An entry's own decoding
// choice (decodeAs, repairAs) comes before `options`, and its folder's
// encoding settles an ambiguous name when decoding is Auto.
Result Run(std::span<TargetEntry> entries, const RuleCatalogue::Checks& checks,
           const Options& options = {});

}  // namespace RenameSimulation
