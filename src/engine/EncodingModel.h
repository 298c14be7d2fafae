// How much a text looks like a real name in one of the languages names
// usually arrive in: character bigram costs learnt from dictionaries
// (EncodingModelTable.cpp, generated). The legacy-name decoder and the
// mojibake repair compare the readings of the same bytes with it.
#pragma once

#include <string_view>

namespace EncodingModel {

// Costs are -log(probability) in eighths of a nat.
constexpr int kNat = 8;

// The cost of `utf8` under the language that fits it best: Japanese for
// kana and kanji, Russian (or Ukrainian) for Cyrillic, the Western languages
// for Latin letters. Lower is more plausible; a text of a script no language
// writes costs a lot per character. `nonAscii` receives the number of
// characters that are not ASCII. Without `ukrainian` the text is read as
// one whose encoding Ukrainian is not written in (CP866 lacks its і).
int Cost(std::string_view utf8, int* nonAscii = nullptr, bool ukrainian = true);

// The script of a letter as the model tells them apart: 1 Latin (ASCII or
// beyond), 2 Cyrillic, 3 Greek; 0 for anything else.
int ScriptOf(char32_t c);

}  // namespace EncodingModel
