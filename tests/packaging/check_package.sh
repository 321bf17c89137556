#!/usr/bin/env bash
# Builds the Debian package from the build folder given and checks what it installs.
set -euo pipefail
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=("$out"/tessel_*.deb)
listing="$(dpkg-deb -c "${deb[0]}")"
for file in ./usr/bin/tessel ./usr/lib/tessel/tessel ./usr/lib/tessel/ts.png \
    ./usr/lib/tessel/claim-plugin/tessel/yt_dlp_plugins/postprocessor/tessel_claim.py \
    ./usr/share/applications/tessel.desktop ./usr/share/icons/hicolor/128x128/apps/tessel.png \
    ./usr/share/tessel/extension/manifest.json ./usr/share/tessel/extension/background.js; do
    grep -q " $file\( \|$\)" <<<"$listing" || {
        echo "missing from the package: $file" >&2
        echo "$listing" >&2
        exit 1
    }
done
depends="$(dpkg-deb -f "${deb[0]}" Depends)"
for package in yt-dlp ffmpeg libqt6widgets6; do
    grep -q "\b$package\b" <<<"$depends" || {
        echo "the package does not depend on $package: $depends" >&2
        exit 1
    }
done
dpkg-deb -x "${deb[0]}" "$out/root"
[[ "$(readlink -f "$out/root/usr/bin/tessel")" == "$out/root/usr/lib/tessel/tessel" ]]
desktop=$out/root/usr/share/applications/tessel.desktop
grep -q '^Exec=tessel %U$' "$desktop"
grep -q '^MimeType=x-scheme-handler/tessel;$' "$desktop"
echo "package ${deb[0]##*/}: $(wc -l <<<"$listing") entries, depends on $depends"
