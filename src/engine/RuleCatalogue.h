// The twenty rules in their fixed order. A rule's index here is its row in the
// sidebar, its place in the order of application and its index in the saved
// "Checks".
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/InPlaceForm.h"

// The catalogue, one line per rule in row order:
//   RULE(row, id, label key, on by default)
// The id names the rule's functions: its file (src/engine/rules) defines the
// in-place form rules::InPlace::<id> and the pre-check rules::MayChange::<id> (a
// rule without a quick test answers true), and rules::<id> is made from the two
// (rules/Rules.h). The label key is the rule's name in the text tables (src/l10n);
// its description there has the label key with ".description" added.
// Adding a rule means its file and one line here (with its texts).
#define QUILLANE_RULE_CATALOGUE(RULE)                           \
  RULE(0, Remove_ControlCharacters, "ck1", true)                \
  RULE(1, Remove_Spaces, "ck2", true)                           \
  RULE(2, Remove_NoncomposableCombiningCharacters, "ck3", true) \
  RULE(3, Remove_ZeroWidthCharacters, "ck4", true)              \
  RULE(4, Remove_EmojiModifiers, "ck5", true)                   \
  RULE(5, Remove_RegionalIndicatorSymbols, "ck6", true)         \
  RULE(6, Resolve_Undesirable_CJK_Characters, "ck13", true)     \
  RULE(7, Convert_CompatibilityIdeographs, "ck11", true)        \
  RULE(8, Replace_ShiftJIS_ExternalCharacters, "ck7", true)     \
  RULE(9, Replace_WindowsInvalidCharacters, "ck8", true)        \
  RULE(10, Replace_PUA, "ck9", true)                            \
  RULE(11, Replace_NumberSymbols, "ck14", true)                 \
  RULE(12, Replace_Other, "ck16", true)                         \
  RULE(13, Convert_ExtensionsLowerCase, "ck12", true)           \
  RULE(14, Replace_SpacesWithUnderscores, "ck19", true)         \
  RULE(15, Remove_Spaces_Hyphens, "ck20", true)                 \
  RULE(16, Convert_NFKC, "ck10", false)                         \
  RULE(17, Replace_OutsideBMP, "ck15", false)                   \
  RULE(18, Replace_NonShiftJIS, "ck17", false)                  \
  RULE(19, Replace_NonASCII, "ck18", false)

namespace RuleCatalogue {

#define QUILLANE_RULE_COUNT_ONE(...) +1
constexpr std::size_t kRuleCount = 0 QUILLANE_RULE_CATALOGUE(QUILLANE_RULE_COUNT_ONE);
#undef QUILLANE_RULE_COUNT_ONE

using RuleFunction = InPlaceForm::PublicFunction*;

// One rule, all that is known of it.
struct Rule {
  std::size_t row;
  const char* functionName;    // "SR.Remove_ControlCharacters"
  const char* id;              // "Remove_ControlCharacters", as the CLI names it
  const char* labelKey;        // "ck1"
  const char* descriptionKey;  // "ck1.description": the label key's, in src/l10n
  bool defaultOn;
  RuleFunction function;            // rules::Remove_ControlCharacters
  InPlaceForm::Function inPlace;    // the same without validating or copying
  InPlaceForm::PreCheck mayChange;  // false only when the rule cannot change the name
};

const std::array<Rule, kRuleCount>& Rules();

using Checks = std::array<bool, kRuleCount>;

// Rows 0 to 15 on, 16 to 19 off.
Checks DefaultChecks();

}  // namespace RuleCatalogue
