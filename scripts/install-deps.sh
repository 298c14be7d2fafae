#!/usr/bin/env bash
# Installs the Debian 12 packages Quillane needs to build, run and test.
# Idempotent: does nothing (and never touches the network) when all are present.
#   scripts/install-deps.sh          everything (app, tests, benchmarks, fuzzing)
#   scripts/install-deps.sh --core   only what the GUI-free build needs
#   scripts/install-deps.sh --model  the dictionaries the encoding model is built from
set -euo pipefail

core=(cmake g++ ninja-build pkg-config libpcre2-dev libicu-dev nlohmann-json3-dev
      uuid-dev libgtest-dev libgmock-dev libbenchmark-dev unicode-data bzip2 python3
      dpkg-dev exfat-fuse exfatprogs bindfs strace unzip)
# The package checks: lintian, hardening-check (devscripts), man.
packaging=(lintian devscripts man-db)
# openbox: a real window manager on Xvfb for the placement and activation tests
# (qt6-webengine-dev only for -DQUILLANE_WEBENGINE=ON, which is off by default)
# qt6-translations-l10n: Qt's own texts (OK, Cancel, text-field menus) in Japanese
gui=(qt6-base-dev qt6-pdf-dev libqt6svg6 libgl-dev xvfb xauth
     fonts-ipafont-gothic appstream desktop-file-utils openbox qt6-translations-l10n)
# The gates of scripts/test.sh: libFuzzer and its sanitizer runtimes, the formatter.
gates=(clang libclang-rt-14-dev clang-format)

# The dictionaries scripts/gen-encoding-model.py learns from; only for
# regenerating src/engine/EncodingModelTable.cpp, never needed to build or
# test. postgresql-15 only for its Snowball stop-word lists (tsearch_data/*.stop);
# hunspell-tools for unmunch, which expands the dictionaries into every word
# form. nkf and python3-chardet: the peers scripts/eval-decoding.py measures
# beside quillane-cli (with Debian's /usr/bin/python3); the manual pages,
# manuals and fortunes: the text of other origin it measures on.
model=(mecab-ipadic hunspell-ru hunspell-en-us hunspell-fr hunspell-de-de hunspell-es
       hunspell-it hunspell-pt-pt hunspell-uk hunspell-sv hunspell-da hunspell-no hunspell-nl
       hunspell-tr hunspell-pl hunspell-cs hunspell-ro hunspell-vi hunspell-tools postgresql-15
       nkf python3-chardet
       manpages-ja manpages-ru manpages-fr manpages-de debian-reference-ja debian-reference-fr
       debian-reference-de debian-reference-es debian-reference-it debian-reference-pt
       maint-guide-ja maint-guide-fr maint-guide-de maint-guide-ru maint-guide-es maint-guide-it
       fortunes-de fortunes-ru fortunes-es fortunes-it)

want=("${core[@]}")
if [ "${1:-}" = "--model" ]; then
  want=("${model[@]}")
elif [ "${1:-}" != "--core" ]; then
  want+=("${gui[@]}" "${gates[@]}" "${packaging[@]}")
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
