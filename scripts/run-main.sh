#!/usr/bin/env bash
# The main job: builds a sample single-file publication with the stub and unpacks it.
set -euo pipefail
build="${1:-build}"
exec "$build/bin/yarvstub-demo" 2>/dev/null || { echo "The main job is not built yet."; exit 1; }
