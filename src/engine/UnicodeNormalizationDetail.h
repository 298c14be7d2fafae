// The composing functions for text that the caller has already found to be
// valid UTF-8, in the shape of the rules' in-place forms (SR::Detail): false
// when the text stays as it is (`out` untouched), otherwise true with the
// result in `out`, which may still equal the text. `out` must not share
// storage with the text.
#pragma once

#include <string>
#include <string_view>

namespace UnicodeNormalization::Detail {

bool NFC_Safety(std::string_view name, std::string& out);
bool NFC_SafetyMore2(std::string_view name, std::string& out);
bool NFKC(std::string_view text, std::string& out);

// False when the text is certainly its own NFC (NFKC) and holds no protected
// character: it has no character whose quick check is not Yes and none with a
// non-zero combining class. Exact for valid UTF-8; safe on any bytes.
bool MayNeedNfc(std::string_view text);
bool MayNeedNfkc(std::string_view text);

}  // namespace UnicodeNormalization::Detail
