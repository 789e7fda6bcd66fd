#!/usr/bin/env bash
# Sourced: starts a private Xvfb (1280x1024, 24 bit, GLX) unless ASHFX_KEEP_DISPLAY is set,
# exports DISPLAY and stops the server when the sourcing shell exits.
ashfx_start_xvfb() {
  local n
  for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -ac -nolisten tcp +extension GLX +extension MIT-SHM \
       >"${ASHFX_XVFB_LOG:-/dev/null}" 2>&1 &
  ASHFX_XVFB_PID=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! xdpyinfo >/dev/null 2>&1; then
    echo "Xvfb did not start on :$n" >&2
    return 1
  fi
  trap 'kill $ASHFX_XVFB_PID 2>/dev/null || true' EXIT
}
