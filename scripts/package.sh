#!/usr/bin/env bash
# Makes the two Debian packages, quillane-cli and quillane, into OUTDIR and
# checks them (scripts/check-packages.sh: contents, lintian, hardening, the
# unpacked programs).
#   scripts/package.sh OUTDIR               from a fresh build tree of its own
#                                           (build/package): Debian's flags,
#                                           no Qt WebEngine, no tests
#   scripts/package.sh OUTDIR BUILD_TREE    from a tree already built with the
#                                           desktop app and Debian's flags (the
#                                           test command's), so nothing is
#                                           built twice
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 OUTDIR [BUILD_TREE]" >&2; exit 2; }
mkdir -p "$1"
out="$(cd "$1" && pwd)"
fail() { echo "package: $*" >&2; exit 1; }

if [ $# -eq 1 ]; then
  bash "$here/scripts/install-deps.sh"
  build="$here/build/package"
  rm -rf "$build"
  mapfile -t flags < <(bash "$here/scripts/debian-flags.sh")
  bash "$here/scripts/build.sh" "$build" -DQUILLANE_TESTS=OFF -DQUILLANE_BENCH=OFF \
    -DQUILLANE_WEBENGINE=OFF -DQUILLANE_SANITIZE=OFF "${flags[@]}"
else
  build="$(cd "$2" && pwd)"
  # A tree handed in must be one that is fit to ship.
  cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
  [ -f "$build/CMakeCache.txt" ] || fail "$build is no build tree"
  [ "$(cache QUILLANE_GUI)" = ON ] || fail "$build has no desktop app (QUILLANE_GUI)"
  case "$(cache QUILLANE_WEBENGINE)" in ON | TRUE | 1) fail "$build uses Qt WebEngine" ;; esac
  case "$(cache QUILLANE_SANITIZE)" in "" | OFF | FALSE | 0) ;; *) fail "$build is sanitized" ;; esac
  grep -q -- '-D_FORTIFY_SOURCE' <<<"$(cache CMAKE_CXX_FLAGS)" &&
    grep -q -- '-z,now' <<<"$(cache CMAKE_EXE_LINKER_FLAGS)" ||
    fail "$build is not built with Debian's flags (scripts/debian-flags.sh)"
  [ -x "$build/quillane" ] && [ -x "$build/quillane-cli" ] || fail "$build is not built"
fi

rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
rm -f "$out"/quillane_*.deb "$out"/quillane-cli_*.deb
cp "$build"/packages/quillane_*.deb "$build"/packages/quillane-cli_*.deb "$out/"
bash "$here/scripts/check-packages.sh" "$out" "$build"
