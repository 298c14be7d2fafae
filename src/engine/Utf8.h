// Small UTF-8 helpers shared by the engine. Names on Linux are arbitrary
// bytes, so everything that decodes must first know whether it may.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Utf8 {

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool IsValid(std::string_view text);

// True when every byte is below 0x80.
bool IsAscii(std::string_view text);

// Decodes the code point at `pos` and advances `pos` past it. The text must be
// valid UTF-8 (callers check IsValid first).
inline char32_t Next(std::string_view text, std::size_t& pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char c = s[pos];
  if (c < 0x80) {
    ++pos;
    return c;
  }
  if (c < 0xE0) {
    const char32_t cp = (static_cast<char32_t>(c & 0x1F) << 6) | (s[pos + 1] & 0x3F);
    pos += 2;
    return cp;
  }
  if (c < 0xF0) {
    const char32_t cp = (static_cast<char32_t>(c & 0x0F) << 12) |
                        (static_cast<char32_t>(s[pos + 1] & 0x3F) << 6) | (s[pos + 2] & 0x3F);
    pos += 3;
    return cp;
  }
  const char32_t cp = (static_cast<char32_t>(c & 0x07) << 18) |
                      (static_cast<char32_t>(s[pos + 1] & 0x3F) << 12) |
                      (static_cast<char32_t>(s[pos + 2] & 0x3F) << 6) | (s[pos + 3] & 0x3F);
  pos += 4;
  return cp;
}

// Decodes the code point that ends just before `pos` (> 0) and moves `pos`
// back to its first byte. The text must be valid UTF-8.
inline char32_t Prev(std::string_view text, std::size_t& pos) {
  std::size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t next = start;
  const char32_t cp = Next(text, next);
  pos = start;
  return cp;
}

// Appends the UTF-8 form of `cp` to `out`.
void Append(std::string& out, char32_t cp);

std::string Encode(char32_t cp);

// Bytes shown as text: well-formed UTF-8 as it is, every other byte as
// "\xNN" (upper-case hex), so that nothing is silently replaced.
std::string Readable(std::string_view bytes);

// Byte offset of the first `chars` code points of a valid text (clamped to its size).
std::size_t ByteOffsetOfChar(std::string_view text, std::int64_t chars);

}  // namespace Utf8
