#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Works as root and through sudo otherwise. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  zlib1g-dev libssl-dev libminizip-dev libzip-dev libpugixml-dev nlohmann-json3-dev
  libsqlcipher-dev libqpdf-dev qpdf
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev qt6-image-formats-plugins libgl-dev
  libpoppler-qt6-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip xvfb xauth poppler-utils
  # The Windows build of the stub (cross compiler, zlib for it), wine to run it in the tests,
  # and icoutils to read icons back from Windows programs.
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 icoutils
  # The freedesktop icon theme the generator's window takes the pictures from that the
  # desktop's own theme lacks.
  tango-icon-theme
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
