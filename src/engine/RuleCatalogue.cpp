#include "engine/RuleCatalogue.h"

#include "engine/rules/SR.h"

namespace RuleCatalogue {

const std::array<Rule, kRuleCount>& Rules() {
  static const std::array<Rule, kRuleCount> rules = {{
      {0, "SR.Remove_ControlCharacters", &SR::Remove_ControlCharacters, "ck1", true},
      {1, "SR.Remove_Spaces", &SR::Remove_Spaces, "ck2", true},
      {2, "SR.Remove_NoncomposableCombiningCharacters",
       &SR::Remove_NoncomposableCombiningCharacters, "ck3", true},
      {3, "SR.Remove_ZeroWidthCharacters", &SR::Remove_ZeroWidthCharacters, "ck4", true},
      {4, "SR.Remove_EmojiModifiers", &SR::Remove_EmojiModifiers, "ck5", true},
      {5, "SR.Remove_RegionalIndicatorSymbols", &SR::Remove_RegionalIndicatorSymbols, "ck6", true},
      {6, "SR.Resolve_Undesirable_CJK_Characters", &SR::Resolve_Undesirable_CJK_Characters,
       "ck13", true},
      {7, "SR.Convert_CompatibilityIdeographs", &SR::Convert_CompatibilityIdeographs, "ck11",
       true},
      {8, "SR.Replace_ShiftJIS_ExternalCharacters", &SR::Replace_ShiftJIS_ExternalCharacters,
       "ck7", true},
      {9, "SR.Replace_WindowsInvalidCharacters", &SR::Replace_WindowsInvalidCharacters, "ck8",
       true},
      {10, "SR.Replace_PUA", &SR::Replace_PUA, "ck9", true},
      {11, "SR.Replace_NumberSymbols", &SR::Replace_NumberSymbols, "ck14", true},
      {12, "SR.Replace_Other", &SR::Replace_Other, "ck16", true},
      {13, "SR.Convert_ExtensionsLowerCase", &SR::Convert_ExtensionsLowerCase, "ck12", true},
      {14, "SR.Replace_SpacesWithUnderscores", &SR::Replace_SpacesWithUnderscores, "ck19", true},
      {15, "SR.Remove_Spaces_Hyphens", &SR::Remove_Spaces_Hyphens, "ck20", true},
      {16, "SR.Convert_NFKC", &SR::Convert_NFKC, "ck10", false},
      {17, "SR.Replace_OutsideBMP", &SR::Replace_OutsideBMP, "ck15", false},
      {18, "SR.Replace_NonShiftJIS", &SR::Replace_NonShiftJIS, "ck17", false},
      {19, "SR.Replace_NonASCII", &SR::Replace_NonASCII, "ck18", false},
  }};
  return rules;
}

Checks DefaultChecks() {
  Checks checks{};
  for (const Rule& rule : Rules()) checks[rule.row] = rule.defaultOn;
  return checks;
}

}  // namespace RuleCatalogue
