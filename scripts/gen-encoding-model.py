#!/usr/bin/env python3
"""Builds src/engine/EncodingModelTable.cpp: character bigram costs per language,
which the legacy-name decoder and the mojibake repair use to tell a real name
from the same bytes read in the wrong encoding.

Sources (Debian packages, installed by scripts/install-deps.sh --model):
  ja  mecab-ipadic   /usr/share/mecab/dic/ipadic/*.csv (EUC-JP), surface forms,
                     weighted by the word cost column (see ja_weight)
  ru  hunspell-ru    /usr/share/hunspell/ru_RU.dic
  en  hunspell-en-us /usr/share/hunspell/en_US.dic
  fr  hunspell-fr    /usr/share/hunspell/fr_FR.dic
  de  hunspell-de-de /usr/share/hunspell/de_DE.dic
  es  hunspell-es    /usr/share/hunspell/es_ES.dic
  it  hunspell-it    /usr/share/hunspell/it_IT.dic
  pt  hunspell-pt-pt /usr/share/hunspell/pt_PT.dic
  uk  hunspell-uk    /usr/share/hunspell/uk_UA.dic
  sv  hunspell-sv    /usr/share/hunspell/sv_SE.dic
  da  hunspell-da    /usr/share/hunspell/da_DK.dic
  nb  hunspell-no    /usr/share/hunspell/nb_NO.dic
  nl  hunspell-nl    /usr/share/hunspell/nl.dic
  tr  hunspell-tr    /usr/share/hunspell/tr_TR.dic
  pl  hunspell-pl    /usr/share/hunspell/pl_PL.dic
  cs  hunspell-cs    /usr/share/hunspell/cs_CZ.dic
  ro  hunspell-ro    /usr/share/hunspell/ro_RO.dic
  vi  hunspell-vi    /usr/share/hunspell/vi_VN.dic
Each dictionary entry counts once, as " word " (the space standing for the
start and end of a word). Words with characters outside the language's
letters (ICU's CLDR exemplar set, plus ASCII) are dropped first.

A dictionary lists each word once, so the short words running text is made
of ("à", "и", "не") weigh no more than rare ones. The Snowball stop-word
lists that postgresql-15 ships (/usr/share/postgresql/15/tsearch_data/*.stop)
add them again, STOP_WEIGHT times each, for every language that has such a
list (not Japanese, Ukrainian, Polish, Czech, Romanian or Vietnamese).

Russian also gets character trigrams, learnt from every inflected form (as
unmunch expands ru_RU.dic) plus the stop words: the three Cyrillic tables make
readings of each other's bytes that bigrams alone tell apart too weakly
(ТАКЖЕ in CP1251 is рюйфе in KOI8-R). A trigram the forms never show backs off
to the bigram model above, Witten-Bell again.

Usage: scripts/gen-encoding-model.py > src/engine/EncodingModelTable.cpp
The output is written with numeric code points only, so no tool that
normalizes text can change it; keep it away from clang-format.
"""
import functools
import glob
import math
import os
import subprocess
import sys
import textwrap
import unicodedata

LANGS = ["ja", "ru", "en", "fr", "de", "es", "it", "pt", "uk", "sv", "da", "nb", "nl", "tr", "pl",
         "cs", "ro", "vi"]
HUNSPELL = {"ru": "ru_RU", "en": "en_US", "fr": "fr_FR", "de": "de_DE", "es": "es_ES",
            "it": "it_IT", "pt": "pt_PT", "uk": "uk_UA", "sv": "sv_SE", "da": "da_DK",
            "nb": "nb_NO", "nl": "nl", "tr": "tr_TR", "pl": "pl_PL", "cs": "cs_CZ", "ro": "ro_RO",
            "vi": "vi_VN"}
# The Debian package of each dictionary, where its name is not hunspell-<lang>.
PACKAGE = {"en": "hunspell-en-us", "de": "hunspell-de-de", "pt": "hunspell-pt-pt",
           "nb": "hunspell-no"}
# Letters each Western/Cyrillic language writes beyond ASCII (CLDR exemplars,
# main and auxiliary sets, lower case).
EXEMPLARS = {
    "ru": "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
    "en": "áàăâåäãāæçéèĕêëēíìĭîïīñóòŏôöøōœúùŭûüūÿ",
    "fr": "àâæçéèêëîïôœùûüÿáåäãāēíìīñóòöøōúūő",
    "de": "äöüßáàăâåãāæçéèĕêëēğíìĭîïİīıñóòŏôøōœşúùŭûūÿ",
    "es": "áéíñóúüàăâåäãāæçèĕêëēìĭîïīºòŏôöøōœùŭûūÿª",
    "it": "àéèìóòùáâåäãæçêëíîïñôöõøœúûüÿ",
    "pt": "áàâãçéêíóòôõúàăåäāæèĕëēìĭîïīñŏöøōœùŭûüūÿ",
    "uk": "абвгґдеєжзиіїйклмнопрстуфхцчшщьюя",
    "sv": "åäöáàâãāçëéèêíîïīñóúüÿæøœ",
    "da": "æøåáéíóúýäöüëïàèêâôç",
    "nb": "æøåàéóòôüäöçêèíñ",
    "nl": "áéíóúàèëïöüâêîôûåãæçñøœ",
    "tr": "çğıöşüâîû",
    "pl": "ąćęłńóśźż",
    "cs": "áčďéěíňóřšťúůýž",
    "ro": "ăâîșțşţ",
    "vi": "àáâãèéêìíòóôõùúýăđĩũơưạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỳỵỷỹ",
}
SCALE = 8        # costs are stored in eighths of a nat
MAX_COST = 255
KEEP = {"ja": 60000}   # most frequent bigrams kept per language
MIN_COUNT = {"ja": 2}   # others keep every bigram seen
STOP_WEIGHT = 300
TRIGRAM_LANGS = {"ru"}
# Every pair of kanji that some ipadic entry writes, as a Bloom filter of
# 2**PAIR_BITS bits probed PAIR_PROBES times (a pair never written costs a
# Japanese reading more; the bigram costs keep only the frequent pairs).
PAIR_BITS = 20
PAIR_PROBES = 4
WORD_FORMS = set(os.environ.get("FORMS", "").split(",")) - {""}
# Languages whose lexicon holds every inflected form (the others: dictionary
# entries only; unmunch makes tens of millions of Italian and Portuguese forms).
LEXICON_FORMS = {"ru", "en", "fr", "de", "es"}
SHORT_WORD = int(os.environ.get("SHORT_WORD", "4"))  # longest word of the lexicon, in letters
# Russian also keeps its five-letter forms (21,076 of them): the Cyrillic
# tables read each other's small letters as capitals, and a word such as
# номер against ОПНЕТ needs the lexicon more than any Latin word does.
LONGER_WORDS = {"ru": 5}
# Swedish, Danish, Norwegian and Dutch keep no lexicon, only their stop words
# (the table stays under 1 MB): their bigrams alone are what lets å, æ and ø
# read as letters rather than as the lead bytes of CP932 kanji (språk, not
# spr虧). So do Turkish, Polish, Czech, Romanian and Vietnamese, which only
# UTF-8 names write (the repair of UTF-8 shown as CP1252: atÄ±ldÄ± is atıldı,
# not at首ld首).
NO_LEXICON = {"sv", "da", "nb", "nl", "tr", "pl", "cs", "ro", "vi"}
# Japanese keeps its katakana words of three to ten letters instead, each
# also without its sound marks: half-width katakana carry them as separate
# characters, which the model folds into the letter (ﾊﾞ reads as ハ). A
# reading of half-width katakana that makes such a word (ﾀｲﾄﾙ) beats the two
# kanji EUC-JP makes of the same bytes.
KATAKANA_WORD = (3, 10)
JA_COST_ONE = 7000     # an ipadic entry of this cost counts once,
JA_COST_DOUBLE = 1000  # each this much less doubles it,
JA_MAX_WEIGHT = 64     # up to this
STOP_LISTS = {"ru": "russian", "en": "english", "fr": "french", "de": "german",
              "es": "spanish", "it": "italian", "pt": "portuguese", "sv": "swedish",
              "da": "danish", "nb": "norwegian", "nl": "dutch", "tr": "turkish"}


def symbol(ch):
    """The model's symbol for a character; must match EncodingModel::Symbol."""
    cp = ord(ch)
    if cp < 0x80:
        if "a" <= ch <= "z":
            return cp
        if "A" <= ch <= "Z":
            return cp + 32
        if "0" <= ch <= "9":
            return ord("0")
        if ch in " _-.":
            return ord(" ")
        return ord("!")
    if 0xFF01 <= cp <= 0xFF5E:          # full-width ASCII
        return symbol(chr(cp - 0xFEE0))
    if 0xFF61 <= cp <= 0xFF9D:          # half-width katakana and punctuation
        return ord(unicodedata.normalize("NFKC", ch)[0])
    if cp == 0x130:                     # İ: ICU's simple lower case is i
        return ord("i")
    if cp < 0x530:
        low = ch.lower()
        if len(low) == 1:
            return ord(low)
    return cp


def quantize(cost):
    """A cost in nats as the tables store it."""
    return max(0, min(MAX_COST, int(round(cost * SCALE))))


def ja_weight(cost):
    """How often an ipadic entry counts: its word cost (the fourth column) is
    about -log of its frequency, so frequent words count more. Without this
    two kanji that are each common but never meet cost too little."""
    return max(1, min(JA_MAX_WEIGHT, int(round(2 ** ((JA_COST_ONE - cost) / JA_COST_DOUBLE)))))


@functools.lru_cache(maxsize=None)
def words(lang, forms=False):
    """A language's words with their weights, read (and for forms, expanded
    by unmunch) once: the bigrams, trigrams, lexicon and kanji pairs share
    them."""
    return tuple(read_words(lang, forms))


def dictionary_encoding(aff):
    """The encoding a hunspell dictionary is written in, as its affix file's
    SET line says (nb_NO is ISO8859-1, pl_PL ISO8859-2; most are UTF-8)."""
    with open(aff, "rb") as f:
        for line in f:
            if line.startswith(b"SET "):
                return line.split()[1].decode("ascii")
    return "utf-8"


def read_words(lang, forms):
    if lang == "ja":
        for path in sorted(glob.glob("/usr/share/mecab/dic/ipadic/*.csv")):
            with open(path, encoding="euc_jp", errors="strict") as f:
                for line in f:
                    fields = line.split(",", 4)
                    if fields[0]:
                        yield fields[0], ja_weight(int(fields[3]))
        return
    path = "/usr/share/hunspell/%s.dic" % HUNSPELL[lang]
    aff = path[:-4] + ".aff"
    encoding = dictionary_encoding(aff)
    if forms or lang in WORD_FORMS:
        # Every inflected form, as unmunch (hunspell-tools) expands the
        # dictionary with its affix rules: names are made of inflected words.
        forms = subprocess.run(["unmunch", path, aff], check=True,
                               capture_output=True).stdout.decode(encoding, "replace")
        for w in forms.splitlines():
            w = w.strip()
            if w:
                yield w, 1
        return
    with open(path, encoding=encoding, errors="replace") as f:
        next(f)  # the entry count
        for line in f:
            w = line.split("/", 1)[0].split("\t", 1)[0].strip()
            if w and not w.startswith("#"):
                yield w, 1


def stop_words(lang):
    if lang not in STOP_LISTS:
        return
    path = "/usr/share/postgresql/15/tsearch_data/%s.stop" % STOP_LISTS[lang]
    with open(path, encoding="utf-8") as f:
        for line in f:
            w = line.strip()
            if w:
                yield w


def allowed(lang, w):
    if lang == "ja":
        return True
    ex = EXEMPLARS[lang]
    for ch in w.lower():
        if ord(ch) < 0x80 or ch in ex:
            continue
        return False
    return True


def model(lang):
    uni = {}
    bi = {}
    prev_counts = {}
    n = 0
    weighted = list(words(lang)) + [(w, STOP_WEIGHT) for w in stop_words(lang)]
    for w, k in weighted:
        if not allowed(lang, w):
            continue
        syms = [ord(" ")] + [symbol(c) for c in w] + [ord(" ")]
        for s in syms[1:]:
            uni[s] = uni.get(s, 0) + k
            n += k
        for a, b in zip(syms, syms[1:]):
            bi[(a, b)] = bi.get((a, b), 0) + k
            prev_counts[a] = prev_counts.get(a, 0) + k
    v = len(uni)
    p_uni = {s: (c + 0.5) / (n + 0.5 * v) for s, c in uni.items()}
    oov = -math.log(0.5 / (n + 0.5 * v)) + 2.0

    q = quantize

    # Witten-Bell: the weight of unseen continuations of a symbol grows with
    # the number of different symbols seen after it.
    types = {}
    for (a, _b) in bi:
        types[a] = types.get(a, 0) + 1
    unis = []
    for s in sorted(uni):
        cp = prev_counts.get(s, 0)
        t = types.get(s, 1)
        backoff = -math.log(t / (cp + t))
        unis.append((s, q(-math.log(p_uni[s])), q(backoff)))
    kept = [(k, c) for k, c in bi.items() if c >= MIN_COUNT.get(lang, 1)]
    kept.sort(key=lambda kc: -kc[1])
    if lang in KEEP:
        kept = kept[:KEEP[lang]]
    bis = []
    for (a, b), c in kept:
        t = types.get(a, 1)
        p = (c + t * p_uni[b]) / (prev_counts[a] + t)
        bis.append(((a << 16) | b, q(-math.log(p))))
    bis.sort()

    def p_bigram(a, b):
        """The bigram model's probability of b after a, as the decoder
        computes it from the tables (before quantizing)."""
        pb = p_uni.get(b, math.exp(-oov))
        if a not in prev_counts:
            return pb
        t = types.get(a, 1)
        return (bi.get((a, b), 0) + t * pb) / (prev_counts[a] + t)

    return unis, bis, q(oov), p_bigram


def trigrams(lang, p_bigram):
    """Trigram costs (first << 32 | second << 16 | third) and, per context
    (first << 16 | second), the cost of backing off to the bigrams. A word
    starts in the context (space, space)."""
    if lang not in TRIGRAM_LANGS:
        return [], []
    tri = {}
    ctx = {}
    types = {}
    weighted = list(words(lang, True)) + [(w, STOP_WEIGHT) for w in stop_words(lang)]
    space = ord(" ")
    for w, k in weighted:
        if not allowed(lang, w):
            continue
        syms = [space, space] + [symbol(c) for c in w] + [space]
        for a, b, c in zip(syms, syms[1:], syms[2:]):
            if (a, b, c) not in tri:
                types[(a, b)] = types.get((a, b), 0) + 1
            tri[(a, b, c)] = tri.get((a, b, c), 0) + k
            ctx[(a, b)] = ctx.get((a, b), 0) + k

    q = quantize
    tris = []
    for (a, b, c), n in tri.items():
        t = types[(a, b)]
        p = (n + t * p_bigram(b, c)) / (ctx[(a, b)] + t)
        tris.append(((a << 32) | (b << 16) | c, q(-math.log(p))))
    backoffs = []
    for (a, b), n in ctx.items():
        t = types[(a, b)]
        backoffs.append(((a << 16) | b, q(-math.log(t / (n + t)))))
    return sorted(tris), sorted(backoffs)


def is_kanji(cp):
    """Must match EncodingModel's IsKanji()."""
    return 0x4E00 <= cp <= 0x9FFF or 0x3400 <= cp <= 0x4DBF or 0xF900 <= cp <= 0xFAFF


def pair_probes(a, b):
    """The bits a kanji pair sets; must match EncodingModel's KanjiPairSeen()."""
    mask = (1 << 64) - 1
    x = (a << 16) | b
    x ^= x >> 33
    x = (x * 0xFF51AFD7ED558CCD) & mask
    x ^= x >> 33
    x = (x * 0xC4CEB9FE1A85EC53) & mask
    x ^= x >> 33
    h1, h2 = x & 0xFFFFFFFF, (x >> 32) | 1
    return [(h1 + i * h2) & ((1 << PAIR_BITS) - 1) for i in range(PAIR_PROBES)]


def kanji_pairs():
    bits = [0] * ((1 << PAIR_BITS) // 64)
    for w, _k in words("ja"):
        syms = [symbol(c) for c in w]
        for a, b in zip(syms, syms[1:]):
            if is_kanji(a) and is_kanji(b):
                for bit in pair_probes(a, b):
                    bits[bit >> 6] |= 1 << (bit & 63)
    return bits


def word_key(lang_index, syms):
    """FNV-1a over the language and the word's symbols; must match
    EncodingModel's WordKey()."""
    h = 0x811C9DC5
    for v in [lang_index] + list(syms):
        for byte in (v & 0xFF, v >> 8):
            h ^= byte
            h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def word_keys(lang_index, lang, candidates, longest):
    """The keys of the words among `candidates` that the language writes,
    of up to `longest` letters."""
    keys = set()
    for w in candidates:
        if 1 <= len(w) <= longest and allowed(lang, w) and w.isalpha():
            keys.add(word_key(lang_index, [symbol(c) for c in w]))
    return keys


def lexicon(lang_index, lang):
    """The short words of a language (up to SHORT_WORD letters, or its
    LONGER_WORDS; every form), as keys: a reading made of such words is a
    real name far more often than one whose short words no dictionary knows."""
    if lang == "ja":
        return katakana_keys(lang_index)
    if lang in NO_LEXICON:
        return set()
    candidates = [w for w, _k in words(lang, lang in LEXICON_FORMS)] + list(stop_words(lang))
    return word_keys(lang_index, lang, candidates, LONGER_WORDS.get(lang, SHORT_WORD))


def katakana_keys(lang_index):
    """Japanese's katakana words as keys; the range of katakana must match
    IsKatakana() in src/engine/EncodingModel.cpp."""
    low, high = KATAKANA_WORD
    keys = set()
    for w, _k in words("ja"):
        if not low <= len(w) <= high or not all(0x30A1 <= ord(c) <= 0x30FC for c in w):
            continue
        for form in (w, "".join(unicodedata.normalize("NFD", c)[0] for c in w)):
            keys.add(word_key(lang_index, [symbol(c) for c in form]))
    return keys


def stop_keys(lang_index, lang):
    """The language's stop words (its most frequent words, of any length) as
    keys: such a word is stronger evidence for a reading than a rare one."""
    return word_keys(lang_index, lang, list(stop_words(lang)), sys.maxsize)


def main():
    for lang in LANGS:
        for s in ([] if lang == "ja" else EXEMPLARS[lang]):
            assert symbol(s) < 0x10000
    out = []
    w = out.append

    def comment(text):
        for line in textwrap.wrap(text, 77, break_on_hyphens=False):
            w("// " + line)
    w("// clang-format off")
    w("// Generated by scripts/gen-encoding-model.py — do not edit.")
    w("// Regenerate: scripts/install-deps.sh --model &&")
    w("//   python3 scripts/gen-encoding-model.py > src/engine/EncodingModelTable.cpp")
    packages = [PACKAGE.get(lang, "hunspell-" + lang) for lang in LANGS if lang in HUNSPELL]
    sources = ("From: mecab-ipadic (ja; entries weighted by their cost column), the " +
               ", ".join(packages[:-1]) + " and " + packages[-1] + " dictionaries;")
    comment(sources)
    w("// short words weighted %d times from postgresql-15's Snowball stop lists." % STOP_WEIGHT)
    comment("A lexicon of the words of up to %d letters (%s) of every language but Japanese, "
            "%s; Japanese's katakana words of %d to %d letters, also without sound marks;" %
            ((SHORT_WORD, ", ".join("%s up to %d" % kv for kv in sorted(LONGER_WORDS.items())),
              ", ".join(sorted(NO_LEXICON))) + KATAKANA_WORD))
    w("// every form of %s as unmunch (hunspell-tools) expands them." % ", ".join(sorted(LEXICON_FORMS)))
    w("// The stop words of every language with a Snowball list, of any length, as keys.")
    w("// Trigrams for %s from every form unmunch makes." % ", ".join(sorted(TRIGRAM_LANGS)))
    w("// Every pair of kanji an ipadic entry writes, as a Bloom filter.")
    w("// Costs are -log(probability) in eighths of a nat; code points as numbers.")
    w('#include "engine/EncodingModelTable.h"')
    w("")
    w("namespace EncodingModel::Table {")
    all_uni, all_bi, spans, all_words, all_stops = [], [], [], [], []
    all_tri, all_ctx = [], []
    for index, lang in enumerate(LANGS):
        unis, bis, oov, p_bigram = model(lang)
        tris, contexts = trigrams(lang, p_bigram)
        keys = sorted(lexicon(index, lang))
        stops = sorted(stop_keys(index, lang))
        spans.append((lang, len(all_uni), len(all_uni) + len(unis), len(all_bi),
                      len(all_bi) + len(bis), oov, len(all_words), len(all_words) + len(keys),
                      len(all_stops), len(all_stops) + len(stops), len(all_tri),
                      len(all_tri) + len(tris), len(all_ctx), len(all_ctx) + len(contexts)))
        all_words += keys
        all_stops += stops
        all_tri += tris
        all_ctx += contexts
        all_uni += unis
        all_bi += bis
        for s, _, _ in unis:
            assert s < 0x10000, (lang, hex(s))
    w("")
    def array(declaration, values, form, per_line):
        w(declaration + " = {")
        for i in range(0, len(values), per_line):
            w("    " + " ".join(form % v for v in values[i:i + per_line]))
        w("};")

    array("const char16_t kUnigramSymbols[]", [s for s, _, _ in all_uni], "0x%04X,", 12)
    array("const std::uint8_t kUnigramCosts[]", [c for _, c, _ in all_uni], "%d,", 20)
    array("const std::uint8_t kBackoffCosts[]", [b for _, _, b in all_uni], "%d,", 20)
    array("const std::uint32_t kBigramKeys[]", [k for k, _ in all_bi], "0x%08X,", 8)
    array("const std::uint8_t kBigramCosts[]", [c for _, c in all_bi], "%d,", 20)
    w("const int kShortWord = %d;" % max([SHORT_WORD] + list(LONGER_WORDS.values())))
    w("const int kKatakanaWord = %d;" % KATAKANA_WORD[1])
    array("const std::uint32_t kWordKeys[]", all_words, "0x%08X,", 8)
    array("const std::uint32_t kStopWordKeys[]", all_stops, "0x%08X,", 8)
    array("const std::uint64_t kTrigramKeys[]", [k for k, _ in all_tri], "0x%012X,", 6)
    array("const std::uint8_t kTrigramCosts[]", [c for _, c in all_tri], "%d,", 20)
    array("const std::uint32_t kContextKeys[]", [k for k, _ in all_ctx], "0x%08X,", 8)
    array("const std::uint8_t kContextCosts[]", [c for _, c in all_ctx], "%d,", 20)
    w("const int kKanjiPairBits = %d;" % PAIR_BITS)
    w("const int kKanjiPairProbes = %d;" % PAIR_PROBES)
    array("const std::uint64_t kKanjiPairs[]", kanji_pairs(), "0x%016X,", 4)
    w("")
    w("const Language kLanguages[kLanguageCount] = {")
    for span in spans:
        w('    {"%s", %s},' % (span[0], ", ".join(str(v) for v in span[1:])))
    w("};")
    w("")
    w("}  // namespace EncodingModel::Table")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
