#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) needs, when missing.
# Usage: scripts/deps.sh [build|test|bench|fuzz|w32|deb]
# w32: cross-building the Windows program with mingw-w64 and running its tests under Wine.
# deb: building the Debian package (scripts/deb.sh) and checking it with lintian.
set -euo pipefail
what=${1:-build}

pkgs=(build-essential cmake pkg-config
      libx11-dev libxext-dev libgl-dev libopengl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0
      libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core zlib1g-dev
      libdevil1c2)
case "$what" in
  test)  pkgs+=(libgtest-dev ccache xvfb x11-utils x11-xserver-utils imagemagick libtinyobjloader-dev libxtst-dev xscreensaver xscreensaver-gl
                 dpkg-dev file lintian strace) ;;
  bench) pkgs+=(libbenchmark-dev xvfb x11-utils x11-xserver-utils imagemagick libtinyobjloader-dev libxtst-dev xscreensaver xscreensaver-gl) ;;
  fuzz)  pkgs+=(clang libclang-rt-14-dev) ;;
  w32)   pkgs+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 xvfb x11-utils
                x11-xserver-utils imagemagick libgtest-dev nsis xdotool) ;;
  deb)   pkgs+=(dpkg-dev file lintian) ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
