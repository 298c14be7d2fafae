// Placeholder: replaced by the real simulation.
#include "engine/RenameSimulation.h"

namespace RenameSimulation {
NameResult SimulateName(std::string_view, const RuleCatalogue::Checks&) { return {}; }
Result Run(std::span<TargetEntry> entries, const RuleCatalogue::Checks&) {
  for (auto& e : entries) e.proposedName.clear();
  return {};
}
}  // namespace RenameSimulation
