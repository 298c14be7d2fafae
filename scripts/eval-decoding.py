#!/usr/bin/env python3
"""Measures legacy-name decoding and mojibake repair on real phrases turned
into file names, for quillane-cli and, beside it, nkf --guess and chardet.

The phrases come from sources the encoding model is not built from: the
translated manual pages of Debian's manpages-ja, manpages-ru, manpages-fr and
manpages-de, and the translated message catalogues (.mo) installed under
/usr/share/locale. Peers are measured only when installed (nkf, python3-chardet);
they are not project dependencies.

With --prose the Japanese, Russian, French, German, Spanish, Italian and
Portuguese names are sentences instead: from the Debian Reference and the
Debian New Maintainers' Guide as translated (debian-reference-*,
maint-guide-*), and the German, Russian, Spanish and Italian fortunes
(fortunes-de, -ru, -es, -it). scripts/install-deps.sh --model installs
all of these.

Usage: /usr/bin/python3 scripts/eval-decoding.py [--cli build/dev/quillane-cli] [--per-column N]
       [--seed S] [--no-peers] [--show-wrong K] [--long | --prose]
Names are one to three words of a phrase joined by a space, "_" or "-" (what
single words and short titles give); with --long they are stretches of two
to eight words of a phrase as they stand, punctuation and quotes included;
with --prose whole sentences, or the first three to ten words of a long one.
Prints a Markdown table: per column, the share of names decoded right, wrong
(renamed to something else) and left (no proposal; ambiguous or undecodable).
Beside the Russian columns, one of Ukrainian names in CP1251 (the only
candidate encoding with all of Ukrainian's letters); beside French and German,
Spanish, Portuguese, Italian, Swedish, Danish and Norwegian in CP1252.
A second table splits off the names whose only letters are single letters
standing alone ("и.txt", "à-1784.doc"): the same byte is a letter in each
candidate encoding, so no decoder can know which was meant.
"""
import argparse
import collections
import glob
import gzip
import gettext
import html
import json
import os
import random
import re
import shutil
import subprocess
import sys
import unicodedata

EXTENSIONS = [".txt", ".pdf", ".doc", ".docx", ".xlsx", ".jpg", ".png", ".zip", ".csv",
              ".html", ".mp3", ".odt", ""]
SEPARATORS = [" ", "_", "-"]


def man_text(lang):
    out = []
    for path in sorted(glob.glob("/usr/share/man/%s/man*/*.gz" % lang)):
        try:
            with gzip.open(path, "rb") as f:
                raw = f.read()
        except OSError:
            continue
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            continue
        for line in text.splitlines():
            if line.startswith((".", "'")):
                line = re.sub(r"^\.\w+\s*", "", line)
            line = re.sub(r"\\f[A-Z1-4PR]|\\f\[[^]]*\]|\\\(..|\\\[[^]]*\]|\\\*.|\\[&-e~| ]", " ",
                          line)
            out.append(line)
    return out


PROSE = {
    "ja": ["/usr/share/debian-reference/*.ja.html", "/usr/share/doc/maint-guide-ja/html/*.html"],
    "fr": ["/usr/share/debian-reference/*.fr.html", "/usr/share/doc/maint-guide-fr/html/*.html"],
    "de": ["/usr/share/debian-reference/*.de.html", "/usr/share/doc/maint-guide-de/html/*.html",
           "/usr/share/games/fortunes/de/*.u8"],
    "ru": ["/usr/share/doc/maint-guide-ru/html/*.html", "/usr/share/games/fortunes/ru/*"],
    "es": ["/usr/share/debian-reference/*.es.html", "/usr/share/doc/maint-guide-es/html/*.html",
           "/usr/share/games/fortunes/es/*.fortunes"],
    "it": ["/usr/share/debian-reference/*.it.html", "/usr/share/doc/maint-guide-it/html/*.html",
           "/usr/share/games/fortunes/it/*"],
    "pt": ["/usr/share/debian-reference/*.pt.html"],
}


def prose_text(lang):
    """Sentences of prose: Debian's translated manuals and fortunes."""
    out = []
    for pattern in PROSE.get(lang, []):
        for path in sorted(glob.glob(pattern)):
            if path.endswith(".dat"):
                continue
            try:
                with open(path, "rb") as f:
                    text = f.read().decode("utf-8")
            except (OSError, UnicodeDecodeError):
                continue
            if path.endswith(".html"):
                text = re.sub(r"<(pre|code|tt|script|style)\b.*?</\1>", " ", text, flags=re.S)
                text = re.sub(r"<[^>]*>", " ", text)
                text = html.unescape(text)
            else:  # fortunes: "%" between records, "-- author" under them
                text = "\n".join(line for line in text.splitlines()
                                  if line.strip() != "%" and not line.lstrip().startswith("--"))
            text = re.sub(r"\s+", " ", text)
            for sentence in re.split(r"(?<=[.!?。！？])\s*", text):
                sentence = sentence.strip(" %")
                if sentence:
                    out.append(sentence)
    return out


def mo_text(lang):
    out = []
    for path in sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % lang)):
        try:
            with open(path, "rb") as f:
                t = gettext.GNUTranslations(f)
        except Exception:
            continue
        for v in t._catalog.values():
            if isinstance(v, str):
                out.append(v)
    return out


WORD = {
    "fr": r"[A-Za-zÀ-ÖØ-öø-ÿŒœ]+",
    "de": r"[A-Za-zÄÖÜäöüß]+",
    "ru": r"[А-Яа-яЁё]+",
    "es": r"[A-Za-zÁÉÍÓÚÑÜáéíóúñü]+",
    "pt": r"[A-Za-zÀ-ÖØ-öø-ÿ]+",
    "it": r"[A-Za-zÀ-ÖØ-öø-ÿ]+",
    "pl": r"[A-Za-zĄĆĘŁŃÓŚŹŻąćęłńóśźż]+",
    "cs": r"[A-Za-zÁČĎÉĚÍŇÓŘŠŤÚŮÝŽáčďéěíňóřšťúůýž]+",
    "tr": r"[A-Za-zÇĞİÖŞÜçğıöşü]+",
    "el": r"[Α-Ωα-ωάέήίόύώΆΈΉΊΌΎΏϊϋ]+",
    "uk": r"[А-Яа-яЄєІіЇїҐґ]+",
    "ko": r"[가-힣]+",
    "zh_CN": r"[\u4e00-\u9fff]+",
    "sv": r"[A-Za-zÅÄÖåäö]+",
    "da": r"[A-Za-zÆØÅæøåé]+",
    "nb": r"[A-Za-zÆØÅæøåéóòô]+",
    "ro": r"[A-Za-zĂÂÎȘȚăâîșțŞŢşţ]+",
    "vi": r"[^\W\d_]+",
}
JA = r"[\u3041-\u3096\u30A1-\u30FA\u30FC\u4E00-\u9FFF\u3005]{2,12}"


def half_width_names(rng, count):
    """Katakana words of the Japanese sources written in half-width katakana,
    as old Japanese systems stored them."""
    half = {}
    for cp in range(0xFF61, 0xFFA0):
        half[unicodedata.normalize("NFKC", chr(cp))] = chr(cp)
    for cp in range(0x30A1, 0x30FB):
        d = unicodedata.normalize("NFD", chr(cp))
        if len(d) == 2 and d[0] in half:
            half[chr(cp)] = half[d[0]] + ("\uFF9E" if d[1] == "\u3099" else "\uFF9F")
    found = set()
    for line in man_text("ja") + mo_text("ja"):
        found.update(re.findall(r"[\u30A1-\u30FC]{2,10}", line))
    words = sorted(w for w in found if all(c in half for c in w))
    rng.shuffle(words)
    return ["".join(half[c] for c in w) + rng.choice(EXTENSIONS) for w in words[:count]]


def as_name(text):
    """Text as a file name: no slash, backslash or control character, one
    space at a time."""
    return re.sub(r"\s+", " ", re.sub(r"[/\x00-\x1f\\]", " ", text)).strip()


def phrases(lang, rng, count, long=False, prose=False):
    prose = prose and lang in PROSE  # the others have no prose: their usual names
    lines = prose_text(lang) if prose else man_text(lang) + mo_text(lang)
    rng.shuffle(lines)
    seen = set()
    out = []
    for line in lines:
        if prose:
            # A sentence, or its first words when it is long, as a title.
            core = line.rstrip(".")
            if lang == "ja":
                if not 4 <= len(core) <= 40 or not re.search(JA, core):
                    continue
            else:
                spans = [m.span() for m in re.finditer(WORD[lang], core)]
                if not spans:
                    continue
                if len(spans) > 12:
                    core = core[:spans[rng.randint(3, 10) - 1][1]]
            core = as_name(core)
        elif lang == "ja" and long:
            runs = [m.span() for m in re.finditer(JA, line)]
            if not runs:
                continue
            a, b = rng.choice(runs)
            b = min(len(line), b + rng.randrange(0, 12))
            core = as_name(line[a:b])
        elif lang in ("ja", "zh_CN"):
            runs = re.findall(JA if lang == "ja" else WORD[lang], line)
            runs = [r for r in runs if 2 <= len(r) <= 12]
            if not runs:
                continue
            core = rng.choice(runs)
            if rng.random() < 0.2 and len(runs) > 1:
                core += rng.choice(["_", " ", ""]) + rng.choice(runs)
        elif long:
            # A stretch of the line as it stands, punctuation and all.
            spans = [m.span() for m in re.finditer(WORD[lang], line)]
            if len(spans) < 2:
                continue
            i = rng.randrange(len(spans) - 1)
            k = rng.randint(2, 8)
            j = min(len(spans), i + k) - 1
            core = as_name(line[spans[i][0]:spans[j][1]])
        else:
            words = re.findall(WORD[lang], line)
            if not words:
                continue
            i = rng.randrange(len(words))
            k = rng.choice([1, 1, 2, 2, 3])
            chunk = words[i:i + k]
            core = rng.choice(SEPARATORS).join(chunk)
        if rng.random() < 0.15:
            core += rng.choice(SEPARATORS) + str(rng.randrange(1, 2030))
        name = core + rng.choice(EXTENSIONS)
        if all(ord(c) < 0x80 for c in name) or name in seen or len(name.encode()) > 200:
            continue
        seen.add(name)
        out.append(name)
        if len(out) >= count:
            break
    return out


LEGACY = [("CP932 bytes (ja)", "ja", "cp932"), ("EUC-JP bytes (ja)", "ja", "euc_jp"),
          ("CP932 bytes, half-width katakana", "ja-hw", "cp932"),
          ("CP1252 bytes, French", "fr", "cp1252"), ("CP1252 bytes, German", "de", "cp1252"),
          ("CP1252 bytes, Spanish", "es", "cp1252"), ("CP1252 bytes, Portuguese", "pt", "cp1252"),
          ("CP1252 bytes, Italian", "it", "cp1252"), ("CP1252 bytes, Swedish", "sv", "cp1252"),
          ("CP1252 bytes, Danish", "da", "cp1252"), ("CP1252 bytes, Norwegian", "nb", "cp1252"),
          ("CP1251 bytes (ru)", "ru", "cp1251"), ("KOI8-R bytes (ru)", "ru", "koi8_r"),
          ("CP866 bytes (ru)", "ru", "cp866"), ("CP1251 bytes (uk)", "uk", "cp1251")]


def latin1_1252(b):
    # What a Windows program shows: CP1252 where it has a character, else Latin-1.
    return "".join(bytes([x]).decode("cp1252", errors="strict") if x not in (0x81, 0x8D, 0x8F,
                                                                               0x90, 0x9D)
                   else chr(x) for x in b)


def source_is_mojibake(text):
    """Whether a line of the sources is itself UTF-8 shown as CP1252."""
    try:
        return any(ord(c) >= 0x80 for c in text.encode("cp1252").decode("utf-8"))
    except UnicodeError:
        return False


def stored(n, enc):
    """The bytes of `n` in `enc`, only when they read back as `n` (CP932
    stores 〜 as the bytes of ～)."""
    b = n.encode(enc)
    if b.decode(enc) != n:
        raise UnicodeEncodeError(enc, n, 0, len(n), "not stored as it is")
    return b


FLOWS = [("mojibake CP932 shown as CP437", ["ja"], lambda n: stored(n, "cp932").decode("cp437")),
         ("mojibake UTF-8 shown as CP932", ["ja"], lambda n: n.encode("utf-8").decode("cp932")),
         ("mojibake UTF-8 shown as CP1252", ["fr", "de", "ru"],
          lambda n: latin1_1252(n.encode("utf-8"))),
         ("mojibake CP866 shown as CP437", ["ru"], lambda n: stored(n, "cp866").decode("cp437")),
         ("mojibake UTF-8 shown as CP1252, Japanese", ["ja"],
          lambda n: latin1_1252(n.encode("utf-8"))),
         ("mojibake UTF-8 shown as CP932, French, German, Russian", ["fr", "de", "ru"],
          lambda n: n.encode("utf-8").decode("cp932")),
         ("mojibake UTF-8 shown as CP1252, 14 more languages",
          ["es", "pt", "it", "sv", "da", "nb", "uk", "pl", "cs", "tr", "el", "ro", "vi", "ko"],
          lambda n: latin1_1252(n.encode("utf-8")))]

CLEAN_LANGS = ["ja", "ru", "fr", "de", "es", "pt", "it", "pl", "cs", "tr", "el", "uk", "ko",
               "zh_CN", "sv"]
MORE_LANGS = ["da", "nb", "ro", "vi"]
LOOKALIKES = ["SÃO PAULO.pdf", "Øresund.txt", "ÅÄÖ.txt", "αβγ.txt", "π.txt", "ΣΦΘ analysis.doc",
              "╔══╗ menu.txt", "─── notes ───.txt", "Ñandú.jpg", "ÇÜÉ.txt", "µ-controller.pdf",
              "Größe ±5°.csv", "½ price.txt", "£100.txt", "Ä.txt", "ÉTÉ 2004.doc",
              "naïve café.txt", "Ωmega.png", "Île-de-France.txt", "façade ÀÉÎ.txt",
              "日本語の資料.txt", "データ.csv", "Straße.txt", "Ærø.txt", "Þórr.txt", "ÐÏ.txt",
              "Ðð.txt", "Ã.txt", "Â£.txt", "ÂÊÎÔÛ.txt", "¿Qué?.txt", "¡Hola!.txt", "«Citation».txt",
              "Ñ.txt", "ñandú.txt", "Señor_Ñoño.txt", "Ðurđević.txt", "ǅ.txt"]


def run_cli(cli, names, extra=()):
    data = b"\0".join(names) + b"\0"
    p = subprocess.run([cli, "--names", "-0", "--disable", "all", "--json", *extra], input=data,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    out = []
    for line in p.stdout.decode("utf-8").splitlines():
        o = json.loads(line)
        if "summary" in o:
            continue
        out.append(o)
    assert len(out) == len(names), (len(out), len(names))
    return [o.get("proposal", "") for o in out]


NKF = {"Shift_JIS": "cp932", "CP932": "cp932", "Windows-31J": "cp932", "EUC-JP": "euc_jp",
       "CP51932": "euc_jp", "eucJP-ms": "euc_jp", "EUC-JISX0213": "euc_jis_2004",
       "UTF-8": "utf-8", "ASCII": "ascii", "ISO-2022-JP": "iso2022_jp", "UTF-16": "utf-16",
       "BINARY": None}


def peer_nkf(data):
    p = subprocess.run(["nkf", "--guess"], input=data, stdout=subprocess.PIPE, check=False)
    guess = p.stdout.decode().strip().split(" ")[0]
    enc = NKF.get(guess)
    if enc is None:
        return ""
    try:
        return data.decode(enc)
    except (UnicodeDecodeError, LookupError):
        return ""


def peer_chardet(data):
    import chardet
    r = chardet.detect(data)
    if not r["encoding"]:
        return ""
    try:
        return data.decode(r["encoding"])
    except (UnicodeDecodeError, LookupError):
        return ""


def lone_letters(name):
    """True when the name's only letters before its extension are single
    letters beyond ASCII, each between non-letters."""
    stem, dot, ext = name.rpartition(".")
    if not dot or not stem or len(ext) > 5:
        stem = name
    words = re.findall(r"[^\W\d_]+", stem)
    return bool(words) and all(len(w) == 1 and ord(w) >= 0x80 for w in words)


def score(expected, got):
    right = sum(1 for e, g in zip(expected, got) if g == e)
    left = sum(1 for g in got if not g)
    return right, len(got) - right - left, left


def pct(k, n):
    return "%.1f %%" % (100.0 * k / n) if n else "-"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default="build/dev/quillane-cli")
    ap.add_argument("--per-column", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=23)
    ap.add_argument("--no-peers", action="store_true")
    ap.add_argument("--show-wrong", type=int, default=0)
    ap.add_argument("--long", action="store_true",
                    help="names of two to eight words of a phrase with their punctuation")
    ap.add_argument("--prose", action="store_true",
                    help="Japanese, Russian, French, German, Spanish, Italian and Portuguese names "
                         "from sentences of Debian's translated manuals and fortunes instead")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    corpus = {}
    for lang in CLEAN_LANGS:
        corpus[lang] = phrases(lang, rng, args.per_column, args.long, args.prose)
    corpus["ja-hw"] = half_width_names(rng, args.per_column)
    for lang in MORE_LANGS:  # after the others, which stay as they were
        corpus[lang] = phrases(lang, rng, args.per_column, args.long, args.prose)
    peers = []
    if not args.no_peers:
        if shutil.which("nkf"):
            peers.append(("nkf --guess", peer_nkf))
        try:
            import chardet  # noqa: F401
            peers.append(("chardet", peer_chardet))
        except ImportError:
            pass
    rows = []
    split = []
    for title, lang, enc in LEGACY:
        expected, data = [], []
        for n in corpus[lang]:
            try:
                b = stored(n, enc)
            except UnicodeEncodeError:
                continue
            # Bytes that happen to be valid UTF-8 (CP866's список) are legacy
            # names all the same; text that is itself UTF-8 shown as CP1252
            # (funciÃ³n in a manual) is not.
            if source_is_mojibake(n):
                continue
            expected.append(n)
            data.append(b)
        got = run_cli(args.cli, data)
        cells = [score(expected, got)]
        for _, fn in peers:
            cells.append(score(expected, [fn(b) for b in data]))
        rows.append((title, len(expected), cells))
        rest = [(e, g) for e, g in zip(expected, got) if not lone_letters(e)]
        split.append((title, len(expected) - len(rest), len(rest),
                      score([e for e, _ in rest], [g for _, g in rest])))
        if args.show_wrong:
            bad = [(e, g) for e, g in zip(expected, got) if g and g != e][:args.show_wrong]
            for e, g in bad:
                print("WRONG %s: %r -> %r" % (title, e, g), file=sys.stderr)
            lft = [e for e, g in zip(expected, got) if not g][:args.show_wrong]
            for e in lft:
                print("LEFT %s: %r" % (title, e), file=sys.stderr)
    for title, langs, fn in FLOWS:
        expected, data = [], []
        for lang in langs:
            for n in corpus[lang][: args.per_column // len(langs)]:
                try:
                    m = fn(n)
                except (UnicodeEncodeError, UnicodeDecodeError):
                    continue
                if m == n:
                    continue
                expected.append(n)
                data.append(m.encode("utf-8"))
        got = run_cli(args.cli, data)
        cells = [score(expected, got)] + [None for _ in peers]
        rows.append((title, len(expected), cells))
        if args.show_wrong:
            for e, g in [(e, g) for e, g in zip(expected, got) if g and g != e][:args.show_wrong]:
                print("WRONG %s: %r -> %r" % (title, e, g), file=sys.stderr)
            for e in [e for e, g in zip(expected, got) if not g][:args.show_wrong]:
                print("LEFT %s: %r" % (title, e), file=sys.stderr)
    clean_langs = CLEAN_LANGS + MORE_LANGS
    clean = []
    for lang in clean_langs:
        clean += corpus[lang]
    clean += LOOKALIKES
    data = [n.encode("utf-8") for n in clean]
    got = run_cli(args.cli, data)
    # Composing a decomposed name (the manuals' é as e + U+0301) is not decoding.
    changed = [(n, g) for n, g in zip(clean, got) if g and g != unicodedata.normalize("NFC", n)]
    if args.show_wrong:
        for n, g in changed[: args.show_wrong]:
            print("CHANGED clean: %r -> %r" % (n, g), file=sys.stderr)
    head = "| names arriving as | n | quillane-cli right / wrong / left |"
    sep = "|---|---|---|"
    for name, _ in peers:
        head += " %s right / wrong / left |" % name
        sep += "---|"
    print(head)
    print(sep)
    for title, n, cells in rows:
        line = "| %s | %d |" % (title, n)
        for c in cells:
            if c is None:
                line += " (no repair) |"
            else:
                line += " %s / %s / %s |" % (pct(c[0], n), pct(c[1], n), pct(c[2], n))
        print(line)
    print("| clean UTF-8 names (%d languages + %d look-alikes) | %d | changed: %d (%s) |%s"
          % (len(clean_langs), len(LOOKALIKES), len(clean), len(changed),
             pct(len(changed), len(clean)), " |" * len(peers)))
    print()
    print("| names arriving as | lone letters | other names | quillane-cli on the others: right / wrong / left |")
    print("|---|---|---|---|")
    for title, lone, n, c in split:
        print("| %s | %d | %d | %s / %s / %s |" % (title, lone, n, pct(c[0], n), pct(c[1], n),
                                                 pct(c[2], n)))


if __name__ == "__main__":
    main()
