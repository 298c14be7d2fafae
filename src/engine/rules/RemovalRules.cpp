// The removal rules. Rules whose class is a fixed list of code points delete
// its members directly; the rest run their pattern only when the name could
// hold a match, and the quick scans below are written so that "no match
// possible" is certain. The trimming rules work on views of the name and use
// their patterns only where `^` and `$` can stand next to a line break.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/Pattern.h"
#include "engine/Utf8.h"
#include "engine/rules/RuleForm.h"
#include "engine/rules/Rules.h"

namespace rules {
namespace {

// The blank class of the trimming patterns.
constexpr auto IsBlank = [](char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0x2000 && c <= 0x200D) ||
         c == 0x2028 || c == 0x2029 || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
};

// Hyphens and low lines shared by both end-of-base classes.
constexpr auto IsHyphenLike = [](char32_t c) {
  return c == '-' || c == '_' || c == 0xFF0D || c == 0xFF3F || c == 0xAD || c == 0x2011 ||
         (c >= 0x2013 && c <= 0x2015);
};

// The class of the end pattern for names without a dot: hyphens, `\s` (ASCII
// white space only), no-break space, en space to zero width space, U+3000.
constexpr auto IsEndWithoutDot = [](char32_t c) {
  return IsHyphenLike(c) || (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 ||
         (c >= 0x2002 && c <= 0x200B) || c == 0x3000;
};

constexpr auto IsEndOfBase = [](char32_t c) { return IsHyphenLike(c) || IsBlank(c); };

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
  return Internal::FindFirstNonAscii(
             s, [](unsigned char b) { return b >= 0xCC; },  // U+0300 and above
             [](char32_t c) { return !SurelyNoMark(c); }) != std::string_view::npos;
}

// The members of the zero-width class, exactly as its pattern lists them.
constexpr auto IsZeroWidth = [](char32_t c) {
  return c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB) || c == 0x110BD || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
};

// First bytes of the zero-width members: U+180E, U+2000-U+2FFF, U+F000-U+FFFF,
// U+10000-U+3FFFF (the three supplementary ranges) and U+C0000-U+FFFFF.
constexpr auto MayLeadZeroWidth = [](unsigned char b) {
  return b == 0xE1 || b == 0xE2 || b == 0xEF || b == 0xF0 || b == 0xF3;
};

constexpr auto IsEmojiModifier = [](char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; };

constexpr auto IsRegionalIndicator = [](char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };

// Offset of the first character from U+1F000 to U+1FFFF for which `isMember`
// holds, or npos: such characters, and only they, start with F0 9F. Safe on
// any bytes.
template <typename IsMember>
std::size_t FindEmoji(std::string_view s, IsMember isMember) {
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  for (const char* p = begin;
       (p = static_cast<const char*>(std::memchr(p, 0xF0, static_cast<std::size_t>(end - p))));
       ++p) {
    if (end - p < 4 || static_cast<unsigned char>(p[1]) != 0x9F) continue;
    std::size_t pos = static_cast<std::size_t>(p - begin);
    const std::size_t start = pos;
    if (isMember(Utf8::Next(s, pos))) return start;
  }
  return std::string_view::npos;
}

// The Cc characters U+0000-U+001F and U+007F-U+009F: bytes below 0x20, 0x7F,
// or C2 followed by 0x80 to 0x9F. In valid UTF-8 those ASCII bytes are whole
// characters and C2 always leads a two-byte one.
constexpr auto MayLeadControl = [](unsigned char b) { return b < 0x20 || b == 0x7F || b == 0xC2; };

constexpr auto IsControl = [](char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); };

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

// The hyphen-like characters are written as themselves in both end patterns.
const Pattern::Compiled& EndWithoutDot() {
  static const Pattern::Compiled pattern(R"([-_)"
                                         "\uFF0D\uFF3F\u00AD\u2011\u2013\u2014\u2015"
                                         R"(\s)"
                                         "\u00A0\u2002-\u200B\u3000"
                                         R"(]+$)");
  return pattern;
}

const Pattern::Compiled& EndOfBase() {
  static const Pattern::Compiled pattern(
      R"([-_)"
      "\uFF0D\uFF3F\u00AD\u2011\u2013\u2014\u2015"
      R"(\x{0000}-\x{0020}\x{007F}-\x{009F}\x{00A0}\x{00AD}\x{2000}-\x{200D}\x{2028}\x{2029})"
      R"(\x{2060}\x{3000}\x{FEFF}]+$)");
  return pattern;
}

// The text without its trailing run of `isEnd` characters.
template <typename IsEnd>
std::string_view WithoutTrailing(std::string_view text, IsEnd isEnd) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t pos = end;
    if (!isEnd(Utf8::Prev(text, pos))) break;
    end = pos;
  }
  return text.substr(0, end);
}

// Deletes with an end pattern ("[class]+$") from a valid text, as a view of
// either the text itself or `storage`. `lineBreaks` tells whether the text may
// hold a line break; it may be taken from any text that contains this one.
//
// Without a line break `$` stands only at the end of the text, so the one
// match is the longest run of class members that ends the text (the leftmost
// start from which the greedy run reaches the end). With line breaks `$` also
// stands before each of them, and the pattern itself decides.
template <typename IsEnd>
std::string_view DeleteAtEnd(const Pattern::Compiled& pattern, std::string_view text,
                             bool lineBreaks, IsEnd isEnd, std::string& storage) {
  if (!lineBreaks) return WithoutTrailing(text, isEnd);
  if (pattern.ReplaceAllValid(text, "", storage)) return storage;
  return text;
}

// TrimMore of a valid text, as a view of either the text itself or `storage`.
// `lineBreaks` as for DeleteAtEnd.
//
// Every line break is itself a blank. Without one, `^` stands only at the
// start of the text, so the start pattern deletes the run of blanks that
// begins the text and the end pattern the run that ends what is left.
std::string_view Trim(std::string_view text, bool lineBreaks, std::string& storage) {
  if (text.empty()) return text;
  if (!lineBreaks) {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t next = start;
      if (!IsBlank(Utf8::Next(text, next))) break;
      start = next;
    }
    return WithoutTrailing(text.substr(start), IsBlank);
  }
  if (StartBlanks().ReplaceAllValid(text, "", storage)) text = storage;
  if (text.empty()) return text;
  std::string trimmed;
  if (EndBlanks().ReplaceAllValid(text, "", trimmed)) {
    storage = std::move(trimmed);
    text = storage;
  }
  return text;
}

// The rule's result from the pieces it keeps, which are `name` with some
// characters deleted: when nothing was deleted the name stays as it is.
bool Joined(std::string_view name, std::string_view first, std::string_view second,
            std::string_view third, std::string& out) {
  if (first.size() + second.size() + third.size() == name.size()) return false;
  out.clear();
  out.reserve(first.size() + second.size() + third.size());
  out.append(first).append(second).append(third);
  return true;
}

// Whether Remove_Spaces can change the name. Without a line break the
// trimmed pieces are views of the name: it changes exactly when a blank
// starts or ends it, or stands next to its last dot (or, without a dot, ends
// what the first trim leaves, which is covered by the first case).
bool SpacesMayChange(std::string_view name) {
  if (Internal::HasLineBreak(name)) return true;
  using Internal::FirstChar;
  using Internal::LastChar;
  if (IsBlank(FirstChar(name)) || IsBlank(LastChar(name))) return true;
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos &&
         (IsBlank(LastChar(name.substr(0, dot))) || IsBlank(FirstChar(name.substr(dot + 1))));
}

// Whether Remove_Spaces_Hyphens can change the name: as above, the trim
// changes it when a blank starts or ends it; otherwise the end pattern for
// names without a dot, or the one for the base, needs a member at the end.
bool SpacesHyphensMayChange(std::string_view name) {
  if (Internal::HasLineBreak(name)) return true;
  using Internal::FirstChar;
  using Internal::LastChar;
  if (IsBlank(FirstChar(name)) || IsBlank(LastChar(name))) return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return IsEndWithoutDot(LastChar(name));
  return IsEndOfBase(LastChar(name.substr(0, dot)));
}

}  // namespace

// ---- Pre-checks ----------------------------------------------------------

bool MayChange::Remove_ControlCharacters(std::string_view name) {
  return Internal::FindFirst(name, MayLeadControl, IsControl) != std::string_view::npos;
}

bool MayChange::Remove_Spaces(std::string_view name) {
  return SpacesMayChange(name);
}

bool MayChange::Remove_NoncomposableCombiningCharacters(std::string_view name) {
  return MayHoldMark(name);
}

bool MayChange::Remove_ZeroWidthCharacters(std::string_view name) {
  return Internal::FindFirstNonAscii(name, MayLeadZeroWidth, IsZeroWidth) != std::string_view::npos;
}

bool MayChange::Remove_EmojiModifiers(std::string_view name) {
  return FindEmoji(name, IsEmojiModifier) != std::string_view::npos;
}

bool MayChange::Remove_RegionalIndicatorSymbols(std::string_view name) {
  return FindEmoji(name, IsRegionalIndicator) != std::string_view::npos;
}

bool MayChange::Remove_Spaces_Hyphens(std::string_view name) {
  return SpacesHyphensMayChange(name);
}

// ---- In-place forms -------------------------------------------------------

bool InPlace::Remove_ControlCharacters(std::string_view name, std::string& out) {
  const std::size_t first = Internal::FindFirst(name, MayLeadControl, IsControl);
  if (first == std::string_view::npos) return false;
  Internal::DeleteFrom(name, first, IsControl, out);
  return true;
}

bool InPlace::Remove_Spaces(std::string_view name, std::string& out) {
  if (!SpacesMayChange(name)) return false;
  const bool lineBreaks = Internal::HasLineBreak(name);
  std::string storage;
  const std::string_view trimmed = Trim(name, lineBreaks, storage);
  const std::size_t dot = trimmed.rfind('.');
  std::string again;
  if (dot == std::string_view::npos)
    return Joined(name, Trim(trimmed, lineBreaks, again), {}, {}, out);
  std::string baseStorage;
  std::string extensionStorage;
  const std::string_view base = Trim(trimmed.substr(0, dot), lineBreaks, baseStorage);
  const std::string_view extension = Trim(trimmed.substr(dot + 1), lineBreaks, extensionStorage);
  return Joined(name, base, ".", extension, out);
}

bool InPlace::Remove_NoncomposableCombiningCharacters(std::string_view name, std::string& out) {
  static const Pattern::Compiled marks(R"(\p{M})");
  return MayHoldMark(name) && marks.ReplaceAllValid(name, "", out);
}

bool InPlace::Remove_ZeroWidthCharacters(std::string_view name, std::string& out) {
  const std::size_t first = Internal::FindFirstNonAscii(name, MayLeadZeroWidth, IsZeroWidth);
  if (first == std::string_view::npos) return false;
  Internal::DeleteFrom(name, first, IsZeroWidth, out);
  return true;
}

bool InPlace::Remove_EmojiModifiers(std::string_view name, std::string& out) {
  const std::size_t first = FindEmoji(name, IsEmojiModifier);
  if (first == std::string_view::npos) return false;
  Internal::DeleteFrom(name, first, IsEmojiModifier, out);
  return true;
}

bool InPlace::Remove_RegionalIndicatorSymbols(std::string_view name, std::string& out) {
  const std::size_t first = FindEmoji(name, IsRegionalIndicator);
  if (first == std::string_view::npos) return false;
  Internal::DeleteFrom(name, first, IsRegionalIndicator, out);
  return true;
}

bool InPlace::Remove_Spaces_Hyphens(std::string_view name, std::string& out) {
  if (!SpacesHyphensMayChange(name)) return false;
  const bool lineBreaks = Internal::HasLineBreak(name);
  std::string storage;
  const std::string_view trimmed = Trim(name, lineBreaks, storage);
  const std::size_t dot = trimmed.rfind('.');
  std::string endStorage;
  if (dot == std::string_view::npos) {
    return Joined(name,
                  DeleteAtEnd(EndWithoutDot(), trimmed, lineBreaks, IsEndWithoutDot, endStorage),
                  {}, {}, out);
  }
  const std::string_view base =
      DeleteAtEnd(EndOfBase(), trimmed.substr(0, dot), lineBreaks, IsEndOfBase, endStorage);
  return Joined(name, base, trimmed.substr(dot), {}, out);
}

std::string TrimMore(std::string_view text) {
  if (text.empty() || !Utf8::IsValid(text)) return std::string(text);
  std::string storage;
  return std::string(Trim(text, Internal::HasLineBreak(text), storage));
}

}  // namespace rules
