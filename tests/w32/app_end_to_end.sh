#!/usr/bin/env bash
# The Windows saver end to end under Wine, as a user meets it: the installer's silent install,
# the installed ashfx.scr in each of the host's modes, the silent uninstall, and the installer
# once more through its pages.
#   app_end_to_end.sh <ashfx.scr> <installer> <probe.exe> <ashfx.dat> <picture directory>
# Runs in the Wine prefix and on the X server the Wine suite keeps for it (ASHFX_W32_APP_PREFIX,
# ASHFX_W32_APP_DISPLAY; else WINEPREFIX and DISPLAY; Xvfb started with -noreset, Wine's X11
# driver told not to manage windows). The full-screen runs leave
# screenshots of the X root in the picture directory:
#   fullscreen-before.png          the desktop before the saver starts
#   fullscreen-<t>s.png            the screen t seconds after the saver's window was shown
set -uo pipefail
scr=$1 setup=$2 probe=$3 package=$4 pictures=$5
export WINEPREFIX=${ASHFX_W32_APP_PREFIX:-${WINEPREFIX:-}} DISPLAY=${ASHFX_W32_APP_DISPLAY:-${DISPLAY:-}}
: "${WINEPREFIX:?the Wine suite sets the prefix}" "${DISPLAY:?the Wine suite sets the display}"
export WINEDEBUG=${WINEDEBUG:--all}
for f in "$scr" "$setup" "$probe" "$package"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (the installer needs makensis and the native build's package)"; exit 1; }
done
mkdir -p "$pictures"
work=$(mktemp -d /tmp/ashfx-w32app-XXXXXX)
failures=0
pids=()
# Limits that only catch a hang: Wine on a loaded machine may take many seconds to start or end a
# program, never this long. How soon the saver ends is written into the messages, not checked.
hang=120
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", ($*) }"; }  # floating-point arithmetic
is() { awk "BEGIN { exit !($*) }"; }                # a floating-point comparison
since() { calc "$(now) - $1"; }                     # seconds since a moment
# Sleeps until the moment start + offset (seconds).
sleep_until() { local d; d=$(calc "$1 + $2 - $(now)"); is "$d > 0" && sleep "$d"; return 0; }

drive_c="$WINEPREFIX/drive_c"
sysdir_w='C:\windows\system32'
sysdir="$drive_c/windows/system32"
instdir_w='C:\Program Files\zelmco\Pyrelume'
instdir="$drive_c/Program Files/zelmco/Pyrelume"
key='HKCU\Software\zelmco\Screensavers\Pyrelume'
uninst_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pyrelume'
installed="$sysdir_w\\ashfx.scr"
log="$instdir/ashfx.log"
localapp_log="$drive_c/users/${USER:-$(id -un)}/AppData/Local/zelmco/Pyrelume/ashfx.log"

reg_value() {  # key value -> the data, empty when missing; what reg said in $work/reg.out
  wine reg query "$1" /v "$2" >"$work/reg.out" 2>&1
  echo "(status $?)" >>"$work/reg.out"
  tr -d '\r' <"$work/reg.out" | awk -v v="$2" '$1 == v { $1 = ""; $2 = ""; sub(/^  */, ""); print }'
}
reg_key_exists() { wine reg query "$1" >/dev/null 2>&1; }

# Runs wine with the arguments in the background; its PID in $started.
start() { wine "$@" >>"$work/wine.out" 2>&1 & started=$!; pids+=("$started"); }
# Waits up to seconds for the PID; its status, or 124 (and the process killed) on time-out.
wait_for() {
  local pid=$1 seconds=$2 t0
  t0=$(now)
  while kill -0 "$pid" 2>/dev/null; do
    if is "$(since "$t0") > $seconds"; then
      kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return 124
    fi
    sleep 0.05
  done
  wait "$pid"
}
alive() { kill -0 "$1" 2>/dev/null; }
# Waits up to seconds until the command succeeds; its status.
wait_until() {
  local seconds=$1 t0; shift
  t0=$(now)
  until "$@"; do
    is "$(since "$t0") > $seconds" && return 1
    sleep 0.05
  done
}

# Waits for a line in the trace log; the moment it was seen (empty on time-out).
wait_log() {
  local text=$1 seconds=$2 t0
  t0=$(now)
  while is "$(since "$t0") < $seconds"; do
    if [ -f "$log" ] && grep -q "$text" "$log"; then now; return 0; fi
    sleep 0.02
  done
  return 1
}

# Waits until no ashfx.scr runs in the prefix (the probe reads its process list): a saver still
# running keeps its file from the uninstaller until the next reboot.
check_savers_gone() {
  local gone
  gone=$(wine "$probe" gone ashfx.scr $hang | tr -d '\r')
  check "$1 ($gone)" test "$gone" = gone
}

# ---- the program's file ---------------------------------------------------------------------
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
  dlls=$("$objdump" -p "$scr" | awk '/DLL Name:/ { print tolower($3) }' | sort -u | tr '\n' ' ')
  echo "imports: $dlls"
  extra=""
  for d in $dlls; do
    case $d in
      kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|opengl32.dll|glu32.dll|\
      winmm.dll|windowscodecs.dll|ddraw.dll|msvcrt.dll|comctl32.dll|shlwapi.dll|api-ms-win-*) ;;
      *) extra="$extra $d" ;;
    esac
  done
  check "ashfx.scr imports only system DLLs${extra:+ (not:$extra)}" test -z "$extra"
else
  fail "x86_64-w64-mingw32-objdump is missing"
fi
res=$(wine "$probe" strings "$(winepath -w "$scr")" | tr -d '\r')
echo "resources: $res"
check "string 1 names the saver \"Pyrelume\", the program has its icon" test "$res" = "string1=Pyrelume icon=1"

# ---- silent install -------------------------------------------------------------------------
# What an earlier run of the suite may have left in the shared prefix.
wine reg delete "$key" /f >/dev/null 2>&1
rm -rf "$instdir" "$sysdir/ashfx.scr"
wine "$setup" /S >>"$work/wine.out" 2>&1
status=$?
check "the installer ends with status 0" test $status = 0
# Its last step writes the uninstall entry's NoRepair: everything else is in place by then.
wait_until $hang bash -c "wine reg query '$uninst_key' /v NoRepair >/dev/null 2>&1"
check "ashfx.scr is in the system folder, as built" cmp -s "$scr" "$sysdir/ashfx.scr"
check "ashfx.dat is in the program folder, as built" cmp -s "$package" "$instdir/ashfx.dat"
check "the uninstaller is in the program folder" test -f "$instdir/uninstall.exe"
path=$(reg_value "$key" path)
check "the registry value \"path\" names the program folder ($path)" test "$path" = "$instdir_w"
[ "$path" = "$instdir_w" ] || { echo "reg query said:"; tr -d '\r' <"$work/reg.out"; }
check "the uninstaller is registered" test "$(reg_value "$uninst_key" UninstallString)" = "\"$instdir_w\\uninstall.exe\""

# The desktop: four coloured quadrants the saver burns away.
read -r W H < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
convert \( -size $((W / 2))x$((H / 2)) xc:'#c83228' xc:'#28a03c' +append \) \
        \( -size $((W / 2))x$((H / 2)) xc:'#2846c8' xc:'#ebebeb' +append \) -append "$work/desktop.png"
display -window root "$work/desktop.png"
points=("$((W / 4)),$((H / 4))" "$((3 * W / 4)),$((H / 4))" "$((W / 4)),$((3 * H / 4))" "$((3 * W / 4)),$((3 * H / 4))")
want=(c83228 28a03c 2846c8 ebebeb)
pixel() {  # file x y -> rrggbb
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n1 | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1 | tr -d '#' | tr 'A-F' 'a-f'
}
near() {  # rrggbb rrggbb: every channel within 24
  local a=$1 b=$2 i d
  for i in 0 2 4; do
    d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
    [ ${d#-} -le 24 ] || return 1
  done
}
same_as_desktop() {  # file -> how many of the four points show the desktop
  local n=0 i p
  for i in 0 1 2 3; do
    p=$(pixel "$1" "${points[$i]%,*}" "${points[$i]#*,}")
    near "$p" "${want[$i]}" && n=$((n + 1))
  done
  echo $n
}
shot() { import -window root "$pictures/$1.png" 2>/dev/null; }
shot fullscreen-before
check "the desktop shows before the saver starts" test "$(same_as_desktop "$pictures/fullscreen-before.png")" = 4

# ---- full screen: the desktop, then the fire; the mouse within the guard; a click after it --
rm -f "$log"
start "$installed" /s
saver=$started
shown=$(wait_log "host: full screen, window" $hang)
if [ -z "$shown" ]; then
  fail "the full-screen window was shown (no line in $log)"
else
  pass "the full-screen window was shown"
  # The guard counts from the end of set-up, before the window is shown: the input comes first,
  # well inside it, and whatever takes long on a loaded machine (a Wine program's start, the
  # pictures' analysis) after it.
  sleep_until "$shown" 0.4; shot fullscreen-0.4s
  xdotool mousemove $((W / 3)) $((H / 3))
  sleep_until "$shown" 1.0; xdotool mousemove $((W / 2 + 40)) $((H / 2 + 40)) click 1
  sent=$(since "$shown")
  # What the shell made of the first request (it names only the first it drops).
  decided=$(wait_log "close request .* s after set-up: " $hang) &&
    decided=$(grep -o "close request [0-9.]* s after set-up: [a-z]*" "$log" | head -n1)
  sleep_until "$shown" 3.5
  check "mouse moves and a click within the guard leave it running (the last sent $(printf %.2f "$sent") s after the window was shown; ${decided:-no close request logged})" alive "$saver"
  check "the first frames show the captured desktop" test "$(same_as_desktop "$pictures/fullscreen-0.4s.png")" = 4
  win=$(wine "$probe" window | tr -d '\r')
  echo "window: $win"
  check "the window is a top-most pop-up over the whole virtual screen, the cursor hidden" \
    test "$win" = "cursor=hidden rect=0,0,$W,$H virtual=0,0,$W,$H popup=1 child=0 topmost=1 visible=1"
  burnt=""
  for t in 5 8 11 14 17 20; do
    sleep_until "$shown" $t; shot "fullscreen-${t}s"
    [ -z "$burnt" ] && [ "$(same_as_desktop "$pictures/fullscreen-${t}s.png")" -lt 4 ] && burnt=$t
  done
  check "the desktop burns (changed by ${burnt:-never} s)" test -n "$burnt"
  xdotool click 1
  wait_for "$saver" $hang; status=$?
  check "a click after the guard ends it with status 0 (status $status)" test $status = 0
  check "the run wrote its trace log with the renderer" grep -q "renderer: " "$log"
fi
wait_for "$saver" 1 >/dev/null 2>&1

# ---- full screen: a key after the guard, and one within it ----------------------------------
for when in 4.5 0.5; do
  rm -f "$log"
  start "$installed" -S
  saver=$started
  shown=$(wait_log "host: full screen, window" $hang)
  if [ -z "$shown" ]; then fail "the full-screen window was shown"; continue; fi
  sleep_until "$shown" 0.3; xdotool mousemove $((W / 5)) $((H / 5))
  sleep_until "$shown" "$when"
  check "running until the key at $when s" alive "$saver"
  xdotool key space
  t0=$(now)
  wait_for "$saver" $hang; status=$?
  took=$(since "$t0")
  check "a key at $when s ends it at once with status 0 (status $status, $(printf %.2f "$took") s)" test $status = 0
done

# ---- no OpenGL: a saver that can't draw does not stay ----------------------------------------
# On an X server without GLX Wine offers no pixel format with OpenGL.
xout="$work/noglx.display"
Xvfb -displayfd 3 -screen 0 640x480x24 -ac -nolisten tcp -noreset -extension GLX 3>"$xout" >/dev/null 2>&1 &
noglx=$!; pids+=("$noglx")
wait_until $hang test -s "$xout"
rm -f "$log"
DISPLAY=":$(head -n1 "$xout")" wine "$installed" /s >>"$work/wine.out" 2>&1 & started=$!; pids+=("$started")
wait_for "$started" $hang; status=$?
check "without OpenGL it ends at once with status 1 (status $status)" test $status = 1
check "and says why in its log" grep -q "host: can't show the saver: no OpenGL context" "$log"
kill "$noglx" 2>/dev/null

# ---- settings and password modes end at once ------------------------------------------------
wine "$probe" parent "$work/other.status" "$work/other.stop" >/dev/null 2>&1 &
other=$!; pids+=("$other")
wait_until $hang test -s "$work/other.status"
other_hwnd=$(sed -n 's/^hwnd=\([0-9]*\).*/\1/p' "$work/other.status")
for args in "" "/c" "/C" "-c" "/c:$other_hwnd" "/c:424242" "/c 424242" "/a" "-A"; do
  t0=$(now)
  start "$installed" $args
  wait_for "$started" $hang; status=$?
  took=$(since "$t0")
  check "\"ashfx.scr $args\" ends at once with status 0 (status $status, $(printf %.2f "$took") s)" test $status = 0
done
touch "$work/other.stop"
wait_for "$other" $hang >/dev/null

# ---- preview: lives in its parent and ends with it ------------------------------------------
# Wine does not show the pixels of a child window that another process draws, so only the life
# cycle is tested here: the child exists at the parent's size, runs, and ends with the parent.
for form in "/p %s" "/p:%s" "-P %s"; do
  rm -f "$work/parent.status" "$work/parent.stop"
  wine "$probe" parent "$work/parent.status" "$work/parent.stop" >/dev/null 2>&1 &
  parent=$!; pids+=("$parent")
  wait_until $hang test -s "$work/parent.status"
  hwnd=$(sed -n 's/^hwnd=\([0-9]*\).*/\1/p' "$work/parent.status")
  # shellcheck disable=SC2059
  args=$(printf -- "$form" "$hwnd")
  start "$installed" $args
  preview=$started
  # The probe writes its children every 100 ms: waited for until the preview's window is one
  # and shown.
  wait_until $hang grep -q "children=1 class=WindowsScreenSaverClass .*visible=1" "$work/parent.status"
  status_line=$(cat "$work/parent.status")
  check "\"$args\" runs" alive "$preview"
  check "\"$args\" is the parent's only child, at its size ($status_line)" \
    grep -q "client=\([0-9]*x[0-9]*\) children=1 class=WindowsScreenSaverClass size=\1 visible=1" "$work/parent.status"
  touch "$work/parent.stop"
  wait_for "$parent" $hang >/dev/null
  wait_for "$preview" $hang; status=$?
  check "\"$args\" ends with its parent, status 0 (status $status)" test $status = 0
done
for args in "/p" "/p 0" "/p 424242" "/p:nothing"; do
  start "$installed" $args
  wait_for "$started" $hang; status=$?
  check "\"ashfx.scr $args\" (no parent window) starts nothing and ends (status $status)" test $status = 1
done

# ---- register_scrsaver: the shell's "install" verb, nothing built, no log -------------------
# Wine's shell traces the request (channel "exec"). Wine has no screen-saver settings to open:
# for a .scr file it runs the file itself without arguments, which is the settings mode and
# ends at once.
rm -f "$log" "$localapp_log"
t0=$(now)
WINEDEBUG=trace+exec wine "$installed" register_scrsaver >"$work/register.out" 2>&1 & started=$!; pids+=("$started")
wait_for "$started" $hang; status=$?
took=$(since "$t0")
check "\"register_scrsaver\" ends with status 0 (status $status, $(printf %.2f "$took") s)" test $status = 0
request=$(grep -F 'trace:exec:ShellExecuteA' "$work/register.out" | head -n1)
echo "request: ${request:-none}"
check "it asked the shell to \"install\" $installed" \
  grep -qF '"install","C:\\windows\\system32\\ashfx.scr",(null),(null),1' <<<"$request"
# The settings mode the shell started, before the uninstall below.
check_savers_gone "the saver the shell started has ended"
check "it wrote no trace log" test ! -e "$log" -a ! -e "$localapp_log"

# ---- silent uninstall -----------------------------------------------------------------------
wine reg add 'HKCU\Control Panel\Desktop' /v SCRNSAVE.EXE /d "$installed" /f >/dev/null 2>&1
: >"$log"  # a log of an earlier run goes with the program folder
wine "$instdir_w\\uninstall.exe" /S >>"$work/wine.out" 2>&1
# The uninstaller runs from a copy of itself in the temporary folder and returns at once; the
# copy removes its own entry last (removing the folders and the settings' key comes before).
wait_until $hang bash -c "! wine reg query '$uninst_key' >/dev/null 2>&1"
check "the uninstaller removed ashfx.scr from the system folder" test ! -e "$sysdir/ashfx.scr"
check "the uninstaller removed the program folder" test ! -e "$instdir" -a ! -e "$drive_c/Program Files/zelmco"
check "the uninstaller removed the saver's registry key" bash -c "! wine reg query 'HKCU\\Software\\zelmco' >/dev/null 2>&1"
check "the uninstaller removed its own entry" bash -c "! wine reg query '$uninst_key' >/dev/null 2>&1"
check "the uninstaller unset the saver as the chosen one" test -z "$(reg_value 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)"

# ---- the installer with its pages: Install, then Finish with "open the settings" ticked ------
# The finish page's tick (on by default) runs the installed saver with "register_scrsaver".
WINEDEBUG=trace+exec wine "$setup" >"$work/pages.out" 2>&1 & pages=$!; pids+=("$pages")
# Return presses the default button: Install on the folder page (until the files are there),
# then Finish (until the installer has ended).
for i in $(seq 1 20); do
  sleep 1
  [ -f "$instdir/uninstall.exe" ] && break
  xdotool key Return
done
t0=$(now)
while is "$(since "$t0") < $hang"; do
  sleep 1.5
  alive "$pages" || break
  xdotool key Return
done
wait_for "$pages" $hang; status=$?
check "the installer's pages end with status 0 (status $status)" test $status = 0
wait_until $hang grep -q 'trace:exec:ShellExecuteA' "$work/pages.out"
check "its finish page asked the shell to \"install\" the saver" \
  grep -qF '"install","C:\\windows\\system32\\ashfx.scr",(null),(null),1' "$work/pages.out"
check_savers_gone "the savers the finish page started have ended"
wine "$instdir_w\\uninstall.exe" /S >>"$work/wine.out" 2>&1
wait_until $hang test ! -e "$instdir" -a ! -e "$sysdir/ashfx.scr"
left=$( (ls -A "$instdir" 2>/dev/null; [ -e "$sysdir/ashfx.scr" ] && echo system32/ashfx.scr) | tr '\n' ' ')
check "and the uninstaller removed it again${left:+ (left: $left)}" test ! -e "$instdir" -a ! -e "$sysdir/ashfx.scr"

echo "screenshots: $pictures"
if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  tail -n 40 "$work/wine.out" 2>/dev/null
  exit 1
fi
echo "all checks passed"
