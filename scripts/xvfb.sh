#!/usr/bin/env bash
# Sourced: starts a private Xvfb (1280x1024, 24 bit, GLX) unless ASHFX_KEEP_DISPLAY is set,
# exports DISPLAY and stops the server when the sourcing shell exits.
ashfx_start_xvfb() {
  # Several suites may start at once: a server that finds its display taken exits, and the
  # next free number is tried, so that no run ends up on another run's server.
  local n i
  for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -ac -nolisten tcp +extension GLX +extension MIT-SHM \
         >"${ASHFX_XVFB_LOG:-/dev/null}" 2>&1 &
    ASHFX_XVFB_PID=$!
    export DISPLAY=":$n"
    for i in $(seq 1 100); do
      kill -0 "$ASHFX_XVFB_PID" 2>/dev/null || break
      xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
    if kill -0 "$ASHFX_XVFB_PID" 2>/dev/null && xdpyinfo >/dev/null 2>&1; then
      trap 'kill $ASHFX_XVFB_PID 2>/dev/null || true' EXIT
      return 0
    fi
    kill "$ASHFX_XVFB_PID" 2>/dev/null || true
  done
  echo "Xvfb did not start on any display from :91 to :140" >&2
  return 1
}
