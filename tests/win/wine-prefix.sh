#!/usr/bin/env bash
# Makes (or brings up to date) the wine prefix in which the tests run Windows programs. No
# display is needed; the Mono and Gecko installers and the menu builder are switched off, so
# nothing is downloaded and nothing is written outside the prefix.
# Usage: wine-prefix.sh <wine64 binary> <prefix folder>
set -u
wine="$1"
prefix="$2"
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME="$prefix.home"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$prefix" "$HOME"
timeout 600 "$wine" wineboot --init || { echo "wineboot failed" >&2; exit 1; }
server="$(dirname "$wine")/wineserver"
if [ -x "$server" ]; then timeout 120 "$server" --wait || true; fi
exit 0
