// The twenty rules in their fixed order. A rule's index here is its row in the
// sidebar, its place in the order of application and its index in the saved
// "Checks".
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace RuleCatalogue {

constexpr std::size_t kRuleCount = 20;

using RuleFunction = std::string (*)(std::string_view);
// The same rule for a name already known to be valid UTF-8 (SR::Detail): false
// when the name stays as it is, else true with the result in `out`.
using RuleTransform = bool (*)(std::string_view name, std::string& out);

struct Rule {
  std::size_t row;
  const char* functionName;  // "SR.Remove_ControlCharacters"
  RuleFunction function;
  const char* labelKey;  // "ck1"
  bool defaultOn;
  RuleTransform transform;  // what `function` does, without validating or copying
};

const std::array<Rule, kRuleCount>& Rules();

using Checks = std::array<bool, kRuleCount>;

// Rows 0 to 15 on, 16 to 19 off.
Checks DefaultChecks();

}  // namespace RuleCatalogue
