// The walk's folder context: a name that alone reads about as well in
// several encodings is read in the one its folder's other names agree on.
#pragma once

#include <cstdint>
#include <string_view>

#include "cli/Simulate.h"
#include "engine/FolderEncoding.h"
#include "engine/RenameSimulation.h"
#include "engine/RuleCatalogue.h"

namespace CliFolderContext {

// One folder's context, worked out when the first of its names is found
// ambiguous: a folder without such names pays nothing.
class Folder {
 public:
  // Simulates the ambiguous `name` again, into `result`, decoded from the
  // encoding the folder's names agree on, when they agree on one of its
  // candidates. `forEach(f)` calls f(const Simulated&) with every name's
  // result of the folder, each simulated by then. `options` are the walk's,
  // with the folder's composition.
  template <typename ForEach>
  void Settle(std::string_view name, CliSimulate::Simulated& result, ForEach&& forEach,
              const RuleCatalogue::Checks& checks, const RenameSimulation::Options& options) {
    if (!known_) {
      FolderEncoding::Vote vote;
      forEach([&](const CliSimulate::Simulated& r) {
        if (r.note == NameNote::Decoded) vote.Add(r.decodedFrom);
      });
      agreed_ = vote.Agreed();
      known_ = true;
    }
    Resimulate(name, result, checks, options);
  }

 private:
  void Resimulate(std::string_view name, CliSimulate::Simulated& result,
                  const RuleCatalogue::Checks& checks, const RenameSimulation::Options& options);

  bool known_ = false;
  LegacyEncoding::Encoding agreed_ = LegacyEncoding::Encoding::None;
  CliSimulate::ProposalStore proposals_;  // of the names settled here
};

}  // namespace CliFolderContext
