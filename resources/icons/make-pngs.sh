#!/bin/sh
# Makes the PNG icons beside the SVG (for menus and docks that draw no SVG).
# Run from anywhere after changing quillane.svg, and commit the result:
#   sh resources/icons/make-pngs.sh      (needs rsvg-convert: librsvg2-bin)
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
for size in 16 32 48 64 128; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
    "$here/../quillane.svg" -o "$here/quillane-$size.png"
done
