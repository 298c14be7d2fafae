// The simulation of one name under a rule selection taken from the first
// three bytes. Properties: nothing throws; a proposal is valid UTF-8, never
// holds "/" or NUL, never starts with "." and differs from the name; a name
// that is not valid UTF-8 gets no proposal and hits nothing.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "FuzzCheck.h"
#include "engine/RenameSimulation.h"
#include "engine/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint32_t bits = data[0] | (data[1] << 8) | (data[2] << 16);
  RuleCatalogue::Checks checks{};
  for (std::size_t k = 0; k < checks.size(); ++k) checks[k] = (bits >> k) & 1;
  const std::string_view name(reinterpret_cast<const char*>(data + 3), size - 3);

  RenameSimulation::NameResult result;
  try {
    result = RenameSimulation::SimulateName(name, checks);
  } catch (const std::exception& e) {
    fuzz::Fail("SimulateName threw", e.what());
  }
  if (!Utf8::IsValid(name)) {
    fuzz::Check(result.proposal.empty(), "a name that is not UTF-8 got a proposal");
    for (bool hit : result.hits) fuzz::Check(!hit, "a name that is not UTF-8 hit a rule");
    return 0;
  }
  for (std::size_t k = 0; k < checks.size(); ++k) {
    fuzz::Check(checks[k] || !result.hits[k], "a rule that is off hit");
  }
  if (result.proposal.empty()) return 0;
  fuzz::Check(Utf8::IsValid(result.proposal), "proposal is not valid UTF-8", result.proposal);
  fuzz::Check(!fuzz::HoldsSlashOrNul(result.proposal), "proposal holds \"/\" or NUL");
  fuzz::Check(result.proposal[0] != '.', "proposal starts with \".\"", result.proposal);
  fuzz::Check(result.proposal != name, "proposal equals the name", result.proposal);
  return 0;
}
