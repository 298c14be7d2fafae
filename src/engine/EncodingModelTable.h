// The generated tables of the encoding model (EncodingModelTable.cpp).
#pragma once

#include <cstdint>

namespace EncodingModel::Table {

constexpr int kLanguageCount = 18;

// One language's slice of the arrays below: unigrams [uniBegin, uniEnd)
// sorted by symbol, bigrams [biBegin, biEnd) sorted by key (first << 16 |
// second); `oov` is the cost of a symbol the language never uses; short words
// [wordBegin, wordEnd) of kWordKeys, sorted, hashed as WordKey() does; stop
// words (the language's most frequent words) [stopBegin, stopEnd) of
// kStopWordKeys, the same way; trigrams [triBegin, triEnd) sorted by key
// (first << 32 | second << 16 | third) and their contexts [contextBegin,
// contextEnd) sorted by key (first << 16 | second), with the cost of a
// trigram the context was never seen with; none for most languages.
struct Language {
  const char* code;
  int uniBegin;
  int uniEnd;
  int biBegin;
  int biEnd;
  int oov;
  int wordBegin;
  int wordEnd;
  int stopBegin;
  int stopEnd;
  int triBegin;
  int triEnd;
  int contextBegin;
  int contextEnd;
};

// The longest word the lexicon holds, in letters; Japanese's, whose words
// are katakana, longer.
extern const int kShortWord;
extern const int kKatakanaWord;

extern const char16_t kUnigramSymbols[];
extern const std::uint8_t kUnigramCosts[];
extern const std::uint8_t kBackoffCosts[];
extern const std::uint32_t kBigramKeys[];
extern const std::uint8_t kBigramCosts[];
extern const std::uint32_t kWordKeys[];
extern const std::uint32_t kStopWordKeys[];
extern const std::uint64_t kTrigramKeys[];
extern const std::uint8_t kTrigramCosts[];
extern const std::uint32_t kContextKeys[];
extern const std::uint8_t kContextCosts[];
extern const Language kLanguages[kLanguageCount];

// Every pair of kanji a Japanese dictionary entry writes: a Bloom filter of
// 1 << kKanjiPairBits bits, kKanjiPairProbes bits per pair.
extern const int kKanjiPairBits;
extern const int kKanjiPairProbes;
extern const std::uint64_t kKanjiPairs[];

}  // namespace EncodingModel::Table
