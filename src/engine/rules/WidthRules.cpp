// Width and script conversions: radicals and presentation forms to ordinary
// characters, compatibility ideographs to unified ones, full-width ASCII and
// half-width katakana to their preferred width, lower-case extensions, NFKC.
//
// The tables are applied through lookups built once instead of one
// replace-all pass per table entry; each rule first checks with a byte scan
// whether the name can hold any source at all, which is the common case.
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/UnicodeNormalizationInPlace.h"
#include "engine/Utf8.h"
#include "engine/rules/RadicalTable.h"
#include "engine/rules/RuleForm.h"
#include "engine/rules/Rules.h"
#include "engine/rules/WidthTables.h"

namespace rules {
namespace {

// Code point -> code point map; the first entry for a key wins, like an
// ordered series of replacements would. Keys that lie close together (the
// width tables) get a direct table, others a sorted array.
class CodePointMap {
 public:
  void Add(char32_t from, char32_t to) { entries_.emplace_back(from, to); }

  // Call once after the last Add.
  void Seal() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   entries_.end());
    if (!entries_.empty() && entries_.back().first - entries_.front().first < 4096) {
      low_ = entries_.front().first;
      dense_.assign(entries_.back().first - low_ + 1, 0);
      for (const auto& [from, to] : entries_) dense_[from - low_] = to;
    }
  }

  // The replacement of `cp`, or 0 when it has none.
  char32_t Find(char32_t cp) const {
    if (!dense_.empty()) return cp - low_ < dense_.size() ? dense_[cp - low_] : 0;
    auto it = std::lower_bound(entries_.begin(), entries_.end(), cp,
                               [](const auto& e, char32_t key) { return e.first < key; });
    return it != entries_.end() && it->first == cp ? it->second : 0;
  }

 private:
  std::vector<std::pair<char32_t, char32_t>> entries_;
  std::vector<char32_t> dense_;
  char32_t low_ = 0;
};

// Two code points -> one code point, kept as one map per second code point
// (the width tables have two of them).
class PairMap {
 public:
  void Add(char32_t first, char32_t second, char32_t to) {
    auto it = std::find_if(bySecond_.begin(), bySecond_.end(),
                           [second](const auto& e) { return e.first == second; });
    if (it == bySecond_.end()) it = bySecond_.insert(bySecond_.end(), {second, CodePointMap()});
    it->second.Add(first, to);
  }

  void Seal() {
    for (auto& entry : bySecond_) entry.second.Seal();
  }

  char32_t Find(char32_t first, char32_t second) const {
    for (const auto& [key, map] : bySecond_) {
      if (key == second) return map.Find(first);
    }
    return 0;
  }

 private:
  std::vector<std::pair<char32_t, CodePointMap>> bySecond_;
};

// ---- Radicals ---------------------------------------------------------------

struct RadicalData {
  CodePointMap map;
  Utf8::CodePointSet sources;
};

const RadicalData& Radicals() {
  static const RadicalData data = [] {
    RadicalData d;
    for (std::size_t i = 0; i < kRadicalCount; ++i) {
      d.map.Add(kRadicalSources[i], kRadicalTargets[i]);
      d.sources.Add(kRadicalSources[i]);
    }
    d.map.Seal();
    d.sources.Seal();
    return d;
  }();
  return data;
}

// ---- Width ------------------------------------------------------------------

// The ordered replacements of the three width tables collapse into four
// stages: two-character sources that start with a half-width kana, every
// single-character source before the late pairs (digits, low line, Latin,
// punctuation, kana), two-character sources that start with a full-width
// kana, and the lone half-width marks. No stage's output is a source of an
// earlier stage, the second characters of pairs are never first characters
// or early singles, and early-pair targets never start a late pair, so one
// left-to-right pass that tries the stages in order at each position gives
// the same text as the full series of replace-all passes.
struct WidthData {
  PairMap earlyPairs;
  CodePointMap singles;
  PairMap latePairs;
  CodePointMap lateSingles;
  Utf8::CodePointSet pairSeconds;
  // The last character of every source: a match always holds one.
  Utf8::CodePointSet lastOfSource;
};

const WidthData& Width() {
  static const WidthData data = [] {
    WidthData d;
    auto addSingle = [&d](const WidthPair& p, bool late) {
      (late ? d.lateSingles : d.singles).Add(p.source[0], p.target);
      d.lastOfSource.Add(p.source[0]);
    };
    for (const WidthPair& p : kWidthDigits) addSingle(p, false);
    for (const WidthPair& p : kWidthLatin) addSingle(p, false);
    // The katakana list is a series of runs of pairs and of single sources;
    // each change of source length starts the next stage.
    int stage = 0;
    bool lastWasPair = kWidthKatakana.front().source[1] != 0;
    for (const WidthPair& p : kWidthKatakana) {
      const bool isPair = p.source[1] != 0;
      if (isPair != lastWasPair) ++stage;
      lastWasPair = isPair;
      if (isPair) {
        (stage < 2 ? d.earlyPairs : d.latePairs).Add(p.source[0], p.source[1], p.target);
        d.pairSeconds.Add(p.source[1]);
        d.lastOfSource.Add(p.source[1]);
      } else {
        addSingle(p, stage >= 2);
      }
    }
    d.earlyPairs.Seal();
    d.singles.Seal();
    d.latePairs.Seal();
    d.lateSingles.Seal();
    d.pairSeconds.Seal();
    d.lastOfSource.Seal();
    return d;
  }();
  return data;
}

// Writes the width conversion of `text` to `p` and returns the end, or
// nullptr when the text is not valid UTF-8. No source is ASCII and no target
// is longer than four bytes, so twice the text's size is always room enough.
char* ConvertWidth(std::string_view text, char* p) {
  const WidthData& w = Width();
  const unsigned char* s = Utf8::Bytes(text);
  const std::size_t n = text.size();
  // Decodes the character at `pos` into `cp` and moves past it; false when the
  // bytes there are not well-formed.
  const auto next = [text](std::size_t& pos, char32_t& cp) {
    const Utf8::Char c = Utf8::DecodeChecked(text, pos);
    cp = c.cp;
    pos += c.length;
    return c.length != 0;
  };
  std::size_t pos = 0;  // just after `c`
  char32_t c = 0;
  bool has = n > 0;
  if (has && !next(pos, c)) return nullptr;
  while (has) {
    if (c < 0x80 && (pos == n || s[pos] < 0x80)) {
      // ASCII followed by ASCII or the end: nothing to convert here.
      *p++ = static_cast<char>(c);
      has = pos < n;
      if (has) c = s[pos++];
      continue;
    }
    std::size_t afterNext = pos;
    const bool hasNext = pos < n;
    char32_t following = 0;
    if (hasNext && !next(afterNext, following)) return nullptr;
    const bool nextIsMark = hasNext && w.pairSeconds.Contains(following);

    char32_t pairTarget = nextIsMark ? w.earlyPairs.Find(c, following) : 0;
    char32_t c1 = c;
    if (pairTarget == 0) {
      if (char32_t t = w.singles.Find(c)) c1 = t;
      if (nextIsMark) pairTarget = w.latePairs.Find(c1, following);
    }
    if (pairTarget != 0) {
      p = Utf8::EncodeTo(p, pairTarget);
      pos = afterNext;
      has = pos < n;
      if (has && !next(pos, c)) return nullptr;
      continue;
    }
    const char32_t c2 = w.lateSingles.Find(c1);
    p = Utf8::EncodeTo(p, c2 != 0 ? c2 : c1);
    c = following;
    pos = afterNext;
    has = hasNext;
  }
  return p;
}

// ---- Normalization and case -------------------------------------------------

// Full default lower-case mapping (root locale) of a valid UTF-8 text, with
// its context rules (final sigma) applied within the text. Sets `ok` to false
// if ICU fails.
std::string IcuLower(std::string_view text, bool& ok) {
  ok = false;
  UErrorCode err = U_ZERO_ERROR;
  std::u16string utf16(text.size(), u'\0');
  int32_t len16 = 0;
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &len16, text.data(),
                static_cast<int32_t>(text.size()), &err);
  if (U_FAILURE(err)) return {};
  utf16.resize(len16);

  std::u16string lower(utf16.size() + 8, u'\0');
  err = U_ZERO_ERROR;
  int32_t lowerLen =
      u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(), len16, "", &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    lower.assign(lowerLen, u'\0');
    err = U_ZERO_ERROR;
    lowerLen = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(), len16,
                            "", &err);
  }
  if (U_FAILURE(err)) return {};
  lower.resize(lowerLen);

  std::string out(static_cast<std::size_t>(lowerLen) * 3, '\0');
  int32_t len8 = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len8, lower.data(), lowerLen, &err);
  if (U_FAILURE(err)) return {};
  out.resize(len8);
  ok = true;
  return out;
}

// Rules never throw: should anything inside fail (memory), the name stays.
template <typename F>
bool Guarded(F&& body) {
  try {
    return body();
  } catch (...) {
    return false;
  }
}

bool MayHoldRadical(std::string_view name) {
  return Radicals().sources.MayOccurIn(name);
}

// An empty extension drops its dot, so a name ending in "." always changes
// even when nothing is converted.
bool WidthMayChange(std::string_view name) {
  return (!name.empty() && name.back() == '.') || Width().lastOfSource.MayOccurIn(name);
}

// Whether the extension needs lower-casing (or is "jpeg"): the extension of an
// ASCII name that has neither capitals nor "jpeg" stays.
bool ExtensionMayChange(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot + 1);
  for (unsigned char c : ext) {
    if (c >= 0x80 || (c >= 'A' && c <= 'Z')) return true;
  }
  return ext == "jpeg";
}

}  // namespace

// ---- Pre-checks ----------------------------------------------------------

bool MayChange::Resolve_Undesirable_CJK_Characters(std::string_view name) {
  return MayHoldRadical(name);
}

// A text that is already NFC holds no character of the protection class (they
// all have NFC_Quick_Check=No), so composing it changes nothing.
bool MayChange::Convert_CompatibilityIdeographs(std::string_view name) {
  return UnicodeNormalization::MayNeedNfc(name);
}

bool MayChange::Replace_Other(std::string_view name) {
  return WidthMayChange(name);
}

bool MayChange::Convert_ExtensionsLowerCase(std::string_view name) {
  return ExtensionMayChange(name);
}

bool MayChange::Convert_NFKC(std::string_view name) {
  return UnicodeNormalization::MayNeedNfkc(name);
}

// ---- In-place forms -------------------------------------------------------

bool InPlace::Resolve_Undesirable_CJK_Characters(std::string_view name, std::string& out) {
  return Guarded([&]() -> bool {
    const RadicalData& r = Radicals();
    if (!r.sources.MayOccurIn(name)) return false;
    // No source is ASCII and no target is longer than four bytes.
    out.resize(name.size() * 2);
    char* p = out.data();
    std::size_t pos = 0;
    while (pos < name.size()) {
      const char32_t cp = Utf8::Next(name, pos);
      p = Utf8::EncodeTo(p, r.sources.Contains(cp) ? r.map.Find(cp) : cp);
    }
    out.resize(p - out.data());
    return true;
  });
}

bool InPlace::Convert_CompatibilityIdeographs(std::string_view name, std::string& out) {
  return Guarded(
      [&]() -> bool { return UnicodeNormalization::InPlace::NFC_SafetyMore2(name, out); });
}

bool InPlace::Replace_Other(std::string_view name, std::string& out) {
  return Guarded([&]() -> bool {
    if (!WidthMayChange(name)) return false;
    const std::size_t dot = name.rfind('.');
    const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    out.resize(name.size() * 2);
    char* p = ConvertWidth(base, out.data());
    if (p == nullptr) return false;
    if (!ext.empty()) {
      *p++ = '.';
      p = std::copy(ext.begin(), ext.end(), p);
    }
    out.resize(p - out.data());
    return true;
  });
}

bool InPlace::Convert_ExtensionsLowerCase(std::string_view name, std::string& out) {
  return Guarded([&]() -> bool {
    if (!ExtensionMayChange(name)) return false;
    const std::size_t dot = name.rfind('.');
    const std::string_view ext = name.substr(dot + 1);
    // The base is copied as it is.
    if (Utf8::IsAscii(ext)) {
      // The full mapping of ASCII is plain A-Z -> a-z.
      out.assign(name);
      for (std::size_t i = dot + 1; i < out.size(); ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
      }
    } else {
      bool ok = false;
      const std::string lowered = IcuLower(ext, ok);
      if (!ok) return false;
      out.clear();
      out.reserve(dot + 1 + lowered.size());
      out.append(name.substr(0, dot + 1)).append(lowered);
    }
    if (std::string_view(out).substr(dot + 1) == "jpeg") out.replace(dot + 1, 4, "jpg");
    return true;
  });
}

bool InPlace::Convert_NFKC(std::string_view name, std::string& out) {
  return Guarded([&]() -> bool { return UnicodeNormalization::InPlace::NFKC(name, out); });
}

}  // namespace rules
