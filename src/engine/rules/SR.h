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

// The same rules for a name that the caller has already found to be valid
// UTF-8 (the rename simulation checks each name once), without copying a name
// that the rule leaves alone. Each returns false when the rule leaves `name` as
// it is, and then does not touch `out`; otherwise it returns true with the
// rule's result in `out`. That result may still equal `name`, so whoever
// counts changes compares the two. `out` must not share storage with `name`;
// its capacity is reused. The public functions above are these plus a
// validity check and a copy.
namespace SR::Detail {

using Transform = bool (*)(std::string_view name, std::string& out);

bool Remove_ControlCharacters(std::string_view name, std::string& out);
bool Remove_Spaces(std::string_view name, std::string& out);
bool Remove_NoncomposableCombiningCharacters(std::string_view name, std::string& out);
bool Remove_ZeroWidthCharacters(std::string_view name, std::string& out);
bool Remove_EmojiModifiers(std::string_view name, std::string& out);
bool Remove_RegionalIndicatorSymbols(std::string_view name, std::string& out);
bool Remove_Spaces_Hyphens(std::string_view name, std::string& out);

bool Replace_CP932(std::string_view name, std::string& out);
bool Replace_RoundNumbers(std::string_view name, std::string& out);
bool Replace_ShiftJIS_ExternalCharacters(std::string_view name, std::string& out);
bool Replace_WindowsInvalidCharacters(std::string_view name, std::string& out);
bool Replace_PUA(std::string_view name, std::string& out);
bool Replace_SpacesWithUnderscores(std::string_view name, std::string& out);
bool Replace_OutsideBMP(std::string_view name, std::string& out);
bool Replace_NonShiftJIS(std::string_view name, std::string& out);
bool Replace_NonASCII(std::string_view name, std::string& out);

bool Replace_NumberSymbols(std::string_view name, std::string& out);

bool Resolve_Undesirable_CJK_Characters(std::string_view name, std::string& out);
bool Convert_CompatibilityIdeographs(std::string_view name, std::string& out);
bool Replace_Other(std::string_view name, std::string& out);
bool Convert_ExtensionsLowerCase(std::string_view name, std::string& out);
bool Convert_NFKC(std::string_view name, std::string& out);

}  // namespace SR::Detail
