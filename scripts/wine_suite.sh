#!/usr/bin/env bash
# The Windows suite: cross-builds the engine, the program and their tests with mingw-w64 into
# build-w32/ and runs the tests under Wine, in a Wine prefix of its own (build-w32/wineprefix) on
# an X server of its own. Needs the native build (build/, made first by ./test) for the package
# and the reference files the Windows tests compare with. Skips, saying why, where Wine or the
# cross compiler can't be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
dir=build-w32
native=${ASHFX_NATIVE_BUILD:-$top/build}

skip() {
  echo "== $dir: SKIPPED: $*"
  exit 0
}

if ! scripts/deps.sh w32; then
  skip "the cross compiler and Wine could not be installed (scripts/deps.sh w32 failed)"
fi
export WINEDEBUG=${WINEDEBUG:--all}
wine --version >/dev/null 2>&1 || skip "wine does not run here"

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

# The native side: the package (the Windows build takes the same ashfx.dat) and the DevIL rows
# of every picture the Windows decoder is compared on, written by the native ashfx-rows.
echo "== $dir: the package and DevIL's rows from the native build ($native)"
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -DASHFX_BENCH=OFF >"$dir.native.log" 2>&1 || { cat "$dir.native.log"; exit 1; }
fi
cmake --build "$native" -j "$jobs" --target ashfx-rows ashfx_package >"$dir.native.log" 2>&1 || { tail -40 "$dir.native.log"; exit 1; }
mkdir -p "$dir"
rm -rf "$dir/pictures" "$dir/reference"
mkdir -p "$dir/pictures" "$dir/reference"
img=tests/data/images
p="$dir/pictures"
# Forms of the same pictures that the fixtures lack, made by ImageMagick: BMP headers and depths,
# PNG depths, grey, palette and interlace, GIF transparency, progressive and grey JPEG, TGA with
# run-length coding and alpha.
convert "$img/quad.png" BMP3:"$p/quad-v3.bmp"
convert "$img/quad.png" -define bmp:format=bmp4 "$p/quad-v4.bmp"
convert "$img/quad.png" BMP:"$p/quad-v5.bmp"
convert "$img/quad.png" -type Palette BMP3:"$p/quad-palette.bmp"
convert "$img/alpha254.png" -define bmp:format=bmp4 "$p/alpha254-v4.bmp"
convert "$img/grad.png" -depth 16 PNG48:"$p/grad-16bit.png"
convert "$img/grad.png" -colorspace Gray PNG8:"$p/grad-grey.png"
convert "$img/quad.png" PNG8:"$p/quad-palette.png"
convert "$img/quad.png" -interlace PNG "$p/quad-interlaced.png"
convert "$img/alpha254.png" -colorspace Gray -type GrayscaleAlpha PNG:"$p/alpha254-greyalpha.png"
convert "$img/quad.png" -transparent white "$p/quad-transparent.gif"
convert "$img/grad.png" -interlace JPEG -quality 90 "$p/grad-progressive.jpg"
convert "$img/quad.png" -colorspace Gray "$p/quad-grey.jpg"
convert "$img/grad.png" -sampling-factor 1x1 -quality 95 "$p/grad-444.jpg"
convert "$img/quad.png" -compress RLE "$p/quad-rle.tga"
convert "$img/alpha254.png" "$p/alpha254.tga"
"$native/tools/ashfx-rows" "$dir/reference" "$native/app/ashfx.dat" "$top/$img"/* "$top/tests/data/hostile"/* \
  "$top/$p"/* >"$dir.native.log" 2>&1 || { tail -20 "$dir.native.log"; exit 1; }

# Two X servers of the suite's own, one for the end-to-end test of the saver (which takes the
# whole screen and draws the root) and one for the other tests: -noreset keeps the root picture
# when the last client leaves.
export WINEPREFIX="$top/$dir/wineprefix"
# The end-to-end test also has a Wine prefix of its own (its installer writes to the system folder
# and to the registry): it shares nothing with the other tests and runs beside them.
app_prefix="$top/$dir/wineprefix-app"
xpids=()
cleanup() {
  wineserver -k >/dev/null 2>&1 || true  # the servers of these prefixes only
  WINEPREFIX=$app_prefix wineserver -k >/dev/null 2>&1 || true
  for p in "${xpids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
# Ended by ./test when a native suite fails: the servers go too.
trap 'exit 143' TERM
. scripts/xvfb.sh
ashfx_launch_xvfb || exit 1
xpids+=("$ASHFX_XVFB_PID")
export DISPLAY=$ASHFX_XVFB_DISPLAY
ashfx_launch_xvfb || exit 1
xpids+=("$ASHFX_XVFB_PID")
app_display=$ASHFX_XVFB_DISPLAY

# The prefix is made once per build tree (about 14 s) and kept; a new one is made while the
# programs build. Without a window manager, Wine's managed windows wait for one at every close:
# the X11 driver is told not to manage them.
export WINEDLLOVERRIDES="mscoree,mshtml="
prefix_job=""
if [ ! -f "$WINEPREFIX/.ashfx-ready" ]; then
  echo "== $dir: a new Wine prefix, made during the build"
  rm -rf "$WINEPREFIX"
  mkdir -p "$dir"
  (
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.ashfx-ready"
    rm -rf "$app_prefix"
    cp -a "$WINEPREFIX" "$app_prefix"
  ) </dev/null &
  prefix_job=$!
fi

echo "== $dir: configure and build"
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DASHFX_NATIVE_BUILD="$native" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
# Niced: beside ./test's native suites it takes the processors they leave, and their tests, some
# of which watch the show on the screen in real time, get them first (at equal priority two runs
# side by side on two cores made a daemon test's screenshot come after the fire had reached the
# place it looks at). Its tests run at the normal priority: they watch the show too.
if ! nice -n 15 cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1; then
  grep -E -A5 'error|Error' "$dir.build.log" | head -80; exit 1
fi
grep -E 'warning:' "$dir.build.log" | sort -u | head -40 || true
if [ -n "$prefix_job" ]; then
  wait "$prefix_job" || true
  [ -f "$WINEPREFIX/.ashfx-ready" ] || { echo "the Wine prefix could not be made" >&2; exit 1; }
fi
if [ ! -f "$app_prefix/.ashfx-ready" ]; then  # a tree whose prefix was made before there were two
  rm -rf "$app_prefix"
  cp -a "$WINEPREFIX" "$app_prefix"
fi

# A known picture on the root window, which the capture test compares with pixel for pixel: a
# gradient under a checkerboard (a shift by one pixel shows), a disc and a light box. display
# ends with status 1 even when it did set the root; the picture on the root is checked instead.
convert -size 1280x1024 gradient:'#ff0000-#0000ff' \( -size 1280x1024 pattern:checkerboard \) -compose Multiply \
        -composite -fill '#20e040' -draw "circle 640,512 640,800" -fill '#fedcba' -draw "rectangle 10,10 200,100" \
        -depth 8 PNG24:"$dir/root-picture.png"
convert "$dir/root-picture.png" -depth 8 rgb:"$dir/root-picture.rgb"
display -window root "$dir/root-picture.png" >/dev/null 2>&1 || true
import -window root -depth 8 rgb:"$dir/root-now.rgb"
cmp -s "$dir/root-now.rgb" "$dir/root-picture.rgb" || { echo "the root window does not show the known picture" >&2; exit 1; }

# One Wine server for the whole run, instead of one started (and stopped) per test program. Its
# services are started here, away from ctest's pipes: a service that inherited a test's output
# would keep ctest waiting for the end of that output until the time-out.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
WINEPREFIX=$app_prefix wineserver -p
WINEPREFIX=$app_prefix DISPLAY=$app_display wine cmd /c exit </dev/null >/dev/null 2>&1 || true
export ASHFX_W32_APP_PREFIX=$app_prefix ASHFX_W32_APP_DISPLAY=$app_display
rm -rf "$dir/tests/w32/tmp"
mkdir -p "$dir/tests/w32/tmp"
echo "== $dir: tests under $(wine --version)"
# Two at a time: the end-to-end test beside the others, which take turns (they share a prefix
# and an X server: RESOURCE_LOCK wine).
ctest --test-dir "$dir" --output-on-failure --timeout 600 -j 2
