/*
 * Re-simulates an ambiguous name, decoded from the encoding picked from the folder's agreed one
 * and the name's candidates.
 */
#include "cli/FolderContext.h"

namespace CliFolderContext {

void Folder::Resimulate(std::string_view name, CliSimulate::Simulated& result,
                        const RuleCatalogue::Checks& checks,
                        const RenameSimulation::Options& options) {
  const LegacyEncoding::Encoding encoding =
      FolderEncoding::ForAmbiguous(result.candidates, agreed_);
  // On None, `result` keeps its first simulation.
  if (encoding == LegacyEncoding::Encoding::None) return;
  // A copy, because `options` is const and shared with the walk's other names.
  RenameSimulation::Options decoding = options;
  decoding.fromEncoding = LegacyEncoding::ChoiceFor(encoding);
  CliSimulate::SimulateOne(name, checks, decoding, result, proposals_);
}

}  // namespace CliFolderContext
