// The app's rename simulation for single names, and for many names at once on
// several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/RenameSimulation.h"
#include "engine/RuleCatalogue.h"

namespace CliProgress {
class Bar;
}

namespace CliSimulate {

// The bytes of the proposals of a group of names (a batch of the walk, a
// share of --names), in blocks that never move, so that results can hold
// views of them: one allocation per block instead of one per proposal.
// Cleared for the next group, its blocks are used again.
class ProposalStore {
 public:
  std::string_view Add(std::string_view text);
  void Clear();

 private:
  static constexpr std::size_t kBlock = 8 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;  // kBlock bytes each
  std::size_t block_ = 0;                        // the block being filled
  std::size_t used_ = 0;                         // of blocks_[block_]
  std::vector<std::unique_ptr<char[]>> large_;   // texts longer than a block, one each
};

// Every rule has its bit in Simulated::hits.
static_assert(RuleCatalogue::kRuleCount <= 32, "hits are packed into 32 bits");

struct Simulated {
  std::string_view proposal;       // "" = none; its bytes live in a ProposalStore
  std::uint32_t hits = 0;          // bit k: catalogue row k changed the name
  bool invalid = false;            // not valid UTF-8 (shown escaped)
  NameNote note = NameNote::None;  // Undecodable: reported, never renamed
  LegacyEncoding::Encoding decodedFrom = LegacyEncoding::Encoding::None;
  LegacyEncoding::Repair repairedFrom = LegacyEncoding::Repair::None;
  LegacyEncoding::Candidates candidates = 0;  // of an Ambiguous name
};

void SimulateOne(std::string_view name, const RuleCatalogue::Checks& checks,
                 const RenameSimulation::Options& options, Simulated& out, ProposalStore& store);

// Number of threads for `jobs` (0 = one per processor, at most 8).
unsigned Threads(unsigned jobs);

// Every name, shared out between threads in small chunks; the results land at
// the names' own indexes, so the output does not depend on the threads. Their
// proposals live in `stores` until it is cleared or gone.
std::vector<Simulated> SimulateAll(const std::vector<std::string_view>& names,
                                   const RuleCatalogue::Checks& checks,
                                   const RenameSimulation::Options& options, unsigned jobs,
                                   CliProgress::Bar& bar, std::vector<ProposalStore>& stores);

}  // namespace CliSimulate
