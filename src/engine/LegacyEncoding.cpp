#include "engine/LegacyEncoding.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "engine/EncodingModel.h"
#include "engine/Utf8.h"

namespace LegacyEncoding {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

constexpr int kEncodings = 8;

const char* IcuName(Encoding encoding) {
  switch (encoding) {
    case Encoding::CP932:
      return "windows-31j";
    case Encoding::EucJp:
      return "EUC-JP";
    case Encoding::CP1252:
      return "windows-1252";
    case Encoding::CP1251:
      return "windows-1251";
    case Encoding::Koi8R:
      return "KOI8-R";
    case Encoding::CP866:
      return "ibm-866_P100-1995";
    case Encoding::CP437:
      return "ibm-437_P100-1995";
    case Encoding::None:
      break;
  }
  return nullptr;
}

// A converter that stops at the first sequence it cannot map, either way.
// Converters are not shareable between threads, and the CLI decodes on
// several: one set per thread, opened on first use.
UConverter* ConverterFor(Encoding encoding) {
  thread_local Converter converters[kEncodings];
  Converter& slot = converters[static_cast<int>(encoding)];
  if (!slot) {
    const char* icuName = IcuName(encoding);
    if (icuName == nullptr) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(ucnv_open(icuName, &status));
    if (U_FAILURE(status)) {
      slot.reset();
      return nullptr;
    }
    ucnv_setToUCallBack(slot.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(slot.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    ucnv_setFallback(slot.get(), false);
    if (U_FAILURE(status)) {
      slot.reset();
      return nullptr;
    }
  }
  ucnv_reset(slot.get());
  return slot.get();
}

// ICU's EUC-JP reads six JIS X 0208 symbols as Windows does (～ for the
// wave dash); glibc's iconv, Python and nkf, and so the Unix systems that
// wrote EUC-JP names, read them as JIS X 0208 maps them. Only those two
// bytes stand for them: the same characters from other bytes stay.
void ToJisForms(std::string_view bytes, UChar* units, const int32_t* offsets, int32_t length) {
  struct JisForm {
    unsigned char first, second;
    UChar windows, jis;
  };
  static constexpr JisForm kForms[] = {{0xA1, 0xC1, 0xFF5E, 0x301C}, {0xA1, 0xC2, 0x2225, 0x2016},
                                       {0xA1, 0xDD, 0xFF0D, 0x2212}, {0xA1, 0xF1, 0xFFE0, 0x00A2},
                                       {0xA1, 0xF2, 0xFFE1, 0x00A3}, {0xA2, 0xCC, 0xFFE2, 0x00AC}};
  for (int32_t i = 0; i < length; ++i) {
    if (units[i] < 0x2000 || offsets[i] < 0) continue;
    const auto at = static_cast<std::size_t>(offsets[i]);
    if (at + 1 >= bytes.size()) continue;
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    for (const JisForm& f : kForms) {
      if (f.first == first && f.second == second && f.windows == units[i]) units[i] = f.jis;
    }
  }
}

constexpr Encoding kCandidates[] = {Encoding::CP932,  Encoding::EucJp, Encoding::CP1252,
                                    Encoding::CP1251, Encoding::Koi8R, Encoding::CP866};

// CP1252's bytes 0x80..0x9F; 0 where it has none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool EncodeCp1252(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = Utf8::Next(utf8, pos);
    if (c < 0x100) {
      out += static_cast<char>(c);
      continue;
    }
    int byte = -1;
    for (int i = 0; i < 32; ++i) {
      if (kCp1252High[i] == c) byte = 0x80 + i;
    }
    if (byte < 0) return false;
    out += static_cast<char>(byte);
  }
  return true;
}

// CP437's bytes 0x80..0xFF as the characters DOS shows for them.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// By table rather than by ICU: extractors differ on a few characters (µ or
// Greek mu for 0xE6, ß or Greek beta for 0xE1), and both must map back.
bool EncodeCp437(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = Utf8::Next(utf8, pos);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    int byte = c == 0x3BC ? 0xE6 : c == 0x3B2 ? 0xE1 : -1;
    for (int i = 0; i < 128 && byte < 0; ++i) {
      if (kCp437High[i] == c) byte = 0x80 + i;
    }
    if (byte < 0) return false;
    out += static_cast<char>(byte);
  }
  return true;
}

bool IsKanaOrKanji(char32_t c) {
  return (c >= 0x3041 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0x3400 && c <= 0x4DBF) || c == 0x3005;
}

int CountIf(std::string_view utf8, bool (*pred)(char32_t)) {
  int n = 0;
  for (std::size_t pos = 0; pos < utf8.size();) n += pred(Utf8::Next(utf8, pos)) ? 1 : 0;
  return n;
}

bool IsCyrillicLetter(char32_t c) {
  return c >= 0x410 && c <= 0x451;
}

// True when the name's only letters are lone bytes beyond ASCII, each
// between separators, digits or the ends of the name ("à.png", "Б 2015.pdf"):
// each reading is then one letter among others, which no model can tell
// apart. ASCII words beside them ("à jour") do say which language it is.
bool OnlyLoneLetters(std::string_view bytes) {
  auto isLetter = [](unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; };
  std::size_t stem = bytes.rfind('.');
  if (stem == std::string_view::npos || stem == 0 || bytes.size() - stem > 6) stem = bytes.size();
  bool any = false;
  for (std::size_t i = 0; i < stem; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (isLetter(b)) return false;
    if (b < 0x80) continue;
    if (i + 1 < stem && static_cast<unsigned char>(bytes[i + 1]) >= 0x80) return false;
    any = true;
  }
  return any;
}

// Characters no real name has: box drawing, block shapes and the halves of
// the integral sign (what CP437, CP866 and KOI8-R make of letters; the other
// shapes, ● ○ ◆ △, are CP932's and EUC-JP's own), and CP932's user-defined
// characters (what it makes of ö, ù or Cyrillic bytes far more often than a
// name uses one).
bool HasForeignCharacter(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = Utf8::Next(utf8, pos);
    if ((c >= 0x2500 && c <= 0x25A0) || c == 0x2219 || c == 0x221A || c == 0x2320 || c == 0x2321) {
      return true;
    }
    if (c >= 0xE000 && c <= 0xF8FF) return true;
  }
  return false;
}

// Latin and Cyrillic letters in one word ("nameБ").
bool MixesScripts(std::string_view utf8) {
  int script = 0;  // of the word so far: 1 Latin, 2 Cyrillic
  for (std::size_t pos = 0; pos < utf8.size();) {
    const int now = EncodingModel::ScriptOf(Utf8::Next(utf8, pos));
    if (now != 1 && now != 2) {
      script = 0;
      continue;
    }
    if (script != 0 && script != now) return true;
    script = now;
  }
  return false;
}

// A reading no real name would have. The best reading being such says that
// no candidate fits, however far it leads; but see kMixedLead.
bool IsImplausible(std::string_view utf8) {
  return HasForeignCharacter(utf8) || MixesScripts(utf8);
}

// Some people type a Latin p, y or H for the Cyrillic р, у, Н (Скоpость):
// a reading that mixes the scripts is taken when it leads every other by
// this much (eighths of a nat), as the right one of such a name does.
constexpr int kMixedLead = 20 * EncodingModel::kNat;

std::size_t CodePoints(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += Utf8::IsContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return n;
}

bool IsLetterText(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = Utf8::Next(utf8, pos);
    if (c >= 0x80 && !u_isalpha(static_cast<UChar32>(c))) return false;
  }
  return true;
}

// A lone letter says little whatever the model thinks of it: it is taken
// only when every other reading that is a letter is far less likely (и in
// CP866 against Ё and ｨ), never by the usual margin (à against а).
constexpr int kLoneMargin = 12 * EncodingModel::kNat;

// How much better (in eighths of a nat) a repaired name must read than the
// name as it stands.
constexpr int kRepairMargin = 12 * EncodingModel::kNat;
// UTF-8 shown as CP1252 says more by its shape alone: every character beyond
// ASCII must pair up into a valid UTF-8 sequence (Ã© for é), which clean
// text hardly ever does.
constexpr int kUtf8RepairMargin = 8 * EncodingModel::kNat;

}  // namespace

const char* Name(Encoding encoding) {
  switch (encoding) {
    case Encoding::CP932:
      return "CP932";
    case Encoding::EucJp:
      return "EUC-JP";
    case Encoding::CP1252:
      return "CP1252";
    case Encoding::CP1251:
      return "CP1251";
    case Encoding::Koi8R:
      return "KOI8-R";
    case Encoding::CP866:
      return "CP866";
    case Encoding::CP437:
      return "CP437";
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
  if (lower == "cp1251") return Choice::CP1251;
  if (lower == "koi8-r") return Choice::Koi8R;
  if (lower == "cp866") return Choice::CP866;
  return std::nullopt;
}

Choice ChoiceFor(Encoding encoding) {
  switch (encoding) {
    case Encoding::CP932:
      return Choice::CP932;
    case Encoding::EucJp:
      return Choice::EucJp;
    case Encoding::CP1252:
      return Choice::CP1252;
    case Encoding::CP1251:
      return Choice::CP1251;
    case Encoding::Koi8R:
      return Choice::Koi8R;
    case Encoding::CP866:
      return Choice::CP866;
    case Encoding::CP437:
    case Encoding::None:
      break;
  }
  return Choice::None;
}

bool Decode(std::string_view bytes, Encoding encoding, std::string& out) {
  out.clear();
  if (encoding == Encoding::None) return false;
  UConverter* converter = ConverterFor(encoding);
  if (converter == nullptr) return false;
  // No byte of these encodings gives more than two UTF-16 units.
  thread_local std::vector<UChar> units;
  thread_local std::vector<int32_t> offsets;
  units.resize(bytes.size() * 2 + 2);
  const bool euc = encoding == Encoding::EucJp;
  if (euc) offsets.resize(units.size());
  UChar* target = units.data();
  const char* source = bytes.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(converter, &target, units.data() + units.size(), &source,
                 bytes.data() + bytes.size(), euc ? offsets.data() : nullptr, true, &status);
  if (U_FAILURE(status)) return false;
  const auto length = static_cast<int32_t>(target - units.data());
  if (euc) ToJisForms(bytes, units.data(), offsets.data(), length);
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

bool Encode(std::string_view utf8, Encoding encoding, std::string& out) {
  out.clear();
  if (encoding == Encoding::CP1252) return EncodeCp1252(utf8, out);
  if (encoding == Encoding::CP437) return EncodeCp437(utf8, out);
  UConverter* converter = ConverterFor(encoding);
  if (converter == nullptr) return false;
  thread_local std::vector<UChar> units;
  units.resize(utf8.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(length) * 2 + 2);
  char* target = out.data();
  const UChar* source = units.data();
  ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, units.data() + length,
                   nullptr, true, &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<std::size_t>(target - out.data()));
  // ICU's stop callback still drops the default-ignorable characters it cannot
  // map (U+FEFF, U+200B…): only a round trip shows that every one was kept.
  thread_local std::string back;
  return Decode(out, encoding, back) && back == utf8;
}

Encoding DecodeAs(std::string_view bytes, Choice choice, std::string& out, Candidates* ambiguous) {
  out.clear();
  if (ambiguous != nullptr) *ambiguous = 0;
  switch (choice) {
    case Choice::None:
      return Encoding::None;
    case Choice::Auto:
      break;
    default: {
      const auto e = static_cast<Encoding>(static_cast<int>(choice) - 1);
      return Decode(bytes, e, out) ? e : Encoding::None;
    }
  }
  struct Reading {
    Encoding encoding;
    int cost;
    std::string text;
  };
  thread_local std::array<Reading, std::size(kCandidates)> readings;
  std::size_t count = 0;
  for (Encoding e : kCandidates) {
    Reading& r = readings[count];
    if (!Decode(bytes, e, r.text)) continue;
    bool same = false;  // the same text as an earlier candidate's: that one speaks for both
    for (std::size_t k = 0; k < count; ++k) same = same || readings[k].text == r.text;
    if (same) continue;
    r.encoding = e;
    r.cost = EncodingModel::Cost(r.text, nullptr, e != Encoding::CP866);
    ++count;
  }
  if (count == 0) return Encoding::None;
  std::size_t best = 0;
  for (std::size_t k = 1; k < count; ++k) {
    if (readings[k].cost < readings[best].cost) best = k;
  }
  // A lone letter is ambiguous with every reading that is also a letter and
  // not far behind; not when the best reading joins the byte to the next
  // (表 is 0x95 '\').
  const bool lone =
      count > 1 && OnlyLoneLetters(bytes) && CodePoints(readings[best].text) == bytes.size();
  // ...and a reading that makes the letter a sign («›.odt») is no better
  // than the letters.
  const bool loneSign = lone && !IsLetterText(readings[best].text);
  const bool foreign = HasForeignCharacter(readings[best].text);
  bool implausible = foreign || MixesScripts(readings[best].text);
  if (implausible && count > 1 && !foreign) {
    int second = std::numeric_limits<int>::max();
    for (std::size_t k = 0; k < count; ++k) {
      if (k != best) second = std::min(second, readings[k].cost);
    }
    implausible = readings[best].cost > second - kMixedLead;
  }
  Candidates close = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k == best) continue;
    const auto bit = static_cast<Candidates>(1u << static_cast<int>(readings[k].encoding));
    if (implausible) {
      close |= bit;
      continue;
    }
    // A reading no real name would have is no rival either (the └ that
    // KOI8-R makes of „ in CP1252).
    if (IsImplausible(readings[k].text)) continue;
    const int behind = readings[k].cost - readings[best].cost;
    if (lone ? IsLetterText(readings[k].text) && (loneSign || behind < kLoneMargin)
             : behind < kMargin) {
      close |= bit;
    }
  }
  if (close != 0 || implausible) {
    if (ambiguous != nullptr) {
      *ambiguous = close | static_cast<Candidates>(1u << static_cast<int>(readings[best].encoding));
    }
    return Encoding::None;
  }
  out.swap(readings[best].text);
  return readings[best].encoding;
}

Candidates Decodable(std::string_view bytes) {
  Candidates out = 0;
  thread_local std::string text;
  for (Encoding e : kCandidates) {
    if (Decode(bytes, e, text)) out |= static_cast<Candidates>(1u << static_cast<int>(e));
  }
  return out;
}

std::string CandidateList(Candidates candidates) {
  std::vector<const char*> names;
  for (Encoding e : kCandidates) {
    if (candidates & (1u << static_cast<int>(e))) names.push_back(Name(e));
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

RepairEncodings EncodingsOf(Repair repair) {
  switch (repair) {
    case Repair::CP932AsCP437:
      return {"CP932", "CP437"};
    case Repair::Utf8AsCP932:
      return {"UTF-8", "CP932"};
    case Repair::Utf8AsCP1252:
      return {"UTF-8", "CP1252"};
    case Repair::CP866AsCP437:
      return {"CP866", "CP437"};
    case Repair::None:
      break;
  }
  return {"", ""};
}

std::string RepairName(Repair repair) {
  if (repair == Repair::None) return "";
  const RepairEncodings e = EncodingsOf(repair);
  return std::string(e.from) + " shown as " + e.shown;
}

std::string RepairMark(Repair repair) {
  if (repair == Repair::None) return "";
  const RepairEncodings e = EncodingsOf(repair);
  return std::string(e.from) + "\u2192" + e.shown;
}

namespace {

// What names are written with and the model can weigh: Latin (with the
// letters of Romanian and Vietnamese: ș, ơ, ế), Greek and Cyrillic, kana,
// kanji and Hangul (the letters it has no table for cost much), and the
// signs names carry: punctuation, € and the other currencies, № and ™, Ⅱ,
// arrows, ① and ㈱, ● and ★, ✓, emoji and flags. Never box drawing (what
// CP437 shows, not what a name holds), nor the invisible characters among
// the punctuation (zero-width, bidi controls).
bool IsWeighed(char32_t c) {
  const bool letter = c < 0x80 || (c >= 0xA0 && c <= 0x24F) || (c >= 0x370 && c <= 0x4FF) ||
                      (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0x3000 && c <= 0x30FF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xFF01 && c <= 0xFF9F);
  const bool sign = (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
                    (c >= 0x2070 && c <= 0x20CF) || (c >= 0x2100 && c <= 0x22FF) ||
                    (c >= 0x2460 && c <= 0x24FF) || (c >= 0x25A0 && c <= 0x27BF) ||
                    (c >= 0x3200 && c <= 0x33FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F000 && c <= 0x1FAFF);
  return letter || sign;
}

// Whether the first character beyond ASCII of `utf8` can be where UTF-8
// shown as CP932 starts: its CP932 bytes must begin with a UTF-8 lead byte
// (0xC2..0xF4), the first byte beyond ASCII of any UTF-8 text. Kana, CJK
// punctuation, full-width letters and Cyrillic begin with 0x81..0x84 and so
// are never that; a kanji may be. Most names are ruled out here without
// encoding them.
bool MayBeUtf8ShownAsCP932(std::string_view utf8) {
  std::size_t begin = 0;
  std::size_t end = 0;
  char32_t c = 0;
  while (end < utf8.size()) {
    begin = end;
    if ((c = Utf8::Next(utf8, end)) >= 0x80) break;
  }
  if (c >= 0xFF82 && c <= 0xFF9F) return true;  // half-width katakana 0xC2..0xDF
  const bool kanjiOrPrivate = (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xE000 && c <= 0xFAFF);
  if (!kanjiOrPrivate) return false;
  thread_local std::string first;
  if (!Encode(utf8.substr(begin, end - begin), Encoding::CP932, first)) return false;
  const auto lead = static_cast<unsigned char>(first[0]);
  return lead >= 0xC2 && lead <= 0xF4;
}

// The bytes that UTF-8 shown as CP932 stood for; false when a character
// has no CP932 byte.
//
// Windows shows CP932's unused bytes 0x80 (the second byte of ダ, ム and
// their like in UTF-8) as U+0080 and 0xA0 (of ム, 報, 専) as the private
// U+F8F0, which have no CP932 codes: they stand in as the controls 0x01 and
// 0x02, which no such name holds, and go back after.
bool ShownAsCP932(std::string_view utf8, std::string& bytes) {
  struct StandIn {
    const char* shown;
    char control;
    char byte;
  };
  static constexpr StandIn kStandIns[] = {{"\xC2\x80", '\x01', '\x80'},
                                          {"\xEF\xA3\xB0", '\x02', '\xA0'}};
  thread_local std::string shown;
  shown.assign(utf8);
  for (const StandIn& s : kStandIns) {
    if (shown.find(s.control) != std::string::npos) return false;
    const std::string_view from(s.shown);
    for (std::size_t at = shown.find(from); at != std::string::npos; at = shown.find(from, at)) {
      shown.replace(at, from.size(), 1, s.control);
    }
  }
  if (!Encode(shown, Encoding::CP932, bytes)) return false;
  for (char& b : bytes) {
    for (const StandIn& s : kStandIns) {
      if (b == s.control) b = s.byte;
    }
  }
  return true;
}

}  // namespace

Repair RepairMojibake(std::string_view utf8, std::string& out) {
  out.clear();
  if (Utf8::IsAscii(utf8)) return Repair::None;
  // Which flows the characters allow: all must have a byte in the shown
  // encoding, and the bytes of the source must be among them.
  bool cp437 = true;
  bool cp1252 = true;
  bool wide = false;  // beyond U+00FF: only CP437's symbols or CP932 can show it
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = Utf8::Next(utf8, pos);
    if (c < 0x80) continue;
    if (c > 0xFF) wide = true;
    if (c > 0x2600) cp437 = false;
    if (c > 0x2122) cp1252 = false;
    if (!cp437 && !cp1252) break;  // only CP932 is left, which the rest cannot rule out
  }
  thread_local std::string bytes;
  thread_local std::string candidate;
  int originalCost = -1;
  int bestCost = std::numeric_limits<int>::max();
  Repair best = Repair::None;
  auto consider = [&](Repair flow, bool (*accept)(std::string_view)) {
    if (!accept(candidate) || candidate == utf8) return;
    const int cost = EncodingModel::Cost(candidate, nullptr, flow != Repair::CP866AsCP437);
    if (originalCost < 0) originalCost = EncodingModel::Cost(utf8);
    const int margin = flow == Repair::Utf8AsCP1252 ? kUtf8RepairMargin : kRepairMargin;
    if (cost + margin > originalCost || cost >= bestCost) return;
    bestCost = cost;
    best = flow;
    out = candidate;
  };
  // A lone kanji or Cyrillic letter is too little to tell real text from
  // Greek, box drawing or an accented letter written on purpose; two
  // Cyrillic letters (не, во, от) still have to beat the name by the margin.
  auto hasJapanese = [](std::string_view text) { return CountIf(text, IsKanaOrKanji) >= 2; };
  auto hasCyrillic = [](std::string_view text) { return CountIf(text, IsCyrillicLetter) >= 2; };
  // UTF-8 decodes to any script: a repair must land in text the model can
  // weigh (see IsWeighed).
  auto anyText = [](std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
      if (!IsWeighed(Utf8::Next(text, pos))) return false;
    }
    return true;
  };
  if (cp437 && Encode(utf8, Encoding::CP437, bytes)) {
    // A backslash right after a CP932 lead byte is the second byte of 表, ソ
    // and their like: a real name hardly puts one there, so even one such
    // kanji is enough.
    bool backslashTrail = false;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      const auto lead = static_cast<unsigned char>(bytes[i - 1]);
      if (bytes[i] == '\\' && ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))) {
        backslashTrail = true;
      }
    }
    auto hasOneKanji = [](std::string_view text) { return CountIf(text, IsKanaOrKanji) >= 1; };
    if (Decode(bytes, Encoding::CP932, candidate)) {
      consider(Repair::CP932AsCP437, backslashTrail ? +hasOneKanji : +hasJapanese);
    }
    if (Decode(bytes, Encoding::CP866, candidate)) consider(Repair::CP866AsCP437, hasCyrillic);
  }
  if (wide && !cp1252 && MayBeUtf8ShownAsCP932(utf8) && ShownAsCP932(utf8, bytes) &&
      Utf8::IsValid(bytes)) {
    candidate = bytes;
    consider(Repair::Utf8AsCP932, anyText);
  }
  if (cp1252 && Encode(utf8, Encoding::CP1252, bytes) && Utf8::IsValid(bytes)) {
    candidate = bytes;
    consider(Repair::Utf8AsCP1252, anyText);
  }
  return best;
}

namespace {

// Characters a name may hold anywhere without saying anything about its
// encoding: zero-width and bidi controls, variation selectors, the BOM.
bool IsInvisible(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// The accents a decomposed name writes after its letters.
bool IsCombiningMark(char32_t c) {
  return c >= 0x300 && c <= 0x36F;
}

// Whether valid UTF-8 reads like the accident of legacy bytes rather than
// text: a block that no name is written in (Braille, the supplemental
// mathematical operators, the miscellaneous arrows), a combining mark on
// nothing, or characters the model cannot weigh from two blocks or more
// (⮫쪮, ᡮન). Text in a script without a table keeps to its block.
bool ReadsAsAccident(std::string_view utf8) {
  // First whether anything here is beyond the model at all: the accents of
  // decomposed letters and the invisible characters are not.
  bool unweighed = false;
  char32_t previous = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = Utf8::Next(utf8, pos);
    if (c < 0x80 || IsInvisible(c)) {
      previous = c;
      continue;
    }
    if (IsCombiningMark(c)) {
      if (EncodingModel::ScriptOf(previous) == 0) return true;  // a mark on nothing
      continue;
    }
    if ((c >= 0x2800 && c <= 0x28FF) || (c >= 0x2A00 && c <= 0x2BFF)) return true;
    unweighed = unweighed || !IsWeighed(c);
    previous = c;
  }
  if (!unweighed) return false;
  int firstBlock = -1;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = Utf8::Next(utf8, pos);
    if (c < 0x80 || IsInvisible(c) || IsCombiningMark(c)) continue;
    const int block = ublock_getCode(static_cast<UChar32>(c));
    if (firstBlock < 0) firstBlock = block;
    if (block != firstBlock) return true;
  }
  return false;
}

}  // namespace

Encoding DecodeMisreadUtf8(std::string_view utf8, std::string& out) {
  out.clear();
  if (Utf8::IsAscii(utf8) || !ReadsAsAccident(utf8)) return Encoding::None;
  // Only words of an encoding's own script: what a table makes of mojibake
  // that the repair left (ﾃ税禿 for Ð¼Ð°) must not win against it. Looked
  // for before the model is asked, which costs far more.
  auto oneScript = [](std::string_view text, Encoding e) {
    const bool japanese = e == Encoding::CP932 || e == Encoding::EucJp;
    return CountIf(text, japanese ? IsKanaOrKanji : IsCyrillicLetter) ==
           CountIf(text, [](char32_t c) { return c >= 0x80; });
  };
  bool any = false;
  for (Encoding e :
       {Encoding::CP932, Encoding::EucJp, Encoding::CP1251, Encoding::Koi8R, Encoding::CP866}) {
    any = any || (Decode(utf8, e, out) && oneScript(out, e));
  }
  out.clear();
  if (!any) return Encoding::None;
  const Encoding e = DecodeAs(utf8, Choice::Auto, out);
  if (e == Encoding::None || !oneScript(out, e) ||
      EncodingModel::Cost(out, nullptr, e != Encoding::CP866) + kRepairMargin >
          EncodingModel::Cost(utf8)) {
    out.clear();
    return Encoding::None;
  }
  return e;
}

bool RepairWith(std::string_view utf8, Repair flow, std::string& out) {
  thread_local std::string bytes;
  switch (flow) {
    case Repair::CP932AsCP437:
      if (!Encode(utf8, Encoding::CP437, bytes) || !Decode(bytes, Encoding::CP932, out))
        return false;
      break;
    case Repair::CP866AsCP437:
      if (!Encode(utf8, Encoding::CP437, bytes) || !Decode(bytes, Encoding::CP866, out))
        return false;
      break;
    case Repair::Utf8AsCP932:
      if (!ShownAsCP932(utf8, bytes) || !Utf8::IsValid(bytes)) return false;
      out = bytes;
      break;
    case Repair::Utf8AsCP1252:
      if (!Encode(utf8, Encoding::CP1252, bytes) || !Utf8::IsValid(bytes)) return false;
      out = bytes;
      break;
    case Repair::None:
      return false;
  }
  return out != utf8;
}

}  // namespace LegacyEncoding
