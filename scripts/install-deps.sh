#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Works as root and through sudo otherwise. Safe to run again.
#
# Usage: install-deps.sh [run|test|bench|fuzz]...   (default: run)
#   run    building and running the generator, the reader and the stub ("make run")
#   test   run, and what the test suite calls or reads ("make test")
#   bench  run, and what the benchmark programs of bench/ call or read
#   fuzz   run, and clang with libFuzzer ("make fuzz")
set -euo pipefail

RUN_PACKAGES=(
  build-essential cmake pkg-config git
  zlib1g-dev libssl-dev libzip-dev libpugixml-dev nlohmann-json3-dev
  libsqlcipher-dev libqpdf-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libgl-dev
  libpoppler-qt6-dev
  # Qt's own translations (the buttons of message boxes in German and other languages).
  qt6-translations-l10n
  # Icons of the PDF viewer's bars where the desktop has no icon theme.
  tango-icon-theme
  # The Windows stub the generator carries for publications whose player is a Windows program:
  # cross compiler and zlib for it. Without them the build works but carries no Windows stub.
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
)

TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev
  # Tests read what the engine wrote with the formats' own tools.
  zip unzip qpdf poppler-utils
  # Window and reader flows run in a real X session with a window manager
  # (tests/with-window-manager.sh): xvfb-run and xauth, openbox, xprop to see it ready, xdotool
  # for real clicks.
  xvfb xauth openbox x11-utils xdotool
  # wine runs the Windows stub and Windows programs started by the generator; icoutils
  # (wrestool) reads icons back from Windows programs.
  wine64 icoutils
  # The desktop's MIME tool reads back the project file type the generator registers.
  shared-mime-info
  # The code size and include circle check of the sources (scripts/check_code_size.py).
  python3
  # Real multi-page PDF manuals (fonts, pictures) for the end-to-end test of the per-file data
  # files.
  r-doc-pdf octave-doc texlive-latex-base-doc
)

BENCH_PACKAGES=(
  # bench_publish runs the stand-in player built with the tests.
  googletest libgtest-dev libgmock-dev
  # Plain tools the benchmarks measure against or check with.
  zip unzip qpdf poppler-utils
  # The reader's benchmarks run under a window manager on a virtual display and press keys.
  xvfb openbox xdotool
  # Real long documents: the GNU Octave manual (1,158 pages), the LilyPond notation reference
  # (930 pages, 29 MB), and the R manuals and LaTeX guides in bench_publish's corpus.
  octave-doc lilypond-doc-pdf r-doc-pdf texlive-latex-base-doc
  # bsdtar, the plain tool bench_stub_pdfs measures the stub against.
  libarchive-tools
  # The benchmarks measure each program as a process of its own through GNU time; perf and
  # strace profile one run.
  time linux-perf strace
)

FUZZ_PACKAGES=(
  # clang with libFuzzer and the sanitizer runtimes.
  clang libclang-rt-14-dev
)

PACKAGES=("${RUN_PACKAGES[@]}")
for group in "${@:-run}"; do
  case "$group" in
    run) ;;
    test) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
    bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
    fuzz) PACKAGES+=("${FUZZ_PACKAGES[@]}") ;;
    *)
      echo "install-deps.sh: unknown group \"$group\" (run, test, bench or fuzz)" >&2
      exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${PACKAGES[@]}" | sort -u); do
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
