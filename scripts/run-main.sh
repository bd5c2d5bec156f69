#!/usr/bin/env bash
# The main job: builds a sample single-file publication with the stub (sample files zipped with
# Info-ZIP, the stub in front, offsets fixed with "zip -A"), unpacks it by starting it, and shows
# what happened. Everything happens in a temporary folder that is removed afterwards.
set -euo pipefail

build="${1:-build}"
stub="$build/bin/yarvstub"
if [ ! -x "$stub" ]; then
  echo "The stub is not built yet ($stub)." >&2
  exit 1
fi
stub="$(cd "$(dirname "$stub")" && pwd)/$(basename "$stub")"
# Publications carry the stripped stub when the build made one.
if [ -f "$build/stub/yarvstub.stripped" ]; then
  stub="$(cd "$build/stub" && pwd)/yarvstub.stripped"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/corvantis-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT

name="Sample Catalog 2024"
content="$work/content"
mkdir -p "$content/docs/chapters"

# A stand-in player: reports where and how it was started.
cat > "$content/$name.exe" <<'EOF'
#!/bin/sh
{
  echo "player started"
  echo "  working folder: $(pwd)"
  echo "  arguments:      $#"
} > "$PLAYER_REPORT.tmp"
mv "$PLAYER_REPORT.tmp" "$PLAYER_REPORT"
EOF
printf '[autorun]\r\nopen=%s.exe\r\nlabel=Sample Catalog\r\n' "$name" > "$content/autorun.inf"
for i in 1 2 3; do
  for line in $(seq 1 2000); do echo "Chapter $i, line $line of the sample catalog."; done \
    > "$content/docs/chapters/chapter$i.txt"
done
head -c 300000 /dev/urandom > "$content/docs/picture.bin"
echo "Sample catalog data" > "$content/$name.qrf"

echo "== Building the single-file publication"
(cd "$content" && zip -q -r -X "$work/archive.zip" .)
medium="$work/medium"
mkdir -p "$medium"
publication="$medium/$name.exe"
cat "$stub" "$work/archive.zip" > "$publication"
zip -q -A "$publication"
chmod +x "$publication"
echo "   stub:        $(stat -c %s "$stub") bytes"
echo "   archive:     $(stat -c %s "$work/archive.zip") bytes, $(unzip -Z1 "$publication" | wc -l) entries"
echo "   publication: $publication"

echo "== Starting the publication"
export PLAYER_REPORT="$work/player-report"
set +e
"$publication"
rc=$?
set -e
echo "   exit code: $rc"

# The stub does not wait for the player: give it a moment to report.
for _ in $(seq 1 100); do
  [ -f "$PLAYER_REPORT" ] && break
  sleep 0.05
done

echo "== Unpacked into $medium/$name"
(cd "$medium/$name" && find . -mindepth 1 | sort | sed 's|^\./|   |')
if [ -e "$medium/$name/autorun.inf" ]; then
  echo "   autorun.inf is still there (unexpected)"
else
  echo "   autorun.inf was removed"
fi
echo "== Player"
if [ -f "$PLAYER_REPORT" ]; then
  sed 's/^/   /' "$PLAYER_REPORT"
else
  echo "   the player did not report (unexpected)"
  exit 1
fi
exit "$rc"
