// The width tables of rules::Replace_Other, applied in list order: digits and
// low line, then Latin letters, then katakana.
#pragma once

#include <array>
#include <cstddef>

namespace rules {

// A source of one or two code points (source[1] is 0 for one) and the single
// code point that replaces it.
struct WidthPair {
  char32_t source[2];
  char32_t target;
};

inline constexpr std::size_t kWidthDigitCount = 11;
inline constexpr std::size_t kWidthLatinCount = 52;
inline constexpr std::size_t kWidthKatakanaCount = 115;

extern const std::array<WidthPair, kWidthDigitCount> kWidthDigits;
extern const std::array<WidthPair, kWidthLatinCount> kWidthLatin;
extern const std::array<WidthPair, kWidthKatakanaCount> kWidthKatakana;

}  // namespace rules
