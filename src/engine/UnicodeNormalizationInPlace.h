// The in-place forms of the composing functions (engine/InPlaceForm.h), for
// text that the caller has already found to be valid UTF-8, and their
// pre-checks.
#pragma once

#include <string>
#include <string_view>

namespace UnicodeNormalization {

namespace InPlace {

bool NFC_Safety(std::string_view name, std::string& out);
bool NFC_SafetyMore2(std::string_view name, std::string& out);
bool NFKC(std::string_view text, std::string& out);

}  // namespace InPlace

// False when the text is certainly its own NFC (NFKC) and holds no protected
// character: it has no character whose quick check is not Yes and none with a
// non-zero combining class. Exact for valid UTF-8; safe on any bytes.
bool MayNeedNfc(std::string_view text);
bool MayNeedNfkc(std::string_view text);

}  // namespace UnicodeNormalization
