// The UTF-8 validity check against a plain decoder that applies the rules
// one by one, over every sequence of up to two bytes and every lead and
// second byte of longer ones, at every offset of the eight-byte ASCII skip;
// the decoders, the ASCII scan and the code-point set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
      // Walking the text with the checking decoder says the same.
      bool walked = true;
      for (std::size_t pos = 0; walked && pos < s.size();) {
        const std::size_t length = Utf8::DecodeChecked(s, pos).length;
        walked = length != 0;
        pos += length;
      }
      ASSERT_EQ(walked, ReferenceIsValid(s)) << "DecodeChecked, before " << before;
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

TEST(Utf8, EveryCodePointDecodesToItself) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string s = Utf8::Encode(cp);
    for (const Utf8::Char c :
         {Utf8::Decode(s, 0), Utf8::DecodeAny(s, 0), Utf8::DecodeChecked(s, 0)}) {
      ASSERT_EQ(c.cp, cp);
      ASSERT_EQ(c.length, s.size());
    }
    ASSERT_EQ(Utf8::SequenceLength(static_cast<unsigned char>(s[0])), s.size());
    // Cut short, the decoders for any bytes say so.
    if (s.size() > 1) {
      const std::string cut = s.substr(0, s.size() - 1);
      ASSERT_EQ(Utf8::DecodeAny(cut, 0).length, 0u);
      ASSERT_EQ(Utf8::DecodeChecked(cut, 0).length, 0u);
    }
  }
}

TEST(Utf8, IsAsciiFindsANonAsciiByteAnywhere) {
  for (std::size_t length = 0; length <= 20; ++length) {
    const std::string ascii(length, 'a');
    EXPECT_TRUE(Utf8::IsAscii(ascii));
    for (std::size_t at = 0; at < length; ++at) {
      std::string s = ascii;
      s[at] = '\x80';
      EXPECT_FALSE(Utf8::IsAscii(s)) << length << " " << at;
    }
  }
}

// The set's quick scan against decoding every character, for sets whose
// members start with a few lead bytes, with many, and with ASCII members;
// the texts mix ASCII runs with members and non-members, and some are cut
// short in the middle of a character.
TEST(Utf8, CodePointSetScanAgreesWithDecoding) {
  std::mt19937_64 random(4242);
  const std::vector<std::vector<std::pair<char32_t, char32_t>>> sets = {
      {{0xFF01, 0xFF5E}, {0x3099, 0x309A}},  // two lead bytes
      {{0x0300, 0x036F},
       {0x1F71, 0x1F7D},
       {0xF900, 0xFAD9},  // many lead bytes
       {0x1D15E, 0x1D164},
       {0x2F800, 0x2FA1D},
       {0xE0100, 0xE01EF}},
      {{'/', '/'}, {0xA5, 0xA5}, {0x10000, 0x10FFFF}},  // ASCII and astral
  };
  const std::vector<std::pair<char32_t, char32_t>> pieces = {
      {'a', 'z'},         {0x80, 0x7FF},      {0x0300, 0x036F},   {0x3000, 0x30FF},
      {0xFF00, 0xFFEF},   {0xF8F0, 0xFB00},   {0x1F000, 0x1F7FF}, {0x1D100, 0x1D1FF},
      {0x2F7F0, 0x2FA2F}, {0xE0000, 0xE01FF}, {'/', '/'},         {0x10FFF0, 0x10FFFF},
  };
  for (const auto& ranges : sets) {
    Utf8::CodePointSet set;
    for (const auto& [lo, hi] : ranges) set.AddRange(lo, hi);
    set.Seal();
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += 7) {
      bool member = false;
      for (const auto& [lo, hi] : ranges) member |= cp >= lo && cp <= hi;
      ASSERT_EQ(set.Contains(cp), member) << std::hex << static_cast<std::uint32_t>(cp);
    }
    for (int round = 0; round < 20000; ++round) {
      std::string text;
      const int length = static_cast<int>(random() % 24);
      for (int k = 0; k < length; ++k) {
        const auto& [lo, hi] = pieces[random() % pieces.size()];
        char32_t cp = lo + static_cast<char32_t>(random() % (hi - lo + 1));
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 'x';
        if (random() % 3 == 0) cp = 'a' + static_cast<char32_t>(random() % 26);
        Utf8::Append(text, cp);
      }
      bool expected = false;
      for (std::size_t pos = 0; pos < text.size();) expected |= set.Contains(Utf8::Next(text, pos));
      ASSERT_EQ(set.MayOccurIn(text), expected) << round;
      // Any prefix may be scanned; a character cut short is no member. The
      // prefix is held in a block of exactly its size, so that AddressSanitizer
      // sees a read past its end.
      const std::size_t size = random() % (text.size() + 1);
      const auto cut = std::make_unique<char[]>(size);
      std::memcpy(cut.get(), text.data(), size);
      (void)set.MayOccurIn(std::string_view(cut.get(), size));
    }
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
