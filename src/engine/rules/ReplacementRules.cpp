// Rules that replace characters: the garbled Shift_JIS external characters,
// and what Windows, Shift_JIS or ASCII cannot store, by "_".
//
// Each rule first looks at the bytes for anything it could change and returns
// the name untouched when there is nothing; only then does it decode or run a
// pattern. A name that is not valid UTF-8 comes back unchanged.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/Pattern.h"
#include "engine/Utf8.h"
#include "engine/rules/RuleForm.h"
#include "engine/rules/Rules.h"
#include "engine/rules/ShiftJisSet.h"

namespace rules {
namespace {

unsigned char ByteAt(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// Parenthesized ideographs that Windows shows in place of the row-13
// characters, and the characters they stand for.
struct Cp932Row {
  char32_t from;
  char32_t to;
};
constexpr std::array<Cp932Row, 25> kCp932Rows{{
    {0x3230, 0x2460}, {0x322A, 0x2461}, {0x322B, 0x2462}, {0x322C, 0x2463}, {0x322D, 0x2464},
    {0x322E, 0x2465}, {0x322F, 0x2466}, {0x3240, 0x2467}, {0x3237, 0x2468}, {0x3242, 0x2469},
    {0x3243, 0x246A}, {0x3239, 0x246B}, {0x323A, 0x246C}, {0x3231, 0x246D}, {0x323E, 0x246E},
    {0x3234, 0x246F}, {0x3232, 0x2470}, {0x323B, 0x2471}, {0x3236, 0x2472}, {0x3233, 0x2473},
    {0x3235, 0x2160}, {0x323C, 0x2161}, {0x323D, 0x2162}, {0x323F, 0x2163}, {0x3238, 0x2164},
}};

// No replacement is itself a From character, so one pass over the text gives
// the same result as replacing row after row.
char32_t Cp932Target(char32_t cp) {
  for (const Cp932Row& row : kCp932Rows) {
    if (row.from == cp) return row.to;
  }
  return 0;
}

// Whether some `lead` byte is directly followed by a byte that `second` accepts.
template <typename Second>
bool HasLeadFollowedBy(std::string_view s, unsigned char lead, Second second) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while ((p = static_cast<const char*>(std::memchr(p, lead, static_cast<std::size_t>(end - p))))) {
    ++p;
    if (p < end && second(static_cast<unsigned char>(*p))) return true;
  }
  return false;
}

// Every From character is U+322A..U+3243, encoded as E3 88 xx or E3 89 xx.
bool MayHoldCp932(std::string_view s) {
  return HasLeadFollowedBy(s, 0xE3, [](unsigned char b) { return b == 0x88 || b == 0x89; });
}

// The forbidden ASCII characters, and C2, the first byte of «¥» (C2 A5).
constexpr std::array<bool, 256> kWindowsTrigger = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("/\\<>?\"|:*")) table[c] = true;
  table[0xC2] = true;
  return table;
}();

bool IsWindowsInvalidAscii(unsigned char c) {
  return c < 0x80 && kWindowsTrigger[c];
}

bool MayHoldWindowsInvalid(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (kWindowsTrigger[c] && (c != 0xC2 || ByteAt(s, i + 1) == 0xA5)) return true;
  }
  return false;
}

// Private-use characters are U+E000..U+F8FF (EE, or EF 80..A3) and planes 15
// and 16 (F3 B0..BF, F4 80..8F).
bool MayHoldPrivateUse(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0xEE) continue;
    const unsigned char b1 = ByteAt(s, i + 1);
    if (c == 0xEE || (c == 0xEF && b1 >= 0x80 && b1 <= 0xA3) || (c == 0xF3 && b1 >= 0xB0) ||
        (c == 0xF4 && b1 <= 0x8F)) {
      return true;
    }
  }
  return false;
}

// Characters above U+FFFF, and only those, take four bytes.
bool MayHoldSupplementary(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0xF0) return true;
  }
  return false;
}

// Writes a valid text to `out` with every code point that fails `keep`
// replaced by "_"; false when every code point passes.
template <typename Keep>
bool UnderscoreUnless(std::string_view name, Keep keep, std::string& out) {
  const std::size_t first = Internal::FindFirstNonAscii(
      name, [](unsigned char b) { return b >= 0xC0; }, [&keep](char32_t cp) { return !keep(cp); });
  if (first == std::string_view::npos) return false;
  out.assign(name.substr(0, first));
  std::size_t pos = first;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t cp = Utf8::Next(name, pos);
    if (keep(cp)) {
      out.append(name.substr(start, pos - start));
    } else {
      out.push_back('_');
    }
  }
  return true;
}

// The blank class shared with the removal rules.
constexpr auto IsBlank = [](char32_t cp) {
  return cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD || (cp >= 0x2000 && cp <= 0x200D) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x2060 || cp == 0x3000 || cp == 0xFEFF;
};

// Blanks are ASCII bytes or start with C2, E2, E3 or EF; in valid UTF-8 those
// bytes only ever lead a character, so decoding there finds every blank.
constexpr std::array<bool, 256> kMayLeadBlank = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b <= 0x20; ++b) table[b] = true;
  for (int b : {0x7F, 0xC2, 0xE2, 0xE3, 0xEF}) table[b] = true;
  return table;
}();

constexpr auto MayLeadBlank = [](unsigned char b) { return kMayLeadBlank[b]; };

std::size_t FindBlank(std::string_view name, std::size_t from) {
  const std::size_t found = Internal::FindFirst(name.substr(from), MayLeadBlank, IsBlank);
  return found == std::string_view::npos ? found : from + found;
}

// The pattern "[blank class]+" replaces each longest run of blanks by one "_":
// its leftmost match starts at the first blank and the greedy `+` takes every
// blank that follows. It has no anchors, so line breaks change nothing.
// `run` is the offset of the first blank of the valid name.
void ReplaceBlankRuns(std::string_view name, std::size_t run, std::string& out) {
  out.clear();
  out.reserve(name.size());
  std::size_t kept = 0;  // start of the text not yet written
  while (run != std::string_view::npos) {
    std::size_t end = run;
    while (end < name.size()) {
      std::size_t next = end;
      if (!IsBlank(Utf8::Next(name, next))) break;
      end = next;
    }
    out.append(name.substr(kept, run - kept)).push_back('_');
    kept = end;
    run = FindBlank(name, end);
  }
  out.append(name.substr(kept));
}

}  // namespace

// ---- Pre-checks ----------------------------------------------------------

bool MayChange::Replace_CP932(std::string_view name) {
  return MayHoldCp932(name);
}

bool MayChange::Replace_ShiftJIS_ExternalCharacters(std::string_view name) {
  return MayHoldCp932(name) || MayChange::Replace_RoundNumbers(name);
}

bool MayChange::Replace_WindowsInvalidCharacters(std::string_view name) {
  return MayHoldWindowsInvalid(name);
}

bool MayChange::Replace_PUA(std::string_view name) {
  return MayHoldPrivateUse(name);
}

bool MayChange::Replace_SpacesWithUnderscores(std::string_view name) {
  return FindBlank(name, 0) != std::string_view::npos;
}

bool MayChange::Replace_OutsideBMP(std::string_view name) {
  return MayHoldSupplementary(name);
}

bool MayChange::Replace_NonShiftJIS(std::string_view name) {
  return !Utf8::IsAscii(name);
}

bool MayChange::Replace_NonASCII(std::string_view name) {
  return !Utf8::IsAscii(name);
}

// ---- In-place forms -------------------------------------------------------

bool InPlace::Replace_CP932(std::string_view name, std::string& out) {
  if (!MayHoldCp932(name)) return false;
  Internal::MapChars(name, out, Cp932Target);
  return true;
}

bool InPlace::Replace_ShiftJIS_ExternalCharacters(std::string_view name, std::string& out) {
  if (!Replace_CP932(name, out)) return Replace_RoundNumbers(name, out);
  std::string second;
  if (Replace_RoundNumbers(out, second)) out.swap(second);
  return true;
}

bool InPlace::Replace_WindowsInvalidCharacters(std::string_view name, std::string& out) {
  if (!MayHoldWindowsInvalid(name)) return false;
  // In valid UTF-8 an ASCII byte is always a whole character and C2 A5 is «¥».
  out.clear();
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsWindowsInvalidAscii(c)) {
      out.push_back('_');
    } else if (c == 0xC2 && ByteAt(name, i + 1) == 0xA5) {
      out.push_back('_');
      ++i;
    } else {
      out.push_back(name[i]);
    }
  }
  return true;
}

bool InPlace::Replace_PUA(std::string_view name, std::string& out) {
  static const Pattern::Compiled privateUse("\\p{Co}");
  return MayHoldPrivateUse(name) && privateUse.ReplaceAllValid(name, "_", out);
}

bool InPlace::Replace_SpacesWithUnderscores(std::string_view name, std::string& out) {
  const std::size_t first = FindBlank(name, 0);
  if (first == std::string_view::npos) return false;
  ReplaceBlankRuns(name, first, out);
  return true;
}

// Every code point above U+FFFF, and only those, takes four bytes.
bool InPlace::Replace_OutsideBMP(std::string_view name, std::string& out) {
  if (!MayHoldSupplementary(name)) return false;
  out.clear();
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0xF0) {
      out.push_back('_');
      i += 4;
    } else {
      out.push_back(name[i]);
      ++i;
    }
  }
  return true;
}

bool InPlace::Replace_NonShiftJIS(std::string_view name, std::string& out) {
  // Without the converter every non-ASCII character would be lost; keeping the
  // name is the lesser harm.
  if (Utf8::IsAscii(name) || !ShiftJisSet::Available()) return false;
  return UnderscoreUnless(
      name, [](char32_t cp) { return ShiftJisSet::Contains(cp); }, out);
}

bool InPlace::Replace_NonASCII(std::string_view name, std::string& out) {
  // ASCII holds exactly U+0000..U+007F; everything else fails the round trip.
  return UnderscoreUnless(
      name, [](char32_t cp) { return cp < 0x80; }, out);
}

}  // namespace rules
