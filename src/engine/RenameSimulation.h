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

// The simulation for one current name.
NameResult SimulateName(std::string_view currentName, const RuleCatalogue::Checks& checks);

struct Result {
  Hits hits{};
  bool renameEnabled = false;
};

// Clears and recomputes every entry's proposed name; returns the hit flags
// and whether the Rename button is enabled.
Result Run(std::span<TargetEntry> entries, const RuleCatalogue::Checks& checks);

}  // namespace RenameSimulation
