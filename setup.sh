#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need
# (only those missing). Run as root, or with sudo available. clang is for the
# second compiler's warnings-as-errors build; g++ brings the thread
# sanitizer's runtime (libtsan2) with it.
set -euo pipefail
packages=(
  cmake g++ clang make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libplplot-dev plplot-driver-xwin libx11-dev
  xvfb xdotool x11-utils ghostscript
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
