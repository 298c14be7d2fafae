// Placeholder: replaced by the real normalization.
#include "engine/UnicodeNormalization.h"

namespace UnicodeNormalization {
const char* const kFullProtectionClass = "";
const char* const kReducedProtectionClass = "";
std::string NFC_Safety(std::string_view name) { return std::string(name); }
std::string NFC_SafetyMore2(std::string_view name) { return std::string(name); }
std::string NFC(std::string_view text) { return std::string(text); }
std::string NFKC(std::string_view text) { return std::string(text); }
std::string Form(std::string_view, std::string_view text) { return std::string(text); }
std::string GetUUID() { return "00000000-0000-0000-0000-000000000000"; }
}  // namespace UnicodeNormalization
