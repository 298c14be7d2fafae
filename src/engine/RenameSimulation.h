// Works out every entry's proposed name from the enabled rules.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/RuleCatalogue.h"
#include "engine/TargetEntry.h"

namespace RenameSimulation {

using Hits = std::array<bool, RuleCatalogue::kRuleCount>;

struct NameResult {
  std::string proposal;     // "" = no proposal
  bool enablesRun = false;  // the rules changed the name into one not starting with "."
  Hits hits{};              // rules that changed this name
};

// The simulation for one current name. A name that is not valid UTF-8 gets
// no proposal and hits nothing; a result holding "/" or NUL is never proposed
// (its hits still count), like one starting with ".".
NameResult SimulateName(std::string_view currentName, const RuleCatalogue::Checks& checks);

// The separator tidying applied to a changed name, in this order: runs of "-"
// to one "-", runs of "_" to one "_", then "-_" to "-", then "_-" to "-" (each
// a single left-to-right pass). Text that is not valid UTF-8 only gets the
// last two steps, as the pattern routine leaves such text alone.
std::string TidySeparators(std::string name);

struct Result {
  Hits hits{};
  bool renameEnabled = false;
};

// Clears and recomputes every entry's proposed name; returns the hit flags
// and whether the Rename button is enabled.
Result Run(std::span<TargetEntry> entries, const RuleCatalogue::Checks& checks);

}  // namespace RenameSimulation
