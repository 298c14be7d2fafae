// Unicode normalization of names (ICU), with composition that leaves alone
// every character that NFC would replace even where it stands by itself.
#pragma once

#include <string>
#include <string_view>

#include "engine/RegEx.h"  // MachStr, Mach_TreatAsOneLIne live in the same namespace

namespace UnicodeNormalization {

// NFC of the name with every character of the full protection class kept.
std::string NFC_Safety(std::string_view name);
// The same with the reduced protection class (CJK compatibility ideographs
// and the two musical-symbol ranges are composed).
std::string NFC_SafetyMore2(std::string_view name);
std::string NFC(std::string_view text);
std::string NFKC(std::string_view text);
// formName is "NFC", "NFD", "NFKC" or "NFKD".
std::string Form(std::string_view formName, std::string_view text);
// A new random UUID, 36 upper-case hexadecimal characters and hyphens.
std::string GetUUID();

// The two protection classes as patterns.
extern const char* const kFullProtectionClass;
extern const char* const kReducedProtectionClass;

}  // namespace UnicodeNormalization
