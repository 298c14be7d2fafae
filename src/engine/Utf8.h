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
char32_t Next(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `cp` to `out`.
void Append(std::string& out, char32_t cp);

std::string Encode(char32_t cp);

// Byte offset of the first `chars` code points of a valid text (clamped to its size).
std::size_t ByteOffsetOfChar(std::string_view text, std::int64_t chars);

// Number of code points of a valid text.
std::size_t CountChars(std::string_view text);

}  // namespace Utf8
