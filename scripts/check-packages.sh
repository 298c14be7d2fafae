#!/usr/bin/env bash
# Checks the two Debian packages in DEB_DIR, made from BUILD_DIR by
# scripts/package.sh: contents, dependencies, metadata, lintian (errors and
# warnings fail), the hardening of the binaries, no source or build path in
# any binary, and that the unpacked programs run with the source and build
# trees moved away, the app's gear picture drawn.
#   Usage: scripts/check-packages.sh DEB_DIR BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
debs="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
fail() { echo "package check: $*" >&2; exit 1; }

cli_deb="$(ls "$debs"/quillane-cli_*.deb)"
app_deb="$(ls "$debs"/quillane_*.deb)"

contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|'; }
expect() {  # package file...
  local deb="$1"; shift
  local list; list="$(contents "$deb")"
  for f in "$@"; do
    grep -qxF "$f" <<<"$list" || fail "$(basename "$deb") lacks $f"
  done
}
expect "$cli_deb" /usr/bin/quillane-cli /usr/share/man/man1/quillane-cli.1.gz \
  /usr/share/bash-completion/completions/quillane-cli \
  /usr/share/zsh/vendor-completions/_quillane-cli \
  /usr/share/fish/vendor_completions.d/quillane-cli.fish \
  /usr/share/doc/quillane-cli/copyright /usr/share/doc/quillane-cli/changelog.gz \
  /usr/share/doc/quillane-cli/changelog.Debian.gz
expect "$app_deb" /usr/bin/quillane /usr/share/man/man1/quillane.1.gz \
  /usr/share/applications/io.github.quillane.Quillane.desktop \
  /usr/share/icons/hicolor/scalable/apps/io.github.quillane.Quillane.svg \
  /usr/share/metainfo/io.github.quillane.Quillane.metainfo.xml \
  /usr/share/kio/servicemenus/io.github.quillane.Quillane.servicemenu.desktop \
  /usr/share/doc/quillane/copyright /usr/share/doc/quillane/changelog.gz \
  /usr/share/doc/quillane/changelog.Debian.gz /usr/share/quillane/nautilus-script \
  /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128}/apps/io.github.quillane.Quillane.png
# The command-line package stays free of Qt; the app builds on it.
cli_depends="$(dpkg-deb -f "$cli_deb" Depends)"
app_depends="$(dpkg-deb -f "$app_deb" Depends)"
grep -q 'libicu' <<<"$cli_depends" || fail "quillane-cli: dpkg-shlibdeps found no libicu: $cli_depends"
! grep -qi 'qt' <<<"$cli_depends" || fail "quillane-cli depends on Qt: $cli_depends"
! contents "$cli_deb" | grep -q '/usr/bin/quillane$' || fail "quillane-cli holds the app"
grep -q 'quillane-cli (= ' <<<"$app_depends" || fail "quillane does not depend on quillane-cli"
grep -q 'libqt6widgets6' <<<"$app_depends" || fail "quillane: dpkg-shlibdeps found no Qt: $app_depends"
! grep -qi 'webengine' <<<"$app_depends" || fail "quillane depends on Qt WebEngine: $app_depends"
grep -q 'libqt6network6' <<<"$app_depends" || fail "quillane: no Qt Network for the change log"
grep -q 'fonts-noto-cjk | fonts-ipafont-gothic' <<<"$(dpkg-deb -f "$app_deb" Recommends)" ||
  fail "quillane recommends no CJK font"
[ "$(dpkg-deb -f "$app_deb" Version)" = "$(dpkg-parsechangelog -l "$here/resources/debian/changelog" -S Version)" ] ||
  fail "the package version is not the one of resources/debian/changelog"

# lintian: every error and warning fails. Tags that are noise for packages
# made by CPack rather than from a Debian source package:
suppress=(
  # The first Debian change-log entry of a package in the archive closes its
  # ITP bug; these packages are not uploaded to the archive.
  initial-upload-closes-no-bugs
)
lintian --fail-on error,warning --tag-display-limit 0 \
  --suppress-tags "$(IFS=,; echo "${suppress[*]}")" "$cli_deb" "$app_deb" ||
  fail "lintian"

root="$(mktemp -d)"
moved=""
cleanup() {
  if [ -n "$moved" ] && [ -d "$moved" ]; then mv "$moved" "$here"; fi
  rm -rf "$root"
}
trap cleanup EXIT
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$app_deb" "$root"

desktop-file-validate "$root/usr/share/applications/io.github.quillane.Quillane.desktop"
! grep -q '^MimeType=' "$root/usr/share/applications/io.github.quillane.Quillane.desktop" ||
  fail "the launcher claims file types"
appstreamcli validate --pedantic --no-net \
  "$root/usr/share/metainfo/io.github.quillane.Quillane.metainfo.xml" >/dev/null
for sh in bash zsh fish; do
  if command -v "$sh" >/dev/null; then
    case $sh in
      bash) bash -n "$root/usr/share/bash-completion/completions/quillane-cli" ;;
      zsh) zsh -n "$root/usr/share/zsh/vendor-completions/_quillane-cli" ;;
      fish) fish -n "$root/usr/share/fish/vendor_completions.d/quillane-cli.fish" ;;
    esac
  fi
done

# Debian's hardening: PIE, stack protector, _FORTIFY_SOURCE, RELRO, BIND_NOW.
# Control-flow protection (-fcf-protection) is not among Debian 12's build
# flags (dpkg-buildflags adds it from Debian 13), so it is not asked for.
for bin in "$root/usr/bin/quillane" "$root/usr/bin/quillane-cli"; do
  hardening-check --nocfprotection "$bin" || fail "$(basename "$bin") is not hardened"
  readelf -lW "$bin" | grep -q GNU_RELRO || fail "$(basename "$bin"): no RELRO"
  readelf -dW "$bin" | grep -q 'FLAGS.*BIND_NOW' || fail "$(basename "$bin"): no BIND_NOW"
done
for man in "$root"/usr/share/man/man1/*.gz; do
  out="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null)"
  [ -z "$out" ] || fail "$(basename "$man"): $out"
done
for bin in "$root/usr/bin/quillane" "$root/usr/bin/quillane-cli"; do
  for tree in "$here" "$build"; do
    if strings "$bin" | grep -qF "$tree"; then fail "$(basename "$bin") holds the path $tree"; fi
  done
done

# Move the source tree (and the build tree when it lies outside it) away and
# run the unpacked programs as an installed copy would run.
home="$(mktemp -d -p "$root")"
case "$build/" in "$here"/*) ;; *) mv "$build" "$build.away"; trap 'mv "$build.away" "$build"; cleanup' EXIT ;; esac
moved="$here.away-$$"
mv "$here" "$moved"
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" \
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$@"; }
run "$root/usr/bin/quillane" --version | grep -qx 'quillane [0-9.]*' || fail "quillane --version"
run "$root/usr/bin/quillane" --help | grep -q '^Usage: quillane' || fail "quillane --help"
printf 'Report.PDF\n' | run "$root/usr/bin/quillane-cli" --names | grep -q 'Report.pdf' ||
  fail "the unpacked quillane-cli"
log="$(run env QT_QPA_PLATFORM=offscreen QUILLANE_SMOKE_QUIT_MS=1500 \
  timeout 60 "$root/usr/bin/quillane" 2>&1)" || fail "the unpacked app: $log"
grep -q 'gear picture drawn' <<<"$log" || fail "the unpacked app drew no gear: $log"
test -s "$home/config/quillane/quillane.pref" || fail "the unpacked app wrote no settings"
mv "$moved" "$here"
moved=""
echo "packages: ok ($(basename "$cli_deb"), $(basename "$app_deb"))"
