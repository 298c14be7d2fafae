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

TEST(CliDisplay, LineBreakingAndReorderingCharactersAreEscapedAtEveryPosition) {
  struct Case {
    const char* character;
    const char* shown;
  };
  const Case cases[] = {
      {"\xC2\x85", "\\u{0085}"},         // NEXT LINE, a C1 control
      {"\xD8\x9C", "\\u{061C}"},         // ARABIC LETTER MARK
      {"\xE2\x80\x8E", "\\u{200E}"},     // LEFT-TO-RIGHT MARK
      {"\xE2\x80\xA8", "\\u{2028}"},     // LINE SEPARATOR
      {"\xE2\x80\xAE", "\\u{202E}"},     // RIGHT-TO-LEFT OVERRIDE
      {"\xE2\x81\xA6", "\\u{2066}"},     // LEFT-TO-RIGHT ISOLATE
      {"\xC3\xA9", "\xC3\xA9"},          // é, shown as it is
      {"\xE2\x80\x80", "\xE2\x80\x80"},  // EN QUAD, shown as it is
      {"\xE3\x81\x82", "\xE3\x81\x82"},  // あ
  };
  for (const Case& c : cases) {
    for (std::size_t at = 0; at < 19; ++at) {
      const std::string name = std::string(at, 'a') + c.character + std::string(19 - at, 'b');
      const std::string expected = std::string(at, 'a') + c.shown + std::string(19 - at, 'b');
      ASSERT_EQ(Shown(name, true), expected) << c.shown << " at " << at;
    }
  }
}

}  // namespace
