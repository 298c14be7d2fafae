// The character table of rules::Resolve_Undesirable_CJK_Characters: the i-th
// source code point is replaced by the i-th target code point.
#pragma once

#include <array>
#include <cstddef>

namespace rules {

inline constexpr std::size_t kRadicalCount = 306;

extern const std::array<char32_t, kRadicalCount> kRadicalSources;
extern const std::array<char32_t, kRadicalCount> kRadicalTargets;

}  // namespace rules
