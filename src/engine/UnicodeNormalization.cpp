#include "engine/UnicodeNormalization.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uniset.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/InPlaceForm.h"
#include "engine/Pattern.h"
#include "engine/UnicodeNormalizationInPlace.h"
#include "engine/Utf8.h"

namespace UnicodeNormalization {

// Every character whose NFC differs from itself even where it stands alone
// (NFC_Quick_Check = No). Kept as escapes so the source stays byte-exact.
const char* const kFullProtectionClass =
    R"([\x{0340}\x{0341}\x{0343}\x{0344}\x{0374}\x{037E}\x{0387}\x{0958}-\x{095F}\x{09DC})"
    R"(\x{09DD}\x{09DF}\x{0A33}\x{0A36}\x{0A59}-\x{0A5B}\x{0A5E}\x{0B5C}\x{0B5D}\x{0F43})"
    R"(\x{0F4D}\x{0F52}\x{0F57}\x{0F5C}\x{0F69}\x{0F73}\x{0F75}\x{0F76}\x{0F78}\x{0F81})"
    R"(\x{0F93}\x{0F9D}\x{0FA2}\x{0FA7}\x{0FAC}\x{0FB9}\x{1F71}\x{1F73}\x{1F75}\x{1F77})"
    R"(\x{1F79}\x{1F7B}\x{1F7D}\x{1FBB}\x{1FBE}\x{1FC9}\x{1FCB}\x{1FD3}\x{1FDB}\x{1FE3})"
    R"(\x{1FEB}\x{1FEE}\x{1FEF}\x{1FF9}\x{1FFB}\x{1FFD}\x{2000}\x{2001}\x{2126}\x{212A})"
    R"(\x{212B}\x{2329}\x{232A}\x{2ADC}\x{F900}-\x{FA0D}\x{FA10}\x{FA12}\x{FA15}-\x{FA1E})"
    R"(\x{FA20}\x{FA22}\x{FA25}\x{FA26}\x{FA2A}-\x{FA6D}\x{FA70}-\x{FAD9}\x{FB1D}\x{FB1F})"
    R"(\x{FB2A}-\x{FB36}\x{FB38}-\x{FB3C}\x{FB3E}\x{FB40}\x{FB41}\x{FB43}\x{FB44})"
    R"(\x{FB46}-\x{FB4E}\x{1D15E}-\x{1D164}\x{1D1BB}-\x{1D1C0}\x{2F800}-\x{2FA1D}])";

// The same without the CJK compatibility ideographs and the musical symbols,
// which the compatibility-ideograph rule wants composed.
const char* const kReducedProtectionClass =
    R"([\x{0340}\x{0341}\x{0343}\x{0344}\x{0374}\x{037E}\x{0387}\x{0958}-\x{095F}\x{09DC})"
    R"(\x{09DD}\x{09DF}\x{0A33}\x{0A36}\x{0A59}-\x{0A5B}\x{0A5E}\x{0B5C}\x{0B5D}\x{0F43})"
    R"(\x{0F4D}\x{0F52}\x{0F57}\x{0F5C}\x{0F69}\x{0F73}\x{0F75}\x{0F76}\x{0F78}\x{0F81})"
    R"(\x{0F93}\x{0F9D}\x{0FA2}\x{0FA7}\x{0FAC}\x{0FB9}\x{1F71}\x{1F73}\x{1F75}\x{1F77})"
    R"(\x{1F79}\x{1F7B}\x{1F7D}\x{1FBB}\x{1FBE}\x{1FC9}\x{1FCB}\x{1FD3}\x{1FDB}\x{1FE3})"
    R"(\x{1FEB}\x{1FEE}\x{1FEF}\x{1FF9}\x{1FFB}\x{1FFD}\x{2000}\x{2001}\x{2126}\x{212A})"
    R"(\x{212B}\x{2329}\x{232A}\x{2ADC}\x{FB1D}\x{FB1F}\x{FB2A}-\x{FB36}\x{FB38}-\x{FB3C})"
    R"(\x{FB3E}\x{FB40}\x{FB41}\x{FB43}\x{FB44}\x{FB46}-\x{FB4E}])";

namespace {

constexpr std::string_view kQuickTest = R"(^[\w\s]+$)";

const icu::Normalizer2* Instance(std::string_view formName) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = nullptr;
  if (formName == "NFC") {
    normalizer = icu::Normalizer2::getNFCInstance(status);
  } else if (formName == "NFD") {
    normalizer = icu::Normalizer2::getNFDInstance(status);
  } else if (formName == "NFKC") {
    normalizer = icu::Normalizer2::getNFKCInstance(status);
  } else if (formName == "NFKD") {
    normalizer = icu::Normalizer2::getNFKDInstance(status);
  }
  return U_SUCCESS(status) ? normalizer : nullptr;
}

// The characters that can make a text differ from a normal form: those whose
// quick check is not Yes, and every character with a non-zero combining class
// (their order can be wrong). A text without any of them passes the quick
// check, so it is already in that form. Every protected character is one of
// them (they all have NFC_Quick_Check = No).
Utf8::CodePointSet Candidates(const char* setPattern) {
  Utf8::CodePointSet candidates;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set(icu::UnicodeString(setPattern, -1, US_INV), status);
  if (U_FAILURE(status)) {
    // Cannot tell: every text is a candidate and goes the full way.
    candidates.AddRange(0, 0x10FFFF);
  } else {
    for (int32_t r = 0; r < set.getRangeCount(); ++r) {
      candidates.AddRange(set.getRangeStart(r), set.getRangeEnd(r));
    }
  }
  candidates.Seal();
  return candidates;
}

const Utf8::CodePointSet& NfcCandidates() {
  static const Utf8::CodePointSet candidates = Candidates("[[:^NFC_Quick_Check=Yes:][:^ccc=0:]]");
  return candidates;
}

const Utf8::CodePointSet& NfkcCandidates() {
  static const Utf8::CodePointSet candidates = Candidates("[[:^NFKC_Quick_Check=Yes:][:^ccc=0:]]");
  return candidates;
}

// Appends the normalized form of a valid UTF-8 text, converting it even if it
// is normalized already.
void AppendConverted(const icu::Normalizer2& normalizer, std::string_view text, std::string& out) {
  const std::size_t before = out.size();
  UErrorCode status = U_ZERO_ERROR;
  icu::StringByteSink<std::string> sink(&out);
  normalizer.normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                           sink, nullptr, status);
  if (U_FAILURE(status)) {
    out.resize(before);
    out.append(text);
  }
}

bool IsNormalized(const icu::Normalizer2& normalizer, std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const bool normalized = normalizer.isNormalizedUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
  return normalized && U_SUCCESS(status);
}

// Appends the normalized form of a valid UTF-8 text. Most names are already
// normalized, so the quick check usually spares the conversion.
void AppendNormalized(const icu::Normalizer2& normalizer, std::string_view text, std::string& out) {
  if (text.empty()) return;
  if (IsNormalized(normalizer, text)) {
    out.append(text);
  } else {
    AppendConverted(normalizer, text, out);
  }
}

// The quick test "^[\w\s]+$" on the text as one line. `$` also matches before
// a final line break, so besides ASCII word text and white space only one
// line break character at the very end (U+0085, U+2028, U+2029) can pass.
// ASCII text is handled before this, and the pattern is asked only when the
// text before its last character is ASCII.
bool PassesQuickTest(std::string_view text) {
  std::size_t last = text.size() - 1;
  while (last > 0 && Utf8::IsContinuation(static_cast<unsigned char>(text[last]))) --last;
  if (!Utf8::IsAscii(text.substr(0, last))) return false;
  return Mach_TreatAsOneLIne(text, kQuickTest, 0, true);
}

// Whether a protected character can occur in a valid text: the first two
// UTF-8 bytes of every member of both classes are among these (U+0340 to
// U+0387, the Indic and Tibetan letters, U+1F71 to U+1FFD, U+2000/U+2001,
// U+2126 to U+212B, U+2329/U+232A, U+2ADC, U+F900 to U+FB4E, the musical
// symbols and U+2F800 to U+2FA1D). Only then is the class searched.
bool MayHoldProtected(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const unsigned char lead = b[i];
    if (lead < 0xCD) continue;
    const unsigned char next = b[i + 1];
    switch (lead) {
      case 0xCD:
        return true;
      case 0xCE:
        if (next <= 0x87) return true;
        break;
      case 0xE0:
        if (next == 0xA5 || next == 0xA7 || next == 0xA8 || next == 0xA9 || next == 0xAD ||
            next == 0xBD || next == 0xBE) {
          return true;
        }
        break;
      case 0xE1:
        if (next >= 0xBD && next <= 0xBF) return true;
        break;
      case 0xE2:
        if (next == 0x80 || next == 0x84 || next == 0x8C || next == 0xAB) return true;
        break;
      case 0xEF:
        if (next >= 0xA4 && next <= 0xAD) return true;
        break;
      case 0xF0:
        if (next == 0x9D || next == 0xAF) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

const icu::Normalizer2* NfcInstance() {
  static const icu::Normalizer2* const normalizer = Instance("NFC");
  return normalizer;
}

// The form of a valid text in `out`, or false when the text is its own form
// (or cannot be converted, and is then kept as it is).
bool FormInto(const icu::Normalizer2* normalizer, std::string_view text, std::string& out) {
  if (text.empty()) return false;
  // ASCII is the same in all four forms; this only skips the quick test.
  if (Utf8::IsAscii(text)) return false;
  if (PassesQuickTest(text)) return false;
  if (text.size() > static_cast<std::size_t>(INT_MAX) || normalizer == nullptr) return false;
  if (IsNormalized(*normalizer, text)) return false;
  out.clear();
  out.reserve(text.size());
  AppendConverted(*normalizer, text, out);
  return true;
}

// NFC of a valid `name` with every character of `protectedClass` left where
// it is, in `out`; false when that is the name itself.
//
// Rather than hiding protected characters behind placeholder tokens, the name
// is cut at them and each piece between them is composed on its own. An ASCII
// token is a run of starters that nothing composes with, so composing around a
// token is exactly composing the pieces separately; cutting gives the same
// result without any token that could be confused with the name's own text,
// however many distinct protected characters there are.
bool ComposeKeeping(std::string_view name, const Pattern::Compiled& protectedClass,
                    std::string& out) {
  if (name.empty()) return false;
  // ASCII holds no protected character and is its own NFC.
  if (Utf8::IsAscii(name)) return false;
  if (name.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const icu::Normalizer2* nfc = NfcInstance();
  if (nfc == nullptr) return false;
  // Most names hold no protected character and are already composed.
  if (!NfcCandidates().MayOccurIn(name)) return false;
  const bool mayHoldProtected = MayHoldProtected(name);
  if (!mayHoldProtected && IsNormalized(*nfc, name)) return false;
  if (PassesQuickTest(name)) return false;

  out.clear();
  out.reserve(name.size() + 8);
  std::size_t piece = 0;
  std::size_t match[2];
  if (mayHoldProtected) {
    while (piece < name.size() && protectedClass.SearchValid(name, piece, match, 1)) {
      AppendNormalized(*nfc, name.substr(piece, match[0] - piece), out);
      out.append(name.substr(match[0], match[1] - match[0]));
      piece = match[1];
    }
  }
  AppendNormalized(*nfc, name.substr(piece), out);
  return true;
}

const Pattern::Compiled& FullProtection() {
  static const Pattern::Compiled protectedClass(kFullProtectionClass);
  return protectedClass;
}

const Pattern::Compiled& ReducedProtection() {
  static const Pattern::Compiled protectedClass(kReducedProtectionClass);
  return protectedClass;
}

}  // namespace

bool InPlace::NFC_Safety(std::string_view name, std::string& out) {
  return ComposeKeeping(name, FullProtection(), out);
}

bool InPlace::NFC_SafetyMore2(std::string_view name, std::string& out) {
  return ComposeKeeping(name, ReducedProtection(), out);
}

bool InPlace::NFKC(std::string_view text, std::string& out) {
  return NfkcCandidates().MayOccurIn(text) && FormInto(Instance("NFKC"), text, out);
}

bool MayNeedNfc(std::string_view text) {
  return NfcCandidates().MayOccurIn(text);
}

bool MayNeedNfkc(std::string_view text) {
  return NfkcCandidates().MayOccurIn(text);
}

// Text that is not valid UTF-8 has no normal form and is left as it is; a
// text without candidates is copied without being checked.
std::string NFC_Safety(std::string_view name) {
  return InPlaceForm::Public<&InPlace::NFC_Safety, &MayNeedNfc>(name);
}

std::string NFC_SafetyMore2(std::string_view name) {
  return InPlaceForm::Public<&InPlace::NFC_SafetyMore2, &MayNeedNfc>(name);
}

std::string NFC(std::string_view text) {
  if (text.empty()) return std::string();
  return Form("NFC", text);
}

std::string NFKC(std::string_view text) {
  if (text.empty()) return std::string();
  return Form("NFKC", text);
}

std::string Form(std::string_view formName, std::string_view text) {
  const icu::Normalizer2* normalizer = Instance(formName);
  const Utf8::CodePointSet* candidates = formName == "NFC"    ? &NfcCandidates()
                                         : formName == "NFKC" ? &NfkcCandidates()
                                                              : nullptr;
  return InPlaceForm::Copy(
      text,
      [candidates](std::string_view t) {
        return candidates == nullptr || candidates->MayOccurIn(t);
      },
      [normalizer](std::string_view t, std::string& out) { return FormInto(normalizer, t, out); });
}

std::string GetUUID() {
  uuid_t uuid;
#if defined(__APPLE__) || \
    (defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 36)))
  // A random (version 4) UUID from the C library's generator, which does not
  // make the handful of system calls libuuid makes for each one: a rename
  // run plans one per case-only change.
  arc4random_buf(uuid, sizeof uuid);
  uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x40);
  uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80);
#else
  uuid_generate_random(uuid);
#endif
  char text[37];
  uuid_unparse_upper(uuid, text);
  return std::string(text, 36);
}

}  // namespace UnicodeNormalization
