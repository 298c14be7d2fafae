// The twenty name rules and their helpers. Every rule is a pure function of
// one name: it never throws, returns "" for "", and returns its input
// unchanged when the input is not valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace SR {

// Removal rules.
std::string TrimMore(std::string_view text);
std::string Remove_ControlCharacters(std::string_view name);
std::string Remove_Spaces(std::string_view name);
std::string Remove_NoncomposableCombiningCharacters(std::string_view name);
std::string Remove_ZeroWidthCharacters(std::string_view name);
std::string Remove_EmojiModifiers(std::string_view name);
std::string Remove_RegionalIndicatorSymbols(std::string_view name);
std::string Remove_Spaces_Hyphens(std::string_view name);

// Character replacement rules.
std::string Replace_CP932(std::string_view name);
std::string Replace_ShiftJIS_ExternalCharacters(std::string_view name);
std::string Replace_WindowsInvalidCharacters(std::string_view name);
std::string Replace_PUA(std::string_view name);
std::string Replace_SpacesWithUnderscores(std::string_view name);
std::string Replace_OutsideBMP(std::string_view name);
std::string Replace_NonShiftJIS(std::string_view name);
std::string Replace_NonASCII(std::string_view name);

// Number symbol replacement.
std::string Replace_RoundNumbers(std::string_view name);
std::string Replace_NumberSymbols(std::string_view name);

// Width and script conversions.
std::string Resolve_Undesirable_CJK_Characters(std::string_view name);
std::string Convert_CompatibilityIdeographs(std::string_view name);
std::string Replace_Other(std::string_view name);
std::string Convert_ExtensionsLowerCase(std::string_view name);
std::string Convert_NFKC(std::string_view name);

}  // namespace SR
