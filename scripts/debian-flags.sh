#!/usr/bin/env bash
# Prints, one per line, the CMake options that build with Debian's compiler
# and linker flags (dpkg-buildflags with every hardening feature: stack
# protector, _FORTIFY_SOURCE, read-only relocations, immediate binding,
# control-flow protection), as Debian's own packages are built.
#   mapfile -t flags < <(bash scripts/debian-flags.sh); cmake ... "${flags[@]}"
set -euo pipefail
cd "$(dirname "$0")/.."   # the source paths are mapped relative to here
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
echo "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags"
echo "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
echo "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
