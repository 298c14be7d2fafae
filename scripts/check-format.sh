#!/usr/bin/env bash
# Fails when a C++ source is not formatted by the committed .clang-format.
# Table files that must stay byte-exact carry "// clang-format off".
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror
echo "format: ok"
