// Width and script conversions: radicals and presentation forms to ordinary
// characters, compatibility ideographs to unified ones, full-width ASCII and
// half-width katakana to their preferred width, lower-case extensions, NFKC.
//
// The tables are applied through lookups built once instead of one
// replace-all pass per table entry; each rule first checks with a byte scan
// whether the name can hold any source at all, which is the common case.
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/UnicodeNormalization.h"
#include "engine/Utf8.h"
#include "engine/rules/RadicalTable.h"
#include "engine/rules/SR.h"
#include "engine/rules/WidthTables.h"

namespace SR {
namespace {

// Sorted key -> code point map; the first entry for a key wins, like an
// ordered series of replacements would.
template <typename Key>
class SortedMap {
 public:
  void Add(Key from, char32_t to) { entries_.emplace_back(from, to); }

  void Seal() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   entries_.end());
  }

  // The replacement of `key`, or 0 when it has none.
  char32_t Find(Key key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const auto& e, Key k) { return e.first < k; });
    return it != entries_.end() && it->first == key ? it->second : 0;
  }

 private:
  std::vector<std::pair<Key, char32_t>> entries_;
};

using CodePointMap = SortedMap<char32_t>;

// Two code points -> one code point.
class PairMap {
 public:
  void Add(char32_t first, char32_t second, char32_t to) { map_.Add(Key(first, second), to); }
  void Seal() { map_.Seal(); }
  char32_t Find(char32_t first, char32_t second) const { return map_.Find(Key(first, second)); }

 private:
  static std::uint64_t Key(char32_t first, char32_t second) {
    return (static_cast<std::uint64_t>(first) << 32) | second;
  }
  SortedMap<std::uint64_t> map_;
};

// The first two UTF-8 bytes of every code point that a match needs. A name
// in which no such byte pair occurs cannot contain a match.
class PrefixFilter {
 public:
  void Add(char32_t cp) {
    if (cp < 0x80) {
      always_ = true;  // a single-byte key cannot be told by its prefix
      return;
    }
    const std::string bytes = Utf8::Encode(cp);
    bits_.set((static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]));
  }

  bool MayMatch(std::string_view text) const {
    if (always_) return true;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (s[i] >= 0xC0 && bits_.test((s[i] << 8) | s[i + 1])) return true;
    }
    return false;
  }

 private:
  std::bitset<65536> bits_;
  bool always_ = false;
};

std::u32string Decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) out.push_back(Utf8::Next(text, pos));
  return out;
}

// ---- Radicals ---------------------------------------------------------------

struct RadicalData {
  CodePointMap map;
  PrefixFilter filter;
};

const RadicalData& Radicals() {
  static const RadicalData data = [] {
    RadicalData d;
    for (std::size_t i = 0; i < kRadicalCount; ++i) {
      d.map.Add(kRadicalSources[i], kRadicalTargets[i]);
      d.filter.Add(kRadicalSources[i]);
    }
    d.map.Seal();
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
  PrefixFilter filter;
};

const WidthData& Width() {
  static const WidthData data = [] {
    WidthData d;
    auto addFilter = [&d](const WidthPair& p) {
      // A match always holds the last character of its source.
      d.filter.Add(p.source[1] != 0 ? p.source[1] : p.source[0]);
    };
    for (const WidthPair& p : kWidthDigits) {
      d.singles.Add(p.source[0], p.target);
      addFilter(p);
    }
    for (const WidthPair& p : kWidthLatin) {
      d.singles.Add(p.source[0], p.target);
      addFilter(p);
    }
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
      } else {
        (stage < 2 ? d.singles : d.lateSingles).Add(p.source[0], p.target);
      }
      addFilter(p);
    }
    d.earlyPairs.Seal();
    d.singles.Seal();
    d.latePairs.Seal();
    d.lateSingles.Seal();
    return d;
  }();
  return data;
}

void AppendWidthConverted(std::string& out, std::string_view text) {
  const WidthData& w = Width();
  const std::u32string cps = Decode(text);
  const std::size_t n = cps.size();
  for (std::size_t i = 0; i < n;) {
    const char32_t c = cps[i];
    if (i + 1 < n) {
      if (char32_t t = w.earlyPairs.Find(c, cps[i + 1])) {
        Utf8::Append(out, t);
        i += 2;
        continue;
      }
    }
    char32_t c1 = w.singles.Find(c);
    if (c1 == 0) c1 = c;
    if (i + 1 < n) {
      if (char32_t t = w.latePairs.Find(c1, cps[i + 1])) {
        Utf8::Append(out, t);
        i += 2;
        continue;
      }
    }
    const char32_t c2 = w.lateSingles.Find(c1);
    Utf8::Append(out, c2 != 0 ? c2 : c1);
    ++i;
  }
}

// ---- Normalization and case -------------------------------------------------

// True when ICU says the (valid UTF-8) text is already in the form; then the
// form leaves it as it is.
bool IsNormalized(const icu::Normalizer2* (*instance)(UErrorCode&), std::string_view text) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* norm = instance(err);
  if (U_FAILURE(err) || norm == nullptr) return false;
  const UBool ok =
      norm->isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), err);
  return U_SUCCESS(err) && ok;
}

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
std::string Guarded(std::string_view name, F&& body) {
  try {
    return body();
  } catch (...) {
    return std::string(name);
  }
}

}  // namespace

std::string Resolve_Undesirable_CJK_Characters(std::string_view name) {
  return Guarded(name, [name]() -> std::string {
    const RadicalData& r = Radicals();
    if (!r.filter.MayMatch(name) || !Utf8::IsValid(name)) return std::string(name);
    std::string out;
    out.reserve(name.size() + 4);
    for (std::size_t pos = 0; pos < name.size();) {
      const char32_t cp = Utf8::Next(name, pos);
      const char32_t to = r.map.Find(cp);
      Utf8::Append(out, to != 0 ? to : cp);
    }
    return out;
  });
}

std::string Convert_CompatibilityIdeographs(std::string_view name) {
  return Guarded(name, [name]() -> std::string {
    // A text that is already NFC holds no character of the protection class
    // (they all have NFC_Quick_Check=No), so composing it changes nothing.
    if (Utf8::IsAscii(name) || !Utf8::IsValid(name) ||
        IsNormalized(&icu::Normalizer2::getNFCInstance, name)) {
      return std::string(name);
    }
    return UnicodeNormalization::NFC_SafetyMore2(name);
  });
}

std::string Replace_Other(std::string_view name) {
  return Guarded(name, [name]() -> std::string {
    // An empty extension drops its dot, so a name ending in "." always
    // changes even when nothing is converted.
    const bool endsWithDot = !name.empty() && name.back() == '.';
    if (!endsWithDot && !Width().filter.MayMatch(name)) return std::string(name);
    if (!Utf8::IsValid(name)) return std::string(name);

    const std::size_t dot = name.rfind('.');
    const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    std::string out;
    out.reserve(name.size() + 4);
    AppendWidthConverted(out, base);
    if (!ext.empty()) {
      out.push_back('.');
      out.append(ext);
    }
    return out;
  });
}

std::string Convert_ExtensionsLowerCase(std::string_view name) {
  return Guarded(name, [name]() -> std::string {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::string(name);
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = name.substr(dot + 1);

    bool ascii = true;
    bool upper = false;
    for (unsigned char c : ext) {
      if (c >= 0x80) {
        ascii = false;
      } else if (c >= 'A' && c <= 'Z') {
        upper = true;
      }
    }
    if (ascii && !upper && ext != "jpeg") return std::string(name);
    if (!Utf8::IsValid(name)) return std::string(name);

    std::string lowered;
    if (ascii) {
      // The full mapping of ASCII is plain A-Z -> a-z.
      lowered.assign(ext);
      for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    } else {
      bool ok = false;
      lowered = IcuLower(ext, ok);
      if (!ok) return std::string(name);
    }
    if (lowered == "jpeg") lowered = "jpg";

    std::string out;
    out.reserve(base.size() + 1 + lowered.size());
    out.append(base);
    out.push_back('.');
    out.append(lowered);
    return out;
  });
}

std::string Convert_NFKC(std::string_view name) {
  return Guarded(name, [name]() -> std::string {
    if (Utf8::IsAscii(name) || !Utf8::IsValid(name) ||
        IsNormalized(&icu::Normalizer2::getNFKCInstance, name)) {
      return std::string(name);
    }
    return UnicodeNormalization::NFKC(name);
  });
}

}  // namespace SR
