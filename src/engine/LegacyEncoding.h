// Names that are not UTF-8: decoding them from the legacy encodings they
// usually arrive in (old zip archives, CDs, old shares), and names that are
// UTF-8 but were produced by reading such bytes in the wrong encoding
// (mojibake), repaired.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace LegacyEncoding {

// The candidates of `Auto`, in this order, then encodings that only appear
// as the "shown" side of a repair.
enum class Encoding : std::uint8_t { None, CP932, EucJp, CP1252, CP1251, Koi8R, CP866, CP437 };

// Which encoding to decode from: one of them, or `Auto` (the one the model
// clearly prefers, else none), or `None` (names that are not UTF-8 stay
// undecoded).
enum class Choice : std::uint8_t { None, Auto, CP932, EucJp, CP1252, CP1251, Koi8R, CP866 };

// Bit (1 << Encoding) for each candidate of an ambiguous name.
using Candidates = std::uint8_t;

// "CP932", "EUC-JP", "CP1252", "CP1251", "KOI8-R", "CP866", "CP437"; "" for None.
const char* Name(Encoding encoding);

// "auto", "cp932", "euc-jp", "cp1252", "cp1251", "koi8-r", "cp866" or
// "none" (ASCII case ignored).
std::optional<Choice> ParseChoice(std::string_view text);

// The choice that decodes from `encoding` (None for None and CP437).
Choice ChoiceFor(Encoding encoding);

// Decodes `bytes` strictly: false (and `out` unspecified) when any byte
// sequence is not a character of the encoding, or decodes to a C1 control
// (what an unused byte maps to in some tables, never a real character).
bool Decode(std::string_view bytes, Encoding encoding, std::string& out);

// Encodes `utf8` strictly: false when a character has no byte in the
// encoding. CP1252 also takes U+0080..U+009F as the bytes they stand for in
// Latin-1, which is how UTF-8 shown as Latin-1 looks.
bool Encode(std::string_view utf8, Encoding encoding, std::string& out);

// How many eighths of a nat the best candidate must beat the runner-up by.
constexpr int kMargin = 5 * 8;

// Decodes with the chosen encoding, or with `Auto` the candidate the model
// prefers by at least kMargin over every other reading. Returns the
// encoding used, or None: nothing decodes, `choice` is None, or with `Auto`
// the readings are too close, and then `ambiguous` (when given) gets the
// candidates that came within the margin of the best.
Encoding DecodeAs(std::string_view bytes, Choice choice, std::string& out,
                  Candidates* ambiguous = nullptr);

// The candidates of `Auto` that decode `bytes` strictly, whatever the model
// thinks of the readings: what a user may choose from.
Candidates Decodable(std::string_view bytes);

// The encodings of `candidates` in their order: "CP932 or CP1252",
// "CP1251, KOI8-R or CP866".
std::string CandidateList(Candidates candidates);

// A valid UTF-8 name that is mojibake: the bytes of a name in one encoding
// (`from`) shown as characters of another (`shown`).
enum class Repair : std::uint8_t { None, CP932AsCP437, Utf8AsCP932, Utf8AsCP1252, CP866AsCP437 };

// A repair's two encodings: the one the bytes were in ("CP932", "UTF-8") and
// the one they were shown in ("CP437"); both "" for None.
struct RepairEncodings {
  const char* from;
  const char* shown;
};
RepairEncodings EncodingsOf(Repair repair);

// "CP932 shown as CP437", "UTF-8 shown as CP932", "UTF-8 shown as CP1252",
// "CP866 shown as CP437"; "" for None.
std::string RepairName(Repair repair);

// "CP932→CP437" and the like: the source, then the encoding it was shown in.
std::string RepairMark(Repair repair);

// Repairs a valid UTF-8 name when it reads as one of the flows above and the
// model strongly prefers the repaired name; `out` gets it. Costs a scan for
// ASCII names and little more for ordinary UTF-8 ones.
Repair RepairMojibake(std::string_view utf8, std::string& out);

// Decodes a valid UTF-8 name that is really legacy bytes which happen to
// form UTF-8 (CP866's список is ᯨ᮪, EUC-JP's 夢 a lone combining mark): only
// when the UTF-8 reads like no text (a block no name is written in, a mark on
// nothing, or characters without a table from two blocks or more), a reading
// in one script's words wins with the margin of DecodeAs, and the model
// strongly prefers it to the UTF-8. Returns the encoding, or None (and `out`
// empty). Costs a scan for ordinary names.
Encoding DecodeMisreadUtf8(std::string_view utf8, std::string& out);

// Repairs `utf8` as `flow` says, without asking the model: false (and `out`
// unspecified) when the name cannot be such mojibake (a character has no
// byte in the shown encoding, the bytes do not decode strictly in the
// source) or would stay the same. The user's choice for one name.
bool RepairWith(std::string_view utf8, Repair flow, std::string& out);

}  // namespace LegacyEncoding
