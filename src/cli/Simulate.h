// The app's rename simulation for single names, and for many names at once on
// several threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/RenameSimulation.h"
#include "engine/RuleCatalogue.h"

namespace CliProgress {
class Bar;
}

namespace CliSimulate {

struct Simulated {
  std::string proposal;            // "" = none
  std::uint32_t hits = 0;          // bit k: catalogue row k changed the name
  bool invalid = false;            // not valid UTF-8 (shown escaped)
  NameNote note = NameNote::None;  // Undecodable: reported, never renamed
  LegacyEncoding::Encoding decodedFrom = LegacyEncoding::Encoding::None;
};

void SimulateOne(std::string_view name, const RuleCatalogue::Checks& checks,
                 const RenameSimulation::Options& options, Simulated& out);

// Number of threads for `jobs` (0 = one per processor, at most 8).
unsigned Threads(unsigned jobs);

// Every name, shared out between threads in small chunks; the results land at
// the names' own indexes, so the output does not depend on the threads.
std::vector<Simulated> SimulateAll(const std::vector<std::string_view>& names,
                                   const RuleCatalogue::Checks& checks,
                                   const RenameSimulation::Options& options, unsigned jobs,
                                   CliProgress::Bar& bar);

}  // namespace CliSimulate
