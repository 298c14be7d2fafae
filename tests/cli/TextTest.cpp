// How names are shown on a terminal: every byte that could disturb the line
// is escaped, wherever it stands in the name (the display skips plain runs
// eight bytes at a time, so each position within a word matters).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/Text.h"

namespace {

std::string Shown(const std::string& name, bool valid) {
  std::string out;
  CliText::AppendDisplay(out, name, valid);
  return out;
}

TEST(CliDisplay, EveryOddByteIsEscapedAtEveryPosition) {
  for (int b = 1; b < 256; ++b) {
    std::string escaped;
    if (b == '\\') {
      escaped = "\\\\";
    } else if (b == '\t') {
      escaped = "\\t";
    } else if (b == '\n') {
      escaped = "\\n";
    } else if (b == '\r') {
      escaped = "\\r";
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);  // alone, a byte from 0x80 is not UTF-8
      escaped = hex;
    } else {
      escaped = std::string(1, static_cast<char>(b));
    }
    for (std::size_t at = 0; at < 19; ++at) {
      std::string name(19, 'a');
      name[at] = static_cast<char>(b);
      const std::string expected = name.substr(0, at) + escaped + name.substr(at + 1);
      ASSERT_EQ(Shown(name, false), expected) << "byte " << b << " at " << at;
    }
  }
}

// Line breaks, reordering and invisible format characters are escaped; a
// name that only loses a zero-width space must not look unchanged.
TEST(CliDisplay, LineBreakingReorderingAndInvisibleCharactersAreEscapedAtEveryPosition) {
  struct Case {
    const char* character;
    const char* shown;
  };
  const Case cases[] = {
      {"\xC2\x85", "\\u{0085}"},                 // NEXT LINE, a C1 control
      {"\xD8\x9C", "\\u{061C}"},                 // ARABIC LETTER MARK
      {"\xE2\x80\x8E", "\\u{200E}"},             // LEFT-TO-RIGHT MARK
      {"\xE2\x80\xA8", "\\u{2028}"},             // LINE SEPARATOR
      {"\xE2\x80\xAE", "\\u{202E}"},             // RIGHT-TO-LEFT OVERRIDE
      {"\xE2\x81\xA6", "\\u{2066}"},             // LEFT-TO-RIGHT ISOLATE
      {"\xE2\x80\x8B", "\\u{200B}"},             // ZERO WIDTH SPACE
      {"\xE2\x80\x8C", "\\u{200C}"},             // ZERO WIDTH NON-JOINER
      {"\xE2\x80\x8D", "\\u{200D}"},             // ZERO WIDTH JOINER
      {"\xE2\x81\xA0", "\\u{2060}"},             // WORD JOINER
      {"\xE2\x81\xA4", "\\u{2064}"},             // INVISIBLE PLUS
      {"\xE2\x81\xAF", "\\u{206F}"},             // NOMINAL DIGIT SHAPES
      {"\xEF\xBB\xBF", "\\u{FEFF}"},             // ZERO WIDTH NO-BREAK SPACE (byte order mark)
      {"\xEF\xBF\xB9", "\\u{FFF9}"},             // INTERLINEAR ANNOTATION ANCHOR
      {"\xC2\xAD", "\\u{00AD}"},                 // SOFT HYPHEN
      {"\xE1\xA0\x8E", "\\u{180E}"},             // MONGOLIAN VOWEL SEPARATOR
      {"\xF0\x9D\x85\xB3", "\\u{1D173}"},        // MUSICAL SYMBOL BEGIN BEAM
      {"\xF3\xA0\x80\x81", "\\u{E0001}"},        // LANGUAGE TAG
      {"\xE2\x81\xA5", "\xE2\x81\xA5"},          // unassigned between the two, shown as it is
      {"\xEF\xBC\xA1", "\xEF\xBC\xA1"},          // FULLWIDTH LATIN CAPITAL LETTER A
      {"\xEF\xBD\xB1", "\xEF\xBD\xB1"},          // HALFWIDTH KATAKANA LETTER A
      {"\xE1\x84\x80", "\xE1\x84\x80"},          // HANGUL CHOSEONG KIYEOK
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // an emoji
      {"\xF3\xA0\x81\xA7", "\xF3\xA0\x81\xA7"},  // TAG LATIN SMALL LETTER G, part of a flag
      {"\xC3\xA9", "\xC3\xA9"},                  // é, shown as it is
      {"\xE2\x80\x80", "\xE2\x80\x80"},          // EN QUAD, shown as it is
      {"\xE3\x81\x82", "\xE3\x81\x82"},          // あ
  };
  for (const Case& c : cases) {
    for (std::size_t at = 0; at < 19; ++at) {
      const std::string name = std::string(at, 'a') + c.character + std::string(19 - at, 'b');
      const std::string expected = std::string(at, 'a') + c.shown + std::string(19 - at, 'b');
      ASSERT_EQ(Shown(name, true), expected) << c.shown << " at " << at;
      ASSERT_EQ(Shown(name, false), expected) << c.shown << " at " << at << " (not known UTF-8)";
    }
  }
}

}  // namespace
