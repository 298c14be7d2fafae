// The removal rules. Each runs its pattern only when the name could hold a
// match; the quick scans below are written so that "no match possible" is
// certain, and in every other case the pattern decides.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/Pattern.h"
#include "engine/Utf8.h"
#include "engine/rules/SR.h"

namespace SR {
namespace {

// The blank class of the trimming patterns.
bool IsBlank(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0x2000 && c <= 0x200D) ||
         c == 0x2028 || c == 0x2029 || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

// Hyphens and low lines shared by both end-of-base classes.
bool IsHyphenLike(char32_t c) {
  return c == '-' || c == '_' || c == 0xFF0D || c == 0xFF3F || c == 0xAD || c == 0x2011 ||
         (c >= 0x2013 && c <= 0x2015);
}

// The class of the end pattern for names without a dot: hyphens, `\s` (ASCII
// white space only), no-break space, en space to zero width space, U+3000.
bool IsEndWithoutDot(char32_t c) {
  return IsHyphenLike(c) || (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 ||
         (c >= 0x2002 && c <= 0x200B) || c == 0x3000;
}

bool IsEndOfBase(char32_t c) {
  return IsHyphenLike(c) || IsBlank(c);
}

// Whether the text holds a character that ends a line under the engine's
// "any line break" convention (CR, LF, VT, FF, U+0085, U+2028, U+2029).
// Next to one of them `^` and `$` match inside the text.
bool HasLineBreak(std::string_view s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] >= 0x0A && b[i] <= 0x0D) return true;
    if (b[i] == 0xC2 && i + 1 < n && b[i + 1] == 0x85) return true;
    if (b[i] == 0xE2 && i + 2 < n && b[i + 1] == 0x80 && (b[i + 2] == 0xA8 || b[i + 2] == 0xA9)) {
      return true;
    }
  }
  return false;
}

char32_t FirstChar(std::string_view s) {
  std::size_t pos = 0;
  return Utf8::Next(s, pos);
}

char32_t LastChar(std::string_view s) {
  std::size_t pos = s.size() - 1;
  while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  return Utf8::Next(s, pos);
}

// Whether some character's UTF-8 form begins with one of the given lead and
// second bytes.
template <std::size_t N>
bool HasPrefixPair(std::string_view s, const unsigned char (&pairs)[N][2]) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (b[i] < 0xC0) continue;
    for (const auto& pair : pairs) {
      if (b[i] == pair[0] && b[i + 1] == pair[1]) return true;
    }
  }
  return false;
}

// Whether the text holds the three-byte prefix shared by a block of emoji.
bool HasPrefix3(std::string_view s, unsigned char b0, unsigned char b1, unsigned char b2) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i + 3 < s.size(); ++i) {
    if (b[i] == b0 && b[i + 1] == b1 && b[i + 2] == b2) return true;
  }
  return false;
}

// Ranges without any combining mark (Mn, Mc, Me) in the engine's Unicode
// data, checked code point by code point against "\p{M}" by the tests: Latin
// to IPA, general punctuation to arrows and dingbats, CJK punctuation and kana
// without the tone and sound marks, CJK ideographs, Hangul syllables, private
// use and compatibility ideographs, full-width and half-width forms, emoji.
bool SurelyNoMark(char32_t c) {
  return c < 0x0300 || (c >= 0x2000 && c <= 0x20CF) || (c >= 0x2100 && c <= 0x2BFF) ||
         (c >= 0x3000 && c <= 0x3029) || (c >= 0x3030 && c <= 0x3098) ||
         (c >= 0x309B && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xE000 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x1F000 && c <= 0x1FAFF);
}

bool MayHoldMark(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (static_cast<unsigned char>(s[pos]) < 0xCC) {  // below U+0300
      ++pos;
      continue;
    }
    if (!SurelyNoMark(Utf8::Next(s, pos))) return true;
  }
  return false;
}

std::string Delete(const Pattern::Compiled& pattern, std::string_view text) {
  return pattern.ReplaceAll(text, "");
}

// Deletes the run of `isEnd` characters at the end of the text (and, through
// the multi-line option, before every line break) with the given pattern.
template <typename IsEnd>
std::string DeleteAtEnd(const Pattern::Compiled& pattern, std::string_view text, bool lineBreaks,
                        IsEnd isEnd) {
  if (text.empty()) return std::string();
  // `$` matches only at the end or before a line break, and `+` needs at
  // least one class member right before it.
  if (!lineBreaks && !isEnd(LastChar(text))) return std::string(text);
  return Delete(pattern, text);
}

// The trimming patterns, compiled once.
const Pattern::Compiled& StartBlanks() {
  static const Pattern::Compiled pattern(
      R"(^[\x{0000}-\x{0020}\x{007F}-\x{009F}\x{00A0}\x{00AD}\x{2000}-\x{200D}\x{2028}\x{2029})"
      R"(\x{2060}\x{3000}\x{FEFF}]+)");
  return pattern;
}

const Pattern::Compiled& EndBlanks() {
  static const Pattern::Compiled pattern(
      R"([\x{0000}-\x{0020}\x{007F}-\x{009F}\x{00A0}\x{00AD}\x{2000}-\x{200D}\x{2028}\x{2029})"
      R"(\x{2060}\x{3000}\x{FEFF}]+$)");
  return pattern;
}

// TrimMore of a valid text, as a view of either the text itself (nothing to
// trim) or `storage`. `lineBreaks` tells whether the text may hold a line
// break; it may be taken from any text that contains this one.
//
// Every line break is itself a blank. Without one, `^` and `$` stand only at
// the two ends of the text, so a non-blank first (last) character leaves the
// start (end) pattern nothing to match. Deleting blanks never creates a line
// break.
std::string_view Trim(std::string_view text, bool lineBreaks, std::string& storage) {
  if (text.empty()) return text;
  if (lineBreaks || IsBlank(FirstChar(text))) {
    if (StartBlanks().ReplaceAll(text, "", storage)) text = storage;
  }
  if (text.empty()) return text;
  if (lineBreaks || IsBlank(LastChar(text))) {
    std::string trimmed;
    if (EndBlanks().ReplaceAll(text, "", trimmed)) {
      storage = std::move(trimmed);
      text = storage;
    }
  }
  return text;
}

}  // namespace

std::string TrimMore(std::string_view text) {
  if (text.empty()) return std::string();
  if (!Utf8::IsValid(text)) return std::string(text);
  std::string storage;
  return std::string(Trim(text, HasLineBreak(text), storage));
}

std::string Remove_ControlCharacters(std::string_view name) {
  if (name.empty()) return std::string();
  if (!Utf8::IsValid(name)) return std::string(name);
  static const Pattern::Compiled control(R"(\p{Cc})");
  // Cc is U+0000 to U+001F and U+007F to U+009F: bytes below 0x20, 0x7F, or
  // 0xC2 followed by 0x80 to 0x9F.
  const auto* b = reinterpret_cast<const unsigned char*>(name.data());
  bool possible = false;
  for (std::size_t i = 0; i < name.size() && !possible; ++i) {
    possible =
        b[i] < 0x20 || b[i] == 0x7F || (b[i] == 0xC2 && i + 1 < name.size() && b[i + 1] < 0xA0);
  }
  return possible ? Delete(control, name) : std::string(name);
}

std::string Remove_Spaces(std::string_view name) {
  if (name.empty()) return std::string();
  if (!Utf8::IsValid(name)) return std::string(name);
  const bool lineBreaks = HasLineBreak(name);
  std::string storage;
  const std::string_view trimmed = Trim(name, lineBreaks, storage);
  const std::size_t dot = trimmed.rfind('.');
  std::string again;
  if (dot == std::string_view::npos) return std::string(Trim(trimmed, lineBreaks, again));
  if (trimmed.empty()) return std::string();
  std::string baseStorage;
  std::string extensionStorage;
  const std::string_view base = Trim(trimmed.substr(0, dot), lineBreaks, baseStorage);
  const std::string_view extension = Trim(trimmed.substr(dot + 1), lineBreaks, extensionStorage);
  std::string result;
  result.reserve(base.size() + 1 + extension.size());
  result.append(base).append(".").append(extension);
  return result;
}

std::string Remove_NoncomposableCombiningCharacters(std::string_view name) {
  if (name.empty()) return std::string();
  if (!Utf8::IsValid(name)) return std::string(name);
  static const Pattern::Compiled marks(R"(\p{M})");
  return MayHoldMark(name) ? Delete(marks, name) : std::string(name);
}

std::string Remove_ZeroWidthCharacters(std::string_view name) {
  if (name.empty()) return std::string();
  if (!Utf8::IsValid(name)) return std::string(name);
  static const Pattern::Compiled zeroWidth(
      R"([\x{180E}\x{200B}-\x{200F}\x{202A}-\x{202E}\x{2060}-\x{2064}\x{2066}-\x{206F}\x{FEFF})"
      R"(\x{FFF9}-\x{FFFB}\x{110BD}\x{1BCA0}-\x{1BCA3}\x{1D173}-\x{1D17A}\x{E0001})"
      R"(\x{E0020}-\x{E007F}])");
  // First two UTF-8 bytes of every member: U+180E, U+2000-U+207F, U+FEC0-U+FEFF,
  // U+FFC0-U+FFFF, U+11000-U+11FFF, U+1B000-U+1BFFF, U+1D000-U+1DFFF,
  // U+E0000-U+E0FFF.
  static constexpr unsigned char kLeads[][2] = {{0xE1, 0xA0}, {0xE2, 0x80}, {0xE2, 0x81},
                                                {0xEF, 0xBB}, {0xEF, 0xBF}, {0xF0, 0x91},
                                                {0xF0, 0x9B}, {0xF0, 0x9D}, {0xF3, 0xA0}};
  return HasPrefixPair(name, kLeads) ? Delete(zeroWidth, name) : std::string(name);
}

std::string Remove_EmojiModifiers(std::string_view name) {
  if (name.empty()) return std::string();
  if (!Utf8::IsValid(name)) return std::string(name);
  static const Pattern::Compiled modifiers(R"([\x{1F3FB}-\x{1F3FF}])");
  // U+1F3C0 to U+1F3FF share the bytes F0 9F 8F.
  return HasPrefix3(name, 0xF0, 0x9F, 0x8F) ? Delete(modifiers, name) : std::string(name);
}

std::string Remove_RegionalIndicatorSymbols(std::string_view name) {
  if (name.empty()) return std::string();
  if (!Utf8::IsValid(name)) return std::string(name);
  static const Pattern::Compiled indicators(R"([\x{1F1E6}-\x{1F1FF}])");
  // U+1F1C0 to U+1F1FF share the bytes F0 9F 87.
  return HasPrefix3(name, 0xF0, 0x9F, 0x87) ? Delete(indicators, name) : std::string(name);
}

std::string Remove_Spaces_Hyphens(std::string_view name) {
  if (name.empty()) return std::string();
  if (!Utf8::IsValid(name)) return std::string(name);
  // The hyphen-like characters are written as themselves in both patterns.
  static const Pattern::Compiled endWithoutDot(R"([-_)"
                                               "\uFF0D\uFF3F\u00AD\u2011\u2013\u2014\u2015"
                                               R"(\s)"
                                               "\u00A0\u2002-\u200B\u3000"
                                               R"(]+$)");
  static const Pattern::Compiled endOfBase(
      R"([-_)"
      "\uFF0D\uFF3F\u00AD\u2011\u2013\u2014\u2015"
      R"(\x{0000}-\x{0020}\x{007F}-\x{009F}\x{00A0}\x{00AD}\x{2000}-\x{200D}\x{2028}\x{2029})"
      R"(\x{2060}\x{3000}\x{FEFF}]+$)");
  const bool lineBreaks = HasLineBreak(name);
  std::string storage;
  const std::string_view trimmed = Trim(name, lineBreaks, storage);
  const std::size_t dot = trimmed.rfind('.');
  if (dot == std::string_view::npos) {
    return DeleteAtEnd(endWithoutDot, trimmed, lineBreaks, IsEndWithoutDot);
  }
  if (trimmed.empty()) return std::string();
  std::string result = DeleteAtEnd(endOfBase, trimmed.substr(0, dot), lineBreaks, IsEndOfBase);
  result.append(trimmed.substr(dot));
  return result;
}

}  // namespace SR
