// Finder-style text order: letter case and character width are ignored, runs
// of digits compare by their numeric value (file2 before file10), the order
// follows the current locale, and two different texts never compare equal
// (ties are broken by code point).
#pragma once

#include <string>
#include <string_view>

namespace FileManagerOrder {

// A binary key for `utf8` (invalid sequences count as U+FFFD): comparing two
// keys bytewise, then the texts bytewise (UTF-8 byte order is code point
// order), gives the Finder order. Precompute it once per name when sorting.
std::string SortKey(std::string_view utf8);

// -1 when a comes first, 0 only when a and b are the same text, +1 otherwise.
int Compare(std::string_view a, std::string_view b);

}  // namespace FileManagerOrder
