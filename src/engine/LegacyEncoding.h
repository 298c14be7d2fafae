// Names that are not UTF-8: decoding them from the legacy encodings they
// usually arrive in (old zip archives, CDs, old shares).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace LegacyEncoding {

enum class Encoding : std::uint8_t { None, CP932, EucJp, CP1252 };

// Which encoding to decode from: one of them, or `Auto` (the most plausible
// of those that decode), or `None` (names that are not UTF-8 stay undecoded).
enum class Choice : std::uint8_t { None, Auto, CP932, EucJp, CP1252 };

// "CP932", "EUC-JP", "CP1252"; "" for None.
const char* Name(Encoding encoding);

// "auto", "cp932", "euc-jp", "cp1252" or "none" (ASCII case ignored).
std::optional<Choice> ParseChoice(std::string_view text);

// Decodes `bytes` strictly: false (and `out` unspecified) when any byte
// sequence is not a character of the encoding, or decodes to a C1 control
// (what an unused byte maps to in some tables, never a real character).
bool Decode(std::string_view bytes, Encoding encoding, std::string& out);

// How plausible a decoded name is as a real name: higher is better. Runs of
// kana and kanji and accented letters between Latin letters score; isolated
// half-width kana and half-width punctuation, private-use characters and
// symbols inside words cost.
int Plausibility(std::string_view utf8);

// Decodes with the chosen encoding, or with `Auto` the most plausible of
// CP932, EUC-JP and CP1252 (ties go to that order). Returns the encoding
// used, or None when nothing decodes (or `choice` is None).
Encoding DecodeAs(std::string_view bytes, Choice choice, std::string& out);

}  // namespace LegacyEncoding
