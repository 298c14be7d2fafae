// The four pattern routines every rule, the normalization and the preference
// reader go through. Results are exactly those of compiling the pattern at
// every call; compiled patterns are cached behind the scenes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace RegExMBSGeneral {

// Replaces every match of `pattern` in `source` by the literal `replacement`.
// Multi-line, any line break, greedy. A pattern that does not compile shows
// "RegEx Error: \n<message>" and returns the source unchanged. "" for "" (and
// for an empty pattern). A source that is not valid UTF-8 comes back unchanged.
std::string RegExMBS_ReplaceAll(std::string_view source, std::string_view pattern,
                                std::string_view replacement, bool caseLess = false);

}  // namespace RegExMBSGeneral

namespace RegExBuiltin {

// Replaces the first match at or after character `startPosition`; "\1".."\9"
// in the replacement stand for capture groups. "^", "$" or "\b" alone as the
// pattern shows the metacharacter alert and returns the source; a pattern
// error shows "RegEx error: \n<message>" and returns "".
std::string Replace(std::string_view source, std::string_view pattern, std::string_view replacement,
                    std::int64_t startPosition = 0, bool caseSensitive = true);

}  // namespace RegExBuiltin

namespace UnicodeNormalization {

// Text of the first match at or after character `startPosition`, or "" when
// none (or on a pattern error, which shows nothing).
std::string MachStr(std::string_view source, std::string_view pattern,
                    std::int64_t startPosition = 0, bool caseSensitive = true);

// Whether the pattern matches with the whole text taken as one line. A
// pattern error shows "RegEx error: \n<message>" and gives false.
bool Mach_TreatAsOneLIne(std::string_view source, std::string_view pattern,
                         std::int64_t startPosition = 0, bool caseSensitive = true);

}  // namespace UnicodeNormalization
