// Small scanning helpers that the rule files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/Utf8.h"

namespace SR::Internal {

// Writes `name` into `out` with every character that `map` sends to a code
// point replaced by it; characters it answers 0 for are copied as they are.
template <typename Map>
void MapChars(std::string_view name, std::string& out, Map map) {
  out.clear();
  out.reserve(name.size());
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t to = map(Utf8::Next(name, pos));
    if (to != 0) {
      Utf8::Append(out, to);
    } else {
      out.append(name.substr(start, pos - start));
    }
  }
}

// How many bytes Utf8::Next reads for a sequence that starts with `lead`: the
// sequence length for a lead byte, 1 for ASCII, and 2 for a stray
// continuation byte, which Next takes for a two-byte lead. Checking this
// length first makes decoding any bytes safe.
inline std::size_t SequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// A value that no character class holds.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The first and the last code point of a text, decoded without reading outside
// it: exact for valid UTF-8, kNoCharacter for an empty text or a sequence cut
// short (any other value for other bytes).
inline char32_t FirstChar(std::string_view s) {
  if (s.empty() || s.size() < SequenceLength(static_cast<unsigned char>(s[0]))) {
    return kNoCharacter;
  }
  std::size_t pos = 0;
  return Utf8::Next(s, pos);
}

inline char32_t LastChar(std::string_view s) {
  if (s.empty()) return kNoCharacter;
  std::size_t start = s.size() - 1;
  for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80;
       ++k) {
    --start;
  }
  if (s.size() - start != SequenceLength(static_cast<unsigned char>(s[start]))) {
    return kNoCharacter;
  }
  std::size_t pos = start;
  return Utf8::Next(s, pos);
}

// Byte offset of the first character for which `isMember` holds, looking only
// at characters whose first byte `mayLead` accepts (it must accept no byte
// below 0xC0 except the ASCII members), or npos. Exact on valid UTF-8, and
// safe to run on any bytes (a truncated sequence at the end is skipped).
template <typename MayLead, typename IsMember>
std::size_t FindFirst(std::string_view s, MayLead mayLead, IsMember isMember) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!mayLead(b[i])) continue;
    if (n - i < SequenceLength(b[i])) break;
    std::size_t next = i;
    if (isMember(Utf8::Next(s, next))) return i;
  }
  return std::string_view::npos;
}

// FindFirst for classes without ASCII members (`mayLead` accepts no byte below
// 0x80): runs of ASCII are passed over eight bytes at a time.
template <typename MayLead, typename IsMember>
std::size_t FindFirstNonAscii(std::string_view s, MayLead mayLead, IsMember isMember) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (b[i] < 0x80 && n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, b + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (mayLead(b[i])) {
      if (n - i < SequenceLength(b[i])) break;
      std::size_t next = i;
      if (isMember(Utf8::Next(s, next))) return i;
    }
    ++i;
  }
  return std::string_view::npos;
}

// Writes `name` without the characters for which `isMember` holds to `out`,
// given the offset of the first such character. The name must be valid.
template <typename IsMember>
void DeleteFrom(std::string_view name, std::size_t first, IsMember isMember, std::string& out) {
  out.assign(name.substr(0, first));
  std::size_t pos = first;
  std::size_t kept = first;  // start of the run of kept characters being read
  while (pos < name.size()) {
    const std::size_t start = pos;
    if (isMember(Utf8::Next(name, pos))) {
      out.append(name.substr(kept, start - kept));
      kept = pos;
    }
  }
  out.append(name.substr(kept));
}

// Whether the text holds a character that ends a line under the engine's
// "any line break" convention (CR, LF, VT, FF, U+0085, U+2028, U+2029). Next
// to one of them `^` and `$` match inside the text. Safe on any bytes.
inline bool HasLineBreak(std::string_view s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::size_t i = 0;
  // Eight bytes at a time while none is below 0x0E, C2 or E2 (the first bytes
  // of every line break). Borrows make the test flag too much, never too
  // little.
  for (; n - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, b + i, 8);
    const std::uint64_t c2 = word ^ (kOnes * 0xC2);
    const std::uint64_t e2 = word ^ (kOnes * 0xE2);
    const std::uint64_t below = (word - kOnes * 0x0E) & ~word;
    if (((below | ((c2 - kOnes) & ~c2) | ((e2 - kOnes) & ~e2)) & kHighs) != 0) break;
  }
  for (; i < n; ++i) {
    if (b[i] >= 0x0A && b[i] <= 0x0D) return true;
    if (b[i] == 0xC2 && i + 1 < n && b[i + 1] == 0x85) return true;
    if (b[i] == 0xE2 && i + 2 < n && b[i + 1] == 0x80 && (b[i + 2] == 0xA8 || b[i + 2] == 0xA9)) {
      return true;
    }
  }
  return false;
}

}  // namespace SR::Internal
