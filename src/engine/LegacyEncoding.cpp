#include "engine/LegacyEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

#include "engine/Utf8.h"

namespace LegacyEncoding {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first byte sequence it cannot map. Converters
// are not shareable between threads, and the CLI decodes on several: one set
// per thread, opened on first use.
UConverter* ConverterFor(Encoding encoding) {
  thread_local Converter converters[4];
  Converter& slot = converters[static_cast<int>(encoding)];
  if (!slot) {
    const char* icuName = encoding == Encoding::CP932   ? "windows-31j"
                          : encoding == Encoding::EucJp ? "EUC-JP"
                                                        : "windows-1252";
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(ucnv_open(icuName, &status));
    if (U_FAILURE(status)) {
      slot.reset();
      return nullptr;
    }
    ucnv_setToUCallBack(slot.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
      slot.reset();
      return nullptr;
    }
  }
  ucnv_reset(slot.get());
  return slot.get();
}

bool IsAsciiLetter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Letters of Latin-1 and the few of CP1252's upper half (Š, Œ, Ž, š, œ, ž, Ÿ).
bool IsAccentedLatin(char32_t c) {
  return (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c == 0x160 || c == 0x161 ||
         c == 0x152 || c == 0x153 || c == 0x17D || c == 0x17E || c == 0x178;
}

bool IsLatinLetter(char32_t c) {
  return IsAsciiLetter(c) || IsAccentedLatin(c);
}

// Punctuation of CP1252 that real Western names do use.
bool IsCommonWesternPunctuation(char32_t c) {
  return c == 0x2013 || c == 0x2014 || c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D ||
         c == 0xB0 || c == 0xA9 || c == 0xAE || c == 0xA0;
}

bool IsKana(char32_t c) {
  return (c >= 0x3041 && c <= 0x3096) || (c >= 0x309D && c <= 0x30FF);
}

bool IsKanji(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || c == 0x3005;
}

// Full-width forms and CJK punctuation: part of a Japanese run, worth less.
bool IsJapaneseSymbol(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E);
}

bool IsJapanese(char32_t c) {
  return IsKana(c) || IsKanji(c) || IsJapaneseSymbol(c);
}

bool IsHalfWidthKana(char32_t c) {
  return c >= 0xFF66 && c <= 0xFF9F;
}

}  // namespace

const char* Name(Encoding encoding) {
  switch (encoding) {
    case Encoding::CP932:
      return "CP932";
    case Encoding::EucJp:
      return "EUC-JP";
    case Encoding::CP1252:
      return "CP1252";
    case Encoding::None:
      break;
  }
  return "";
}

std::optional<Choice> ParseChoice(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "auto") return Choice::Auto;
  if (lower == "none") return Choice::None;
  if (lower == "cp932") return Choice::CP932;
  if (lower == "euc-jp") return Choice::EucJp;
  if (lower == "cp1252") return Choice::CP1252;
  return std::nullopt;
}

bool Decode(std::string_view bytes, Encoding encoding, std::string& out) {
  out.clear();
  if (encoding == Encoding::None) return false;
  UConverter* converter = ConverterFor(encoding);
  if (converter == nullptr) return false;
  // No byte of these encodings gives more than two UTF-16 units.
  thread_local std::vector<UChar> units;
  units.resize(bytes.size() * 2 + 2);
  UChar* target = units.data();
  const char* source = bytes.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(converter, &target, units.data() + units.size(), &source,
                 bytes.data() + bytes.size(), nullptr, true, &status);
  if (U_FAILURE(status)) return false;
  const auto length = static_cast<int32_t>(target - units.data());
  for (int32_t i = 0; i < length; ++i) {
    if (units[i] >= 0x80 && units[i] <= 0x9F) return false;
  }
  out.resize(static_cast<std::size_t>(length) * 3);
  int32_t written = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, units.data(), length,
              &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(written));
  return true;
}

int Plausibility(std::string_view utf8) {
  std::vector<char32_t> cps;
  for (std::size_t pos = 0; pos < utf8.size();) cps.push_back(Utf8::Next(utf8, pos));
  const std::size_t n = cps.size();
  auto at = [&](std::size_t i) -> char32_t { return i < n ? cps[i] : 0; };
  int score = 0;
  for (std::size_t i = 0; i < n;) {
    const char32_t c = cps[i];
    const char32_t prev = i > 0 ? cps[i - 1] : 0;
    if (IsJapanese(c)) {
      // A run of Japanese text. One character squeezed between two Latin
      // letters is what a Western accented letter looks like read as CP932.
      std::size_t end = i;
      int run = 0;
      while (end < n && IsJapanese(cps[end])) {
        run += IsKana(cps[end]) ? 4 : IsKanji(cps[end]) ? 3 : 2;
        ++end;
      }
      if (end - i == 1 && IsLatinLetter(prev) && IsLatinLetter(at(end))) {
        score -= 3;
      } else {
        score += run;
      }
      i = end;
      continue;
    }
    if (IsHalfWidthKana(c)) {
      // Real half-width names are runs that start with a full syllable, and
      // their sound marks follow letters that take them. EUC-JP read as CP932
      // gives lone letters, small kana and stray marks; even a clean run
      // scores below the kanji the same bytes make in EUC-JP.
      std::size_t end = i;
      while (end < n && IsHalfWidthKana(cps[end])) ++end;
      const bool badStart = (c >= 0xFF67 && c <= 0xFF70) || c == 0xFF9E || c == 0xFF9F;
      if (end - i == 1 || badStart) {
        score -= 3 * static_cast<int>(end - i);
      } else {
        score += static_cast<int>(end - i);
        for (std::size_t k = i + 1; k < end; ++k) {
          const char32_t before = cps[k - 1];
          const bool takesVoicing = before == 0xFF73 || (before >= 0xFF76 && before <= 0xFF84) ||
                                    (before >= 0xFF8A && before <= 0xFF8E);
          const bool takesSemi = before >= 0xFF8A && before <= 0xFF8E;
          if (cps[k] == 0xFF9E) score += takesVoicing ? 3 : -5;
          if (cps[k] == 0xFF9F) score += takesSemi ? 3 : -5;
        }
      }
      i = end;
      continue;
    }
    if (c >= 0xFF61 && c <= 0xFF65) {
      score -= 3;  // half-width 。「」、・: the lead bytes of EUC-JP kana
    } else if (c >= 0xE000 && c <= 0xF8FF) {
      score -= 8;  // user-defined area: no real name is written in it
    } else if (IsAccentedLatin(c)) {
      score += (IsLatinLetter(prev) || IsLatinLetter(at(i + 1))) ? 3 : 0;
    } else if (c >= 0x80 && !IsCommonWesternPunctuation(c)) {
      score -= 2;  // symbols and other scripts
    }
    ++i;
  }
  return score;
}

Encoding DecodeAs(std::string_view bytes, Choice choice, std::string& out) {
  out.clear();
  switch (choice) {
    case Choice::None:
      return Encoding::None;
    case Choice::CP932:
      return Decode(bytes, Encoding::CP932, out) ? Encoding::CP932 : Encoding::None;
    case Choice::EucJp:
      return Decode(bytes, Encoding::EucJp, out) ? Encoding::EucJp : Encoding::None;
    case Choice::CP1252:
      return Decode(bytes, Encoding::CP1252, out) ? Encoding::CP1252 : Encoding::None;
    case Choice::Auto:
      break;
  }
  Encoding best = Encoding::None;
  int bestScore = 0;
  std::string candidate;
  for (Encoding e : {Encoding::CP932, Encoding::EucJp, Encoding::CP1252}) {
    if (!Decode(bytes, e, candidate)) continue;
    const int score = Plausibility(candidate);
    if (best == Encoding::None || score > bestScore) {
      best = e;
      bestScore = score;
      out.swap(candidate);
    }
  }
  if (best == Encoding::None) out.clear();
  return best;
}

}  // namespace LegacyEncoding
