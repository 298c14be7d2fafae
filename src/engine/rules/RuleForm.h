// Small scanning helpers that the rule files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Utf8.h"

namespace rules::Internal {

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

// A value that no character class holds.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The first and the last code point of a text, decoded without reading outside
// it: exact for valid UTF-8, kNoCharacter for an empty text or a sequence cut
// short (any other value for other bytes).
inline char32_t FirstChar(std::string_view s) {
  if (s.empty()) return kNoCharacter;
  const Utf8::Char c = Utf8::DecodeAny(s, 0);
  return c.length != 0 ? c.cp : kNoCharacter;
}

inline char32_t LastChar(std::string_view s) {
  if (s.empty()) return kNoCharacter;
  std::size_t start = s.size() - 1;
  for (int k = 0; k < 3 && start > 0 && Utf8::IsContinuation(static_cast<unsigned char>(s[start]));
       ++k) {
    --start;
  }
  const Utf8::Char c = Utf8::DecodeAny(s, start);
  return c.length == s.size() - start ? c.cp : kNoCharacter;
}

// Byte offset of the first character for which `isMember` holds, looking only
// at characters whose first byte `mayLead` accepts (it must accept no byte
// below 0xC0 except the ASCII members), or npos. Exact on valid UTF-8, and
// safe to run on any bytes (a truncated sequence at the end is skipped).
template <typename MayLead, typename IsMember>
std::size_t FindFirst(std::string_view s, MayLead mayLead, IsMember isMember) {
  const unsigned char* b = Utf8::Bytes(s);
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!mayLead(b[i])) continue;
    const Utf8::Char c = Utf8::DecodeAny(s, i);
    if (c.length == 0) break;
    if (isMember(c.cp)) return i;
  }
  return std::string_view::npos;
}

// FindFirst for classes without ASCII members (`mayLead` accepts no byte below
// 0x80): runs of ASCII are passed over eight bytes at a time.
template <typename MayLead, typename IsMember>
std::size_t FindFirstNonAscii(std::string_view s, MayLead mayLead, IsMember isMember) {
  const unsigned char* b = Utf8::Bytes(s);
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (b[i] < 0x80 && n - i >= 8 && Utf8::AsciiWord(b + i)) {
      i += 8;
      continue;
    }
    if (mayLead(b[i])) {
      const Utf8::Char c = Utf8::DecodeAny(s, i);
      if (c.length == 0) break;
      if (isMember(c.cp)) return i;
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
  const unsigned char* b = Utf8::Bytes(s);
  const std::size_t n = s.size();
  std::size_t i = 0;
  // Eight bytes at a time while none is below 0x0E, C2 or E2 (the first bytes
  // of every line break).
  for (; n - i >= 8; i += 8) {
    const std::uint64_t word = Utf8::Word(b + i);
    if ((Utf8::BytesBelow(word, 0x0E) | Utf8::BytesEqual(word, 0xC2) |
         Utf8::BytesEqual(word, 0xE2)) != 0) {
      break;
    }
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

}  // namespace rules::Internal
