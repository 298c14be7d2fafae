#include "engine/EncodingModel.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/EncodingModelTable.h"
#include "engine/Utf8.h"

namespace EncodingModel {
namespace {

using Table::kLanguageCount;

constexpr int kJapanese = 0;
constexpr int kRussian = 1;
constexpr int kEnglish = 2;    // its ASCII bigrams score ASCII in every language
constexpr int kUkrainian = 8;  // the order of LANGS in scripts/gen-encoding-model.py
// Turkish, Polish, Czech, Romanian and Vietnamese, the last five: read only
// for a name with a letter of theirs that no legacy table here has (ı, ş, ą,
// ł, ř, ů, ă, ș, ơ, ế…), which only UTF-8 names write; their bigrams then keep
// such a name, or the repair of one shown as CP1252, from reading better as
// something else (atıldı, not at首ld首). Czech also reads the names with š or
// ž, which CP1252 writes for Central European names (Križevci, not Kri寸evci)
// and no Western table knows.
constexpr int kFirstMarked = 13;
constexpr int kVietnamese = kFirstMarked + 4;

bool Marks(int lang, char32_t c) {
  static constexpr std::u32string_view kMarks[] = {
      U"\u0131\u0130\u015F\u015E\u011F\u011E",  // Turkish ı İ ş Ş ğ Ğ
      U"\u0105\u0104\u0119\u0118\u0142\u0141\u015B\u015A\u0107\u0106\u0144\u0143\u017A"
      U"\u0179\u017C\u017B",  // Polish ą ę ł ś ć ń ź ż
      U"\u011B\u011A\u0159\u0158\u016F\u016E\u010D\u010C\u010F\u010E\u0165\u0164\u0148"
      U"\u0147\u0161\u0160\u017E\u017D",  // Czech ě ř ů č ď ť ň, and š ž
      U"\u0103\u0102\u0219\u0218\u021B\u021A\u015F\u015E\u0163\u0162",  // Romanian ă ș ț ş ţ
      U"\u01A1\u01A0\u01B0\u01AF\u0111\u0110",  // Vietnamese ơ ư đ, and U+1EA0..U+1EF9
  };
  if (lang == kVietnamese && c >= 0x1EA0 && c <= 0x1EF9) return true;
  return kMarks[lang - kFirstMarked].find(c) != std::u32string_view::npos;
}

bool IsCyrillic(int lang) {
  return lang == kRussian || lang == kUkrainian;
}

// Є І Ї Ґ and their small letters: Ukrainian reads only a name with one of
// them in a word, the rest is Russian's. KOI8-R has none of them, so the
// Ukrainian bigrams never make what it reads of CP1251 Russian cheaper
// (рюйфе for ТАКЖЕ), which only Russian's trigrams tell apart well; CP866
// has Є and Ї but no І, and Ukrainian was never written in it (see Cost).
bool IsUkrainianLetter(char32_t c) {
  return c == 0x404 || c == 0x406 || c == 0x407 || c == 0x454 || c == 0x456 || c == 0x457 ||
         c == 0x490 || c == 0x491;
}

// Half-width katakana and full-width Latin are real but unusual in names:
// scored as their usual forms, plus this for the first such character and
// a little for each after it (a name written that way is written so
// throughout, so length should not count against it).
constexpr int kFirstWidthPenalty = 4 * kNat;
constexpr int kNextWidthPenalty = kNat / 2;

// Open-addressing map from (language, key) to the tables' entries, built once:
// a lookup per character pair must cost next to nothing.
class Index {
 public:
  Index() {
    std::size_t entries = 0;
    for (const Table::Language& l : Table::kLanguages) {
      entries += static_cast<std::size_t>(l.uniEnd - l.uniBegin + l.biEnd - l.biBegin + l.triEnd -
                                          l.triBegin + l.contextEnd - l.contextBegin);
    }
    std::size_t size = 1;
    while (size < entries * 2) size <<= 1;
    keys_.assign(size, kEmpty);
    values_.assign(size, 0);
    mask_ = size - 1;
    for (int lang = 0; lang < kLanguageCount; ++lang) {
      const Table::Language& l = Table::kLanguages[lang];
      for (int i = l.uniBegin; i < l.uniEnd; ++i) {
        Put(UniKey(lang, Table::kUnigramSymbols[i]),
            static_cast<std::uint16_t>(Table::kUnigramCosts[i] | Table::kBackoffCosts[i] << 8));
      }
      for (int i = l.biBegin; i < l.biEnd; ++i) {
        Put(BiKey(lang, Table::kBigramKeys[i]), Table::kBigramCosts[i]);
      }
      for (int i = l.triBegin; i < l.triEnd; ++i) {
        Put(TriKey(lang, Table::kTrigramKeys[i]), Table::kTrigramCosts[i]);
      }
      for (int i = l.contextBegin; i < l.contextEnd; ++i) {
        Put(ContextKey(lang, Table::kContextKeys[i]), Table::kContextCosts[i]);
      }
    }
  }

  static std::uint64_t UniKey(int lang, char32_t symbol) {
    return (std::uint64_t{1} << 60) | (static_cast<std::uint64_t>(lang) << 40) | symbol;
  }
  static std::uint64_t BiKey(int lang, std::uint32_t pair) {
    return (static_cast<std::uint64_t>(lang) << 40) | pair;
  }
  static std::uint64_t TriKey(int lang, std::uint64_t triple) {
    return (std::uint64_t{2} << 60) | (static_cast<std::uint64_t>(lang) << 48) | triple;
  }
  static std::uint64_t ContextKey(int lang, std::uint32_t pair) {
    return (std::uint64_t{3} << 60) | (static_cast<std::uint64_t>(lang) << 40) | pair;
  }

  // The value stored under `key`, or -1.
  int Get(std::uint64_t key) const {
    for (std::size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
      if (keys_[i] == key) return values_[i];
      if (keys_[i] == kEmpty) return -1;
    }
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  static std::size_t Hash(std::uint64_t key) {
    key ^= key >> 29;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 32;
    return static_cast<std::size_t>(key);
  }
  void Put(std::uint64_t key, std::uint16_t value) {
    std::size_t i = Hash(key) & mask_;
    while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask_;
    keys_[i] = key;
    values_[i] = value;
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint16_t> values_;
  std::size_t mask_ = 0;
};

const Index& TheIndex() {
  static const Index index;
  return index;
}

// Half-width katakana U+FF66..U+FF9D as their full-width letters.
constexpr char16_t kHalfWidthKana[] = {
    0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2,
    0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9,
    0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE,
    0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6,
    0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3};

constexpr char16_t kHalfWidthPunctuation[] = {0x3002, 0x300C, 0x300D, 0x3001, 0x30FB};

// Quotes, dashes and the like that phrases carry into names as they stand
// («…», l’un, „…“): punctuation like ASCII's, not letters no dictionary
// holds. Dashes, guillemets and signs may stand between words, digits or
// other punctuation (© 2001, 0…9, « Projet »; × and ± only beside a number,
// the degree and ordinal signs only after one or as n° and nº); quotes open
// a word or number (stand before it) or close one (stand after it), and the
// apostrophe also joins two. Guillemets open and close Latin and Cyrillic
// words the French and Russian way («…») and Latin ones the German way too
// (»…«). The tables keep them as the characters they are (ipadic has a
// few); where one fits a name it is read as punctuation.
enum Typographic : std::uint16_t {
  kBetween = 1,
  kOpens = 2,
  kCloses = 4,
  kOpensLatin = 8,
  kClosesLatin = 16,
  kJoins = 32,
  kAfterNumber = 64,         // only right after a digit (90°, 2ª) or the n of n° 5
  kBesideNumber = 128,       // only between edges with a digit beside it (±5, 1920×1080)
  kOpensText = 256,          // as opensText() in PlaceTypographic() says
  kStandsAlone = 512,        // between edges, in a phrase of ASCII words (see latinPhrase)
  kClosesAscii = 1024,       // right after an ASCII letter (Word™)
  kAfterSpacedNumber = 2048  // after a number and a space (20 °C, as French and German set it)
};

int TypographicUse(char32_t c) {
  switch (c) {
    case 0xB0:  // °
      return kAfterNumber | kAfterSpacedNumber;
    case 0xAA:  // ª
    case 0xBA:  // º
      return kAfterNumber;
    case 0xB1:  // ±
    case 0xD7:  // ×
      return kBesideNumber;
    // After a letter beyond ASCII they are UTF-8's second bytes shown as
    // CP1252 (Ä™ for ę, Ã® for î).
    case 0xAE:    // ®
    case 0x2122:  // ™
      return kBetween | kClosesAscii;
    case 0xBC:    // ¼
    case 0xBD:    // ½
    case 0xBE:    // ¾
    case 0xA7:    // §
    case 0xA9:    // ©
    case 0x20AC:  // €
    case 0x2116:  // №
      return kBetween;
    case 0xAB:    // «
    case 0x2039:  // ‹
      return kBetween | kOpens | kClosesLatin;
    case 0xBB:    // »
    case 0x203A:  // ›
      return kBetween | kCloses | kOpensLatin;
    case 0x2013:  // –
    case 0x2014:  // —
    case 0x2026:  // …
      return kBetween | kCloses;
    case 0x201E:  // „
      return kOpens | kStandsAlone;
    // ‘ and “ close German quotes (‚…‘, „…“). As openers they are CP1252's
    // lead bytes of CP932 kanji (選 reads ‘I), which a name starts with far
    // more often; “ still opens where only a phrase has it (see kOpensText).
    case 0x2018:  // ‘
      return kCloses;
    case 0x201D:  // ”
      return kCloses | kStandsAlone;
    case 0x201C:  // “
      return kCloses | kOpensText | kStandsAlone;
    case 0xA1:  // ¡
    case 0xBF:  // ¿
      return kOpensText;
    case 0x2019:  // ’
      return kCloses | kJoins;
    default:
      return 0;
  }
}

// ASCII punctuation below '@': none of it is a second byte of CP932, so it
// is never what CP932's letters look like in a single-byte table (â@â, ü[).
bool IsPunctuation(char32_t c) {
  return c >= '!' && c < '@' && c != '-' && c != '.' && c != '/' && (c < '0' || c > '9');
}

struct Symbol {
  char32_t symbol;
  int penalty;
  bool otherWidth = false;  // half-width katakana or full-width Latin
  int typographic = 0;      // TypographicUse(); costs kTypographic where it fits
  char32_t raw = 0;         // the character itself, for one that does not fit
  bool misplaced = false;
  bool punctuation = false;  // IsPunctuation(), or its full-width form
  bool capital = false;
  char32_t written = 0;  // the character as the name writes it (0 for the edges added)
};

// Must match symbol() in scripts/gen-encoding-model.py.
Symbol ToSymbol(char32_t c) {
  if (c < 0x80) {
    if (c >= 'a' && c <= 'z') return {c, 0};
    if (c >= 'A' && c <= 'Z') return {c + 32, 0};
    if (c >= '0' && c <= '9') return {U'0', 0};
    if (c == ' ' || c == '_' || c == '-' || c == '.') return {U' ', 0};
    return {U'!', 0};
  }
  if (c >= 0xFF01 && c <= 0xFF5E) {
    Symbol s = ToSymbol(c - 0xFEE0);
    s.otherWidth = true;
    return s;
  }
  if (c >= 0xFF66 && c <= 0xFF9D) return {kHalfWidthKana[c - 0xFF66], 0, true};
  // Half-width 。「」、・
  if (c >= 0xFF61 && c <= 0xFF65) return {kHalfWidthPunctuation[c - 0xFF61], 0, true};
  if (c < 0x530) return {static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), 0};
  return {c, 0};
}

// What a quote or dash costs where it may stand (see Cost): no dictionary
// holds one, yet phrases carry them into names.
constexpr int kTypographic = 3 * kNat;
constexpr int kMisplacedTypographic = 4 * kNat;

// Adds what `s` costs beyond the tables; true when that is all it costs (a
// sign that fits where it stands).
bool AddFixedCost(const Symbol& s, int& cost) {
  cost += s.penalty;
  if (s.typographic == 0) return false;
  cost += kTypographic;
  return true;
}

constexpr int kMixPenalty = 8 * kNat;
constexpr int kCasePenalty = 6 * kNat;
constexpr int kLatinInRussian = 2 * kNat;
constexpr int kLatinInJapanese = kNat;
// Only so many where the Russian reading has a word of its own: a Russian
// name that quotes a long English path or product name is still Russian.
constexpr int kLatinLettersCounted = 8;
constexpr int kCapitalsPenalty = kNat;
constexpr int kLaterCapitalPenalty = 3 * kNat;
// Ukrainian's table knows only dictionary entries, no trigrams, and what
// CP1251 makes of half-width katakana is capitals with І in them (ﾀｲﾑ reads
// АІС): each capital after another costs a Ukrainian reading this again.
constexpr int kCapitalsInUkrainian = 2 * kNat;
// A Ukrainian reading whose Ukrainian letters stand only in words of two
// (із, Іт) costs this more: CP1251 reads a common kanji's two EUC-JP bytes
// as such a word (解 is Іт), and the two are then left to the user.
constexpr int kShortUkrainian = 5 * kNat;
constexpr int kGreekLetter = 4 * kNat;
// One of the 2,350 or so syllables Korean writes in common use (-log of
// 1/2,350 is 7.8).
constexpr int kHangulSyllable = 8 * kNat;

// A short word beyond ASCII that the language's lexicon holds: a handful of
// letters say little to the bigrams, while whether they make a word says a
// lot (не against МЕ, файл against 徳別).
constexpr int kKnownWord = 4 * kNat;
// One of the language's most frequent words of two letters or more: stronger
// still (не against эх, также against рюйфе). A single letter says too little
// whatever it is.
constexpr int kStopWord = 6 * kNat;
// A Latin letter beyond ASCII that is no word of the language, alone before
// a quote or other punctuation: the Â of UTF-8 « shown as CP1252 (Â«).
// Cyrillic has too many one-letter abbreviations (г., т.) for this to hold
// there.
constexpr int kUnknownLetterWord = 4 * kNat;

std::uint32_t WordKey(int lang, const Symbol* word, std::size_t length) {
  std::uint32_t h = 0x811C9DC5u;
  auto mix = [&h](std::uint32_t v) {
    for (std::uint32_t byte : {v & 0xFFu, (v >> 8) & 0xFFu}) {
      h ^= byte;
      h *= 0x01000193u;
    }
  };
  mix(static_cast<std::uint32_t>(lang));
  for (std::size_t i = 0; i < length; ++i) mix(static_cast<std::uint32_t>(word[i].symbol));
  return h;
}

bool Holds(const std::uint32_t* keys, int begin, int end, std::uint32_t key) {
  return std::binary_search(keys + begin, keys + end, key);
}

bool IsBoundary(char32_t symbol) {
  return symbol == U' ' || symbol == U'!' || symbol == U'0';
}

// A katakana word a dictionary holds: as strong as a stop word, since
// katakana words are mostly loanwords that names are full of.
constexpr int kKnownKatakanaWord = 6 * kNat;

// Must match katakana_keys() in scripts/gen-encoding-model.py.
bool IsKatakana(char32_t symbol) {
  return symbol >= 0x30A1 && symbol <= 0x30FC;
}

// What the katakana words before `end` take off a Japanese reading's cost:
// ﾀｲﾄﾙ is a word, the 晴潰 that EUC-JP makes of its bytes is not.
int KatakanaWordCost(const std::vector<Symbol>& symbols, std::size_t end) {
  const Table::Language& l = Table::kLanguages[kJapanese];
  int cost = 0;
  for (std::size_t i = 1; i < end;) {
    if (!IsKatakana(symbols[i].symbol)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < end && IsKatakana(symbols[j].symbol)) ++j;
    const std::size_t length = j - i;
    if (length >= 3 && length <= static_cast<std::size_t>(Table::kKatakanaWord) &&
        Holds(Table::kWordKeys, l.wordBegin, l.wordEnd, WordKey(kJapanese, &symbols[i], length))) {
      cost -= kKnownKatakanaWord;
    }
    i = j;
  }
  return cost;
}

// What the short words before `end` add to a reading's cost in `lang`.
int WordCost(int lang, const std::vector<Symbol>& symbols, std::size_t end) {
  const Table::Language& l = Table::kLanguages[lang];
  if (l.wordBegin == l.wordEnd && l.stopBegin == l.stopEnd) return 0;
  if (lang == kJapanese) return KatakanaWordCost(symbols, end);
  int cost = 0;
  for (std::size_t i = 1; i < end;) {
    if (IsBoundary(symbols[i].symbol)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    bool beyondAscii = false;
    while (j < end && !IsBoundary(symbols[j].symbol)) beyondAscii |= symbols[j++].symbol >= 0x80;
    const std::size_t length = j - i;
    // Two capitals are an abbreviation more often than a word (ПК, ЦП), and
    // what a single kanji's two bytes make in another table (НА, ТО): no
    // word's bonus for them.
    const bool abbreviation = length == 2 && symbols[i].capital && symbols[i + 1].capital;
    if (beyondAscii && !abbreviation) {
      const std::uint32_t key = WordKey(lang, &symbols[i], length);
      if (length >= 2 && Holds(Table::kStopWordKeys, l.stopBegin, l.stopEnd, key)) {
        cost -= kStopWord;
      } else if (length <= static_cast<std::size_t>(Table::kShortWord) &&
                 Holds(Table::kWordKeys, l.wordBegin, l.wordEnd, key)) {
        cost -= kKnownWord;
      } else if (length == 1 && ScriptOf(symbols[i].symbol) == 1 && j < end &&
                 symbols[j].symbol == U'!') {
        cost += kUnknownLetterWord;
      }
    }
    i = j;
  }
  return cost;
}

// Must match is_kanji() in scripts/gen-encoding-model.py.
bool IsKanji(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

// Whether some dictionary entry writes kanji `a` then kanji `b` (rarely a
// false yes); must match pair_probes() in scripts/gen-encoding-model.py.
bool KanjiPairSeen(char32_t a, char32_t b) {
  std::uint64_t x = static_cast<std::uint64_t>(a) << 16 | b;
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  const std::uint64_t h1 = x & 0xFFFFFFFFu;
  const std::uint64_t h2 = (x >> 32) | 1;
  const std::uint64_t mask = (std::uint64_t{1} << Table::kKanjiPairBits) - 1;
  for (int i = 0; i < Table::kKanjiPairProbes; ++i) {
    const std::uint64_t bit = (h1 + static_cast<std::uint64_t>(i) * h2) & mask;
    if ((Table::kKanjiPairs[bit >> 6] >> (bit & 63) & 1) == 0) return false;
  }
  return true;
}

// Two kanji that no dictionary word writes together: what Cyrillic or
// half-width katakana bytes make when read as EUC-JP.
constexpr int kUnseenKanjiPair = 4 * kNat;

// The cost of `c` after `p` under language `l`'s bigrams, backing off to
// its unigrams.
int BigramCost(const Index& index, int l, char32_t p, char32_t c, int oov) {
  const int bi = (p < 0x10000 && c < 0x10000) ? index.Get(Index::BiKey(l, (p << 16) | c)) : -1;
  if (bi >= 0) return bi;
  const int prev = index.Get(Index::UniKey(l, p));
  const int cur = index.Get(Index::UniKey(l, c));
  int cost = (prev >= 0 ? prev >> 8 : 0) + (cur >= 0 ? (cur & 0xFF) : oov);
  if (l == kJapanese && IsKanji(p) && IsKanji(c) && !KanjiPairSeen(p, c)) cost += kUnseenKanjiPair;
  return cost;
}

// Whether full-width katakana `k` takes the voiced mark (ガ, ヴ) or, with
// `semi`, the semi-voiced one (パ).
bool TakesSoundMark(char32_t k, bool semi) {
  const bool h = k >= 0x30CF && k <= 0x30DB && (k - 0x30CF) % 3 == 0;  // ハ ヒ フ ヘ ホ
  if (semi) return h;
  const bool kt = k >= 0x30AB && k <= 0x30C8 && k != 0x30C3 &&  // カ..ト, not ッ
                  ((k < 0x30C3 && (k - 0x30AB) % 2 == 0) || (k > 0x30C3 && (k - 0x30C4) % 2 == 0));
  return h || kt || k == 0x30A6 || k == 0x30EF || k == 0x30F2;  // ウ ワ ヲ
}

// A sound mark on a letter that cannot take it.
constexpr int kWrongSoundMark = 6 * kNat;

bool IsJapaneseScript(char32_t c) {
  return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

struct Scripts {
  bool japanese = false;
  bool cyrillic = false;
  bool latin = false;
  bool greek = false;
  bool hangul = false;
  bool cyrillicWord = false;   // two Cyrillic letters in a row
  bool ukrainian = false;      // IsUkrainianLetter() in a word
  bool longUkrainian = false;  // ...of three letters or more
  unsigned marked = 0;         // bit k: a letter Marks() for language kFirstMarked + k
  bool signs = false;          // a quote, dash or sign of TypographicUse()
  bool punctuation = false;    // as Symbol::punctuation
  int nonAscii = 0;
};

// The name as the model's symbols between two word boundaries, with what
// each costs beyond the tables; and which scripts it writes.
Scripts ReadSymbols(std::string_view utf8, std::vector<Symbol>& symbols) {
  symbols.clear();
  symbols.push_back({U' ', 0});
  Scripts scripts;
  int lastScript = 0;
  int cyrillicRun = 0;  // letters of the Cyrillic word so far
  bool ukrainianRun = false;
  bool lastLower = false;
  bool lowerInWord = false;
  int upperRun = 0;
  int otherWidth = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = Utf8::Next(utf8, pos);
    if (c >= 0x80) ++scripts.nonAscii;
    if ((c == 0xFF9E || c == 0xFF9F) && symbols.back().symbol >= 0x30A1 &&
        symbols.back().symbol <= 0x30FA && symbols.back().otherWidth) {
      // A half-width sound mark after a half-width letter: part of it, if
      // the letter takes that mark (ﾊﾟ, ｶﾞ; not ﾒﾟ, what EUC-JP's kanji
      // bytes make in CP932).
      symbols.back().penalty +=
          TakesSoundMark(symbols.back().symbol, c == 0xFF9F) ? kNat : kNat + kWrongSoundMark;
      continue;
    }
    if (IsJapaneseScript(c)) scripts.japanese = true;
    if (c >= 0x400 && c <= 0x4FF) scripts.cyrillic = true;
    if (c >= 0x80 && c < 0x370) scripts.latin = true;
    if ((c >= 0x100 && c < 0x250) || (c >= 0x1EA0 && c <= 0x1EF9)) {
      for (int lang = kFirstMarked; lang < kLanguageCount; ++lang) {
        if (Marks(lang, c)) scripts.marked |= 1u << (lang - kFirstMarked);
      }
    }
    if (c >= 0x391 && c <= 0x3CE) scripts.greek = true;
    if (c >= 0xAC00 && c <= 0xD7A3) scripts.hangul = true;
    Symbol s = ToSymbol(c);
    s.written = c;
    // Latin and Cyrillic letters inside one word, and a capital after a small
    // letter beyond ASCII: what a wrong single-byte table makes of a word.
    const int script = ScriptOf(c);
    if (script != 0 && lastScript != 0 && script != lastScript) s.penalty += kMixPenalty;
    if (script == 2 && lastScript == 2) scripts.cyrillicWord = true;
    const bool upper = u_isupper(static_cast<UChar32>(c));
    s.capital = upper;
    const bool lower = u_islower(static_cast<UChar32>(c));
    if (c >= 0x80 && ((lastLower && upper) || (upperRun >= 2 && lower))) s.penalty += kCasePenalty;
    // Capitals throughout a word are rarer than small letters, and they are
    // what one Cyrillic table makes of another's small letters.
    if (c >= 0x80 && upper && upperRun >= 1) s.penalty += kCapitalsPenalty;
    // Each further capital of a word that began small (лЕДЕЮ, one table's
    // reading of the other's Медеа) costs again.
    if (c >= 0x80 && upper && lowerInWord && !lastLower) s.penalty += kLaterCapitalPenalty;
    lowerInWord = (lowerInWord && (upper || lower)) || lower;
    // In a word: alone (є, і) it is as often what CP1251 or CP866 makes of
    // another encoding's letter; see kShortUkrainian for two letters.
    cyrillicRun = script == 2 ? cyrillicRun + 1 : 0;
    ukrainianRun = script == 2 && (ukrainianRun || IsUkrainianLetter(c));
    if (ukrainianRun && cyrillicRun >= 2) scripts.ukrainian = true;
    if (ukrainianRun && cyrillicRun >= 3) scripts.longUkrainian = true;
    lastScript = script;
    lastLower = lower;
    upperRun = upper ? upperRun + 1 : 0;
    if (s.otherWidth) s.penalty += otherWidth++ == 0 ? kFirstWidthPenalty : kNextWidthPenalty;
    // The long-vowel mark lengthens a kana; after anything else it is what
    // CP932 makes of CP1252's ° (Nｰ 5 for N° 5).
    const char32_t previous = symbols.back().symbol;
    if (s.symbol == 0x30FC && !(previous >= 0x3041 && previous <= 0x30FA)) {
      s.penalty += kMisplacedTypographic;
    }
    if (IsPunctuation(c >= 0xFF01 && c <= 0xFF5E ? c - 0xFEE0 : c)) {
      scripts.punctuation = true;
      s.punctuation = true;
    }
    if (const int use = TypographicUse(c)) {
      scripts.signs = true;
      s.typographic = use;
      s.raw = s.symbol;
      s.symbol = U'!';
    }
    symbols.push_back(s);
  }
  symbols.push_back({U' ', 0});
  return scripts;
}

// Where the extension starts: Latin letters before it cost a Russian or
// Japanese reading a little, as such a name is seldom mostly Latin (a lone
// letter among Latin words is à or ß, not а, Я or ﾋ).
std::size_t ExtensionStart(const std::vector<Symbol>& symbols) {
  for (std::size_t i = symbols.size() - 1; i > 0 && symbols.size() - i <= 6; --i) {
    if (symbols[i].symbol == U' ' && i + 1 < symbols.size() - 1) return i;
  }
  return symbols.size();
}

// Inside a word, right after another or beside a Greek letter, quotes and
// the like are what a wrong table makes of letters (‚И‚а for CP932 kana, Ã–
// and Ã© for UTF-8 Ö and é, ’n–К for 地面, «Γ for CP866 от shown as CP437):
// those go back to being the characters they are, at a cost.
void PlaceTypographic(std::vector<Symbol>& symbols) {
  const auto plain = [](const Symbol& n) { return n.typographic == 0; };
  const auto latinLetter = [&](const Symbol& n) { return plain(n) && ScriptOf(n.symbol) == 1; };
  // What a quote may open or close: a Latin or Cyrillic word, or a number.
  const auto word = [&](const Symbol& n) {
    return plain(n) && (ScriptOf(n.symbol) == 1 || ScriptOf(n.symbol) == 2 || n.symbol == U'0');
  };
  const auto edge = [&](const Symbol& n) { return plain(n) && IsBoundary(n.symbol); };
  // Quotes also open and close punctuation: „%s“, „:“.
  const auto quoted = [&](const Symbol& n) { return word(n) || n.punctuation; };
  // » opens a Latin word the German way, but not one letter beyond ASCII
  // alone: » is a lead byte of EUC-JP's kanji, whose second byte CP1252
  // reads as such a letter (仕 is »Å).
  const auto opensLatin = [&](std::size_t i) {
    const Symbol& after = symbols[i + 1];
    return latinLetter(after) &&
           (after.symbol < 0x80 || (i + 2 < symbols.size() && latinLetter(symbols[i + 2])));
  };
  // “ opens a word of two letters or more (“Fase”): a kanji's second byte
  // is one ASCII letter, and what CP1252 makes of the next kanji is no
  // letter of the word. ¡ and ¿ open an ASCII letter or digit (¿Y que?,
  // ¡2!) or each other (¡¡Pues, ¿¡): a half-width katakana name they are
  // part of goes on in letters beyond ASCII (¿Ì for ｿﾌ).
  const auto opensText = [&](std::size_t i) {
    const Symbol& after = symbols[i + 1];
    if (symbols[i].raw != 0x201C) {
      return (after.typographic & kOpensText && after.raw != 0x201C) ||
             (plain(after) && after.symbol < 0x80 && word(after));
    }
    return i + 2 < symbols.size() && word(after) && after.symbol != U'0' && word(symbols[i + 2]) &&
           symbols[i + 2].symbol != U'0' &&
           ScriptOf(after.symbol) == ScriptOf(symbols[i + 2].symbol);
  };
  // Quotes left standing between spaces („ “ ) once what they quoted was
  // dropped, a path or a sign: punctuation in a phrase of ASCII words, but
  // not in a name of a few letters beyond ASCII, where “ and ” are what
  // CP1252 makes of CP866's У and Ф. What follows must be no second byte of
  // CP932 (below '@'): “_ is 点 and ”_ is 農.
  const std::size_t extension = ExtensionStart(symbols);
  bool latinPhrase = false;
  for (std::size_t i = 2; i < extension && !latinPhrase; ++i) {
    latinPhrase = symbols[i].symbol >= U'a' && symbols[i].symbol <= U'z' &&
                  symbols[i - 1].symbol >= U'a' && symbols[i - 1].symbol <= U'z';
  }
  for (std::size_t i = 1; i + 1 < symbols.size(); ++i) {
    Symbol& s = symbols[i];
    if (s.typographic == 0) continue;
    const Symbol& before = symbols[i - 1];
    const Symbol& after = symbols[i + 1];
    const int use = s.typographic;
    // n° and N° (numéro, Nummer) before a number.
    const bool numero = i >= 2 && before.symbol == U'n' && edge(symbols[i - 2]) && edge(after);
    // The apostrophe elides after an ASCII letter (l’été, qu’à, dell’anno).
    const bool asciiBefore = plain(before) && before.symbol >= U'a' && before.symbol <= U'z';
    // A space the name writes is never the edge added before it: i >= 2 there.
    const bool fits =
        plain(before) &&
        (((use & kBetween) && edge(before) && edge(after)) ||
         ((use & kAfterNumber) && (before.symbol == U'0' || numero)) ||
         ((use & kAfterSpacedNumber) && before.written == U' ' && symbols[i - 2].symbol == U'0') ||
         ((use & kBesideNumber) && edge(before) && edge(after) &&
          (before.symbol == U'0' || after.symbol == U'0')) ||
         ((use & kOpens) && edge(before) && quoted(after)) ||
         ((use & kOpensText) && edge(before) && opensText(i)) ||
         ((use & kOpensLatin) && edge(before) && opensLatin(i)) ||
         ((use & kCloses) && edge(after) && quoted(before)) ||
         ((use & kClosesLatin) && edge(after) && latinLetter(before)) ||
         ((use & kClosesAscii) && edge(after) && asciiBefore) ||
         ((use & kJoins) && asciiBefore && word(after) && after.symbol != U'0') ||
         ((use & kStandsAlone) && latinPhrase && edge(before) && edge(after) &&
          after.written < U'@'));
    if (!fits) s.misplaced = true;
  }
  for (Symbol& s : symbols) {
    if (s.misplaced) s = {s.raw, s.penalty + kMisplacedTypographic};
  }
}

// Punctuation (Стоп!, «Ему?», «(см.», «да, но», 100%) where it ends or
// starts a word costs the same in every language: the word lists the tables
// come from hold none, so their prices for it say nothing about the
// language. The words read as if it were not there. Inside a word it keeps
// the tables' price, and so does what CP932's second bytes make (â@â, ü[).
constexpr int kPunctuation = 3 * kNat;

void DropEdgePunctuation(std::vector<Symbol>& symbols) {
  std::size_t out = 1;
  int carried = 0;
  for (std::size_t i = 1; i + 1 < symbols.size(); ++i) {
    const Symbol& s = symbols[i];
    if (s.punctuation && s.typographic == 0 &&
        (IsBoundary(symbols[out - 1].symbol) || IsBoundary(symbols[i + 1].symbol))) {
      carried += s.penalty + kPunctuation;
      continue;
    }
    symbols[out] = s;
    symbols[out++].penalty += carried;
    carried = 0;
  }
  symbols[out] = symbols.back();
  symbols[out++].penalty += carried;
  symbols.resize(out);
}

// The cost of the symbols in `lang`, given up once it reaches `best`.
int LanguageCost(const Index& index, int lang, const std::vector<Symbol>& symbols,
                 std::size_t extension, const Scripts& scripts, int best) {
  const int latinCounted =
      scripts.cyrillicWord ? kLatinLettersCounted : std::numeric_limits<int>::max();
  const int oov = Table::kLanguages[lang].oov;
  const bool trigrams = Table::kLanguages[lang].triBegin != Table::kLanguages[lang].triEnd;
  const bool ukrainian = lang == kUkrainian;
  int cost = ukrainian && !scripts.longUkrainian ? kShortUkrainian : 0;
  int latinLetters = 0;
  for (std::size_t i = 1; i < symbols.size() && cost < best; ++i) {
    const char32_t p = symbols[i - 1].symbol;
    const char32_t c = symbols[i].symbol;
    if (AddFixedCost(symbols[i], cost)) continue;
    if (ukrainian && symbols[i].capital && symbols[i - 1].capital) {
      cost += kCapitalsInUkrainian;
    }
    if (c >= 'a' && c <= 'z' && i < extension) {
      if (IsCyrillic(lang) && latinLetters++ < latinCounted) cost += kLatinInRussian;
      if (lang == kJapanese) cost += kLatinInJapanese;
    }
    const int l = (p < 0x80 && c < 0x80) ? kEnglish : lang;
    if (trigrams && l == lang && p < 0x10000 && c < 0x10000) {
      // A word starts in the context (space, space), as the trigrams were learnt.
      const char32_t a = p == U' ' ? U' ' : symbols[i - 2].symbol;
      if (a < 0x10000) {
        const std::uint64_t triple = static_cast<std::uint64_t>(a) << 32 | p << 16 | c;
        const int tri = index.Get(Index::TriKey(lang, triple));
        if (tri >= 0) {
          cost += tri;
          continue;
        }
        const int context = index.Get(Index::ContextKey(lang, (a << 16) | p));
        if (context >= 0) cost += context;
      }
    }
    cost += BigramCost(index, l, p, c, oov);
  }
  return cost + WordCost(lang, symbols, extension);
}

// What a letter of a script without a table costs, or -1.
int UniformLetterCost(char32_t c) {
  if (c >= 0x3AC && c <= 0x3CE) return kGreekLetter;  // small letters, with tonos
  if (c >= 0xAC00 && c <= 0xD7A3) return kHangulSyllable;
  return -1;
}

// No Greek or Korean dictionary is at hand: their letters are taken as
// equally likely, which is enough for text written in them on purpose (or
// repaired into them) to read better than what another table makes of it.
int UniformCost(const Index& index, const std::vector<Symbol>& symbols, int best) {
  int cost = 0;
  for (std::size_t i = 1; i < symbols.size() && cost < best; ++i) {
    const char32_t p = symbols[i - 1].symbol;
    const char32_t c = symbols[i].symbol;
    if (AddFixedCost(symbols[i], cost)) continue;
    if (const int letter = UniformLetterCost(c); letter >= 0) {
      cost += letter;
      continue;
    }
    const int bi = (p < 0x80 && c < 0x80) ? index.Get(Index::BiKey(kEnglish, (p << 16) | c)) : -1;
    if (bi >= 0) {
      cost += bi;
      continue;
    }
    const int cur = index.Get(Index::UniKey(kEnglish, c));
    cost += cur >= 0 ? (cur & 0xFF) : Table::kLanguages[kEnglish].oov;
  }
  return cost;
}

}  // namespace

int ScriptOf(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return 1;
  if (c < 0xC0) return 0;
  if (c < 0x250) return (c == 0xD7 || c == 0xF7) ? 0 : 1;
  if (c >= 0x391 && c <= 0x3C9) return 3;
  if (c >= 0x400 && c <= 0x4FF) return 2;
  return 0;
}

int Cost(std::string_view utf8, int* nonAscii, bool ukrainian) {
  const Index& index = TheIndex();
  thread_local std::vector<Symbol> symbols;
  Scripts scripts = ReadSymbols(utf8, symbols);
  if (nonAscii != nullptr) *nonAscii = scripts.nonAscii;
  if (scripts.signs) PlaceTypographic(symbols);
  if (scripts.punctuation) DropEdgePunctuation(symbols);
  const std::size_t extension = ExtensionStart(symbols);
  if (!scripts.japanese && !scripts.cyrillic) scripts.latin = true;
  int best = std::numeric_limits<int>::max();
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    if (lang == kJapanese      ? !scripts.japanese
        : lang == kRussian     ? !scripts.cyrillic
        : lang == kUkrainian   ? !(ukrainian && scripts.ukrainian)
        : lang >= kFirstMarked ? !(scripts.marked >> (lang - kFirstMarked) & 1u)
                               : !scripts.latin) {
      continue;
    }
    best = std::min(best, LanguageCost(index, lang, symbols, extension, scripts, best));
  }
  if (scripts.greek || scripts.hangul) best = std::min(best, UniformCost(index, symbols, best));
  return best;
}

}  // namespace EncodingModel
