#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Works as root and through sudo otherwise. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  zlib1g-dev libssl-dev libzip-dev libpugixml-dev nlohmann-json3-dev
  libsqlcipher-dev libqpdf-dev qpdf
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev qt6-image-formats-plugins libgl-dev
  libpoppler-qt6-dev
  # Qt's own translations (the buttons of message boxes in German and other languages).
  qt6-translations-l10n
  # Icons of the PDF viewer's bars where the desktop has no icon theme.
  tango-icon-theme
  googletest libgtest-dev libgmock-dev
  zip unzip xvfb xauth poppler-utils
  # Window and reader flows run in a real X session with a window manager
  # (tests/with-window-manager.sh): openbox, xprop to see it ready, xdotool for real clicks.
  openbox x11-utils xdotool
  # Real long documents for the reader's benchmarks: the GNU Octave manual (1,158 pages) and the
  # LilyPond notation reference (930 pages, 29 MB).
  octave-doc lilypond-doc-pdf
  # The Windows build of the stub (cross compiler, zlib for it), wine to run it in the tests,
  # and icoutils to read icons back from Windows programs.
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 icoutils
  # make fuzz: clang with libFuzzer and the sanitizer runtimes.
  clang libclang-rt-14-dev
  # Real multi-page PDF manuals (fonts, pictures) for the end-to-end test of the per-file data
  # files and for bench_publish's corpus.
  r-doc-pdf octave-doc texlive-latex-base-doc
  # The benchmarks measure each program as a process of its own through GNU time; perf and
  # strace profile one run.
  time linux-perf strace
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
# Another install running at the same time holds the package manager's lock: wait for it
# (up to ten minutes) instead of failing.
APT_WAIT=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${APT_WAIT[@]}" update -qq
$SUDO apt-get "${APT_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
