#!/usr/bin/env bash
# Runs one test program in a private environment: nothing touches the real user folders.
# Usage: run-test.sh <environment folder> <test program> [arguments...]
set -u
root="$1"; shift
rm -rf "$root"
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/runtime" "$root/tmp" "$root/registry"
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export TMPDIR="$root/tmp"
export CORVANTIS_REGISTRY_DIR="$root/registry"
export QT_QPA_PLATFORM=offscreen
# Sanitizer builds: leaks of system libraries that are not ours to free (tests/lsan.supp).
export LSAN_OPTIONS="suppressions=$(dirname "$(readlink -f "$0")")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec "$@"
