#include "engine/RuleCatalogue.h"

#include "engine/rules/SR.h"

namespace RuleCatalogue {

const std::array<Rule, kRuleCount>& Rules() {
  static const std::array<Rule, kRuleCount> rules = {{
      {0, "SR.Remove_ControlCharacters", &SR::Remove_ControlCharacters, "ck1", true,
       &SR::Detail::Remove_ControlCharacters},
      {1, "SR.Remove_Spaces", &SR::Remove_Spaces, "ck2", true, &SR::Detail::Remove_Spaces},
      {2, "SR.Remove_NoncomposableCombiningCharacters",
       &SR::Remove_NoncomposableCombiningCharacters, "ck3", true,
       &SR::Detail::Remove_NoncomposableCombiningCharacters},
      {3, "SR.Remove_ZeroWidthCharacters", &SR::Remove_ZeroWidthCharacters, "ck4", true,
       &SR::Detail::Remove_ZeroWidthCharacters},
      {4, "SR.Remove_EmojiModifiers", &SR::Remove_EmojiModifiers, "ck5", true,
       &SR::Detail::Remove_EmojiModifiers},
      {5, "SR.Remove_RegionalIndicatorSymbols", &SR::Remove_RegionalIndicatorSymbols, "ck6", true,
       &SR::Detail::Remove_RegionalIndicatorSymbols},
      {6, "SR.Resolve_Undesirable_CJK_Characters", &SR::Resolve_Undesirable_CJK_Characters, "ck13",
       true, &SR::Detail::Resolve_Undesirable_CJK_Characters},
      {7, "SR.Convert_CompatibilityIdeographs", &SR::Convert_CompatibilityIdeographs, "ck11", true,
       &SR::Detail::Convert_CompatibilityIdeographs},
      {8, "SR.Replace_ShiftJIS_ExternalCharacters", &SR::Replace_ShiftJIS_ExternalCharacters, "ck7",
       true, &SR::Detail::Replace_ShiftJIS_ExternalCharacters},
      {9, "SR.Replace_WindowsInvalidCharacters", &SR::Replace_WindowsInvalidCharacters, "ck8", true,
       &SR::Detail::Replace_WindowsInvalidCharacters},
      {10, "SR.Replace_PUA", &SR::Replace_PUA, "ck9", true, &SR::Detail::Replace_PUA},
      {11, "SR.Replace_NumberSymbols", &SR::Replace_NumberSymbols, "ck14", true,
       &SR::Detail::Replace_NumberSymbols},
      {12, "SR.Replace_Other", &SR::Replace_Other, "ck16", true, &SR::Detail::Replace_Other},
      {13, "SR.Convert_ExtensionsLowerCase", &SR::Convert_ExtensionsLowerCase, "ck12", true,
       &SR::Detail::Convert_ExtensionsLowerCase},
      {14, "SR.Replace_SpacesWithUnderscores", &SR::Replace_SpacesWithUnderscores, "ck19", true,
       &SR::Detail::Replace_SpacesWithUnderscores},
      {15, "SR.Remove_Spaces_Hyphens", &SR::Remove_Spaces_Hyphens, "ck20", true,
       &SR::Detail::Remove_Spaces_Hyphens},
      {16, "SR.Convert_NFKC", &SR::Convert_NFKC, "ck10", false, &SR::Detail::Convert_NFKC},
      {17, "SR.Replace_OutsideBMP", &SR::Replace_OutsideBMP, "ck15", false,
       &SR::Detail::Replace_OutsideBMP},
      {18, "SR.Replace_NonShiftJIS", &SR::Replace_NonShiftJIS, "ck17", false,
       &SR::Detail::Replace_NonShiftJIS},
      {19, "SR.Replace_NonASCII", &SR::Replace_NonASCII, "ck18", false,
       &SR::Detail::Replace_NonASCII},
  }};
  return rules;
}

Checks DefaultChecks() {
  Checks checks{};
  for (const Rule& rule : Rules()) checks[rule.row] = rule.defaultOn;
  return checks;
}

}  // namespace RuleCatalogue
