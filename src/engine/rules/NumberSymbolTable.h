// The number symbols (circled, parenthesized and dotted numbers, Roman
// numerals, numbered ideographs, dingbat digits) and the value each stands for.
#pragma once

#include <span>

namespace rules::NumberSymbolTable {

struct Entry {
  char32_t codePoint;
  int value;  // 0..kMaxValue
};

inline constexpr int kMaxValue = 50;

// Every entry, family by family; no code point occurs twice.
std::span<const Entry> Entries();

}  // namespace rules::NumberSymbolTable
