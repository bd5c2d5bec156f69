#!/usr/bin/env bash
# The main job: starts the generator on the sample project the build made (resources/sample).
#
# Without a display the generator publishes the sample unattended as one program
# ("yarvgenerator -re -f 'Sample Catalog.qrn' -pf exe"), this script says where the publication
# is, and then starts it: the program unpacks itself and starts the player. The player lies
# outside the system; the build's stand-in ("yarvplayer.exe", tests/engine/support) records how
# it was started. With a display the generator opens the sample project in its window.
#
# Everything happens in <build>/run, made afresh each time, with the generator's registry, home
# and runtime folders inside it, so the user's own settings stay untouched.
set -euo pipefail

build="${1:-build}"
generator="$build/bin/yarvgenerator"
sample="$build/sample"
for needed in "$generator" "$sample/yarvplayer.exe" "$sample/projects/Sample Catalog.qrn"; do
  if [ ! -e "$needed" ]; then
    echo "Not built yet: $needed" >&2
    exit 1
  fi
done

run="$(cd "$build" && pwd)/run"
rm -rf "$run"
mkdir -p "$run/program" "$run/home" "$run/runtime" "$run/tmp"
chmod 700 "$run/runtime"
# The generator copies the player that lies beside it.
cp "$generator" "$run/program/yarvgenerator"
cp "$sample/yarvplayer.exe" "$run/program/yarvplayer.exe"
cp -r "$sample/projects" "$run/projects"
project="$run/projects/Sample Catalog.qrn"

export HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share"
export XDG_CACHE_HOME="$run/home/.cache" XDG_RUNTIME_DIR="$run/runtime" TMPDIR="$run/tmp"
export CORVANTIS_REGISTRY_DIR="$run/registry"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== Starting the generator with the sample project"
  exec "$run/program/yarvgenerator" -f "$project"
fi

echo "== Publishing the sample project unattended as one program"
set +e
"$run/program/yarvgenerator" -re -f "$project" -pf exe
rc=$?
set -e
echo "   exit code: $rc"
[ "$rc" -eq 0 ] || exit "$rc"

published="$run/projects/Sample Catalog/Publish EXE"
publication="$published/Sample Catalog.exe"
echo "   publication: $publication ($(stat -c %s "$publication") bytes)"

echo "== Starting the publication"
record="$run/player.record"
CORVANTIS_STANDIN_RECORD="$record" "$publication"
for _ in $(seq 1 100); do
  grep -q '^end$' "$record" 2>/dev/null && break
  sleep 0.05
done
echo "   unpacked into $published/Sample Catalog:"
(cd "$published/Sample Catalog" && find . -mindepth 1 | sort | sed 's|^\./|     |')
echo "== Player"
if [ -f "$record" ]; then
  sed 's/^/   /' "$record"
else
  echo "   the player did not report (unexpected)"
  exit 1
fi
