/*
 * Front ends that run patterns through a per-thread cache of compiled patterns. They replace every
 * match, replace the first match with \0 to \9 group references, return the text of the first
 * match, or test for a match with the whole text taken as one line. Character start positions
 * become byte offsets through Utf8::ByteOffsetOfChar, and a negative start counts as 0. Compile
 * errors show an alert in three of the four routines, and each routine returns something different
 * on such an error.
 */
#include "engine/RegEx.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Alert.h"
#include "engine/Pattern.h"
#include "engine/Utf8.h"
#include "l10n/Localized.h"

namespace {

// Compiling is pure, so a compiled pattern can stand in for a fresh compile of
// the same text with the same options. Kept per thread; bounded.
const Pattern::Compiled& Cached(std::string_view pattern, Pattern::Options options) {
  // unique_ptr keeps each Compiled at a fixed address while the map rehashes. A returned reference
  // stays valid only until a later call on this thread clears the map, and each caller here uses
  // it within one call.
  thread_local std::unordered_map<std::string, std::unique_ptr<Pattern::Compiled>> cache;
  std::string key;
  key.reserve(pattern.size() + 2);
  // The options prefix the text: a caseless multi-line "a.b" is keyed "ima.b", so the same text
  // with other options compiles separately.
  key.push_back(options.caseLess ? 'i' : '-');
  key.push_back(options.multiLine ? 'm' : '-');
  key.append(pattern);
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  // At 512 entries the whole cache is dropped instead of evicting single patterns.
  if (cache.size() >= 512) cache.clear();
  auto compiled = std::make_unique<Pattern::Compiled>(pattern, options);
  return *cache.emplace(std::move(key), std::move(compiled)).first->second;
}

}  // namespace

namespace RegExMBSGeneral {

std::string RegExMBS_ReplaceAll(std::string_view source, std::string_view pattern,
                                std::string_view replacement, bool caseLess) {
  if (source.empty() || pattern.empty()) return std::string();
  const Pattern::Compiled& re = Cached(pattern, {caseLess, true});
  if (!re.ok()) {
    Alert::Show("RegEx Error: \n" + re.error());
    return std::string(source);
  }
  // ReplaceAll checks UTF-8 itself, and the subject comes back unchanged when it is invalid or
  // nothing matched.
  return re.ReplaceAll(source, replacement);
}

}  // namespace RegExMBSGeneral

namespace RegExBuiltin {

std::string Replace(std::string_view source, std::string_view pattern, std::string_view replacement,
                    std::int64_t startPosition, bool caseSensitive) {
  if (source.empty() || pattern.empty()) return std::string(source);
  // Only exact whole-pattern matches are caught; "^x" passes through.
  if (pattern == "^" || pattern == "$" || pattern == "\\b") {
    Alert::Show(kAlert_Metacharacters());
    return std::string(source);
  }
  const Pattern::Compiled& re = Cached(pattern, {!caseSensitive, true});
  if (!re.ok()) {
    Alert::Show("RegEx error: \n" + re.error());
    // Unlike RegExMBS_ReplaceAll, a compile error gives "" rather than the source.
    return std::string();
  }
  if (!Utf8::IsValid(source)) return std::string(source);
  const std::size_t start = Utf8::ByteOffsetOfChar(source, startPosition < 0 ? 0 : startPosition);
  // Ten pairs cover \0 (the whole match) through \9.
  constexpr int kGroups = 10;
  std::size_t groups[2 * kGroups];
  if (!re.Search(source, start, groups, kGroups)) return std::string(source);

  std::string out(source.substr(0, groups[0]));
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    char c = replacement[i];
    // With pattern "(a)b" on "xab" and replacement "<\1>", group 1 is bytes 1..2, so the result is
    // "x<a>".
    if (c == '\\' && i + 1 < replacement.size() && replacement[i + 1] >= '0' &&
        replacement[i + 1] <= '9') {
      int g = replacement[i + 1] - '0';
      if (groups[2 * g] != std::string_view::npos) {
        out.append(source.substr(groups[2 * g], groups[2 * g + 1] - groups[2 * g]));
      }
      // Skips the digit. A backslash not followed by a digit, including a trailing one, is copied
      // literally.
      ++i;
    } else {
      out.push_back(c);
    }
  }
  out.append(source.substr(groups[1]));
  return out;
}

}  // namespace RegExBuiltin

namespace UnicodeNormalization {

std::string MachStr(std::string_view source, std::string_view pattern, std::int64_t startPosition,
                    bool caseSensitive) {
  if (source.empty() || pattern.empty()) return std::string();
  const Pattern::Compiled& re = Cached(pattern, {!caseSensitive, true});
  // No alert here: a bad pattern, invalid UTF-8 and no match all give "".
  if (!re.ok() || !Utf8::IsValid(source)) return std::string();
  std::size_t groups[2];
  const std::size_t start = Utf8::ByteOffsetOfChar(source, startPosition < 0 ? 0 : startPosition);
  if (!re.Search(source, start, groups, 1)) return std::string();
  // An empty match also gives "", so it cannot be told apart from no match.
  return std::string(source.substr(groups[0], groups[1] - groups[0]));
}

bool Mach_TreatAsOneLIne(std::string_view source, std::string_view pattern,
                         std::int64_t startPosition, bool caseSensitive) {
  if (source.empty() || pattern.empty()) return false;
  // multiLine false: ^ and $ match only at the ends of the whole text.
  const Pattern::Compiled& re = Cached(pattern, {!caseSensitive, false});
  if (!re.ok()) {
    Alert::Show("RegEx error: \n" + re.error());
    return false;
  }
  if (!Utf8::IsValid(source)) return false;
  const std::size_t start = Utf8::ByteOffsetOfChar(source, startPosition < 0 ? 0 : startPosition);
  return re.Search(source, start);
}

}  // namespace UnicodeNormalization
