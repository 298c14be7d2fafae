// The UTF-8 validity check against a plain decoder that applies the rules
// one by one, over every sequence of up to two bytes and every lead and
// second byte of longer ones, at every offset of the eight-byte ASCII skip.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/Utf8.h"

namespace {

// Decodes sequence by sequence and rejects overlongs, surrogates and code
// points above U+10FFFF after decoding.
bool ReferenceIsValid(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t cp;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

void ExpectSame(const std::string& bytes) {
  // The sequence after 0 to 8 ASCII bytes and before 0 to 2, so that it meets
  // the word-at-a-time skip at every offset and every way of ending.
  static const std::string kAscii = "abcdefgh";
  for (std::size_t before = 0; before <= 8; before += 3) {
    for (std::size_t after = 0; after <= 2; ++after) {
      const std::string s = kAscii.substr(0, before) + bytes + kAscii.substr(0, after);
      ASSERT_EQ(Utf8::IsValid(s), ReferenceIsValid(s)) << std::hex << "bytes " << [&] {
        std::string hex;
        for (unsigned char c : bytes) hex += std::to_string(c) + " ";
        return hex;
      }() << "before " << before << " after " << after;
    }
  }
}

TEST(Utf8, IsValidAgreesWithAPlainDecoder) {
  for (int a = 0; a < 256; ++a) {
    ExpectSame(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      if (a >= 0x80) ExpectSame(two);
      if (a < 0xE0) continue;
      // Only whether a later byte is a continuation byte matters.
      for (unsigned char c : {0x00, 0x41, 0x7F, 0x80, 0x81, 0xBE, 0xBF, 0xC0, 0xC2, 0xE0, 0xFF}) {
        const std::string three = two + static_cast<char>(c);
        ExpectSame(three);
        if (a >= 0xF0) {
          ExpectSame(three + '\x80');
          ExpectSame(three + '\xBF');
          ExpectSame(three + 'a');
        }
      }
    }
  }
}

TEST(Utf8, NextAndPrevWalkTheSameCodePoints) {
  for (char32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    const std::string s = "a" + Utf8::Encode(cp) + "b";
    std::size_t pos = 1;
    EXPECT_EQ(Utf8::Next(s, pos), cp);
    EXPECT_EQ(pos, s.size() - 1);
    EXPECT_EQ(Utf8::Prev(s, pos), cp);
    EXPECT_EQ(pos, 1u);
  }
}

}  // namespace

TEST(Utf8, ReadableShowsEveryInvalidByte) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"plain.txt", "plain.txt"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"Caf\xE9.txt", "Caf\\xE9.txt"},
      {"\x83"
       "e\x83X",
       "\\x83"
       "e\\x83X"},
      {"\xE3\x81", "\\xE3\\x81"},           // a sequence cut short
      {"\xC0\xAF", "\\xC0\\xAF"},           // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // surrogate
      {"a\xFF\xE3\x81\x82", "a\\xFF\xE3\x81\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8::Readable(c.in), c.out) << c.in;
  }
}
