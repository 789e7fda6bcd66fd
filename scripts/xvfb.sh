#!/usr/bin/env bash
# Sourced. ashfx_launch_xvfb starts a private Xvfb (1280x1024, 24 bit, GLX, MIT-SHM) and puts its
# process in ASHFX_XVFB_PID and its display (":n") in ASHFX_XVFB_DISPLAY; ashfx_start_xvfb starts
# one, exports DISPLAY and stops the server when the sourcing shell exits.
ashfx_launch_xvfb() {
  # The server picks a free display itself (-displayfd) and names it: suites started at the
  # same moment by several people can't end up on one server, which would vanish under the
  # suite that did not start it.
  # -noreset: by default the server resets whenever its last client leaves (between two tests,
  # and right after the check below, which also loses the root picture a test set), and remakes
  # its listening socket when its file is gone, which another server's search for a free display
  # does to it; a client connecting then is refused ("unable to open display": 6 of 72 servers
  # started side by side, none with it).
  local out i n=""
  out=$(mktemp /tmp/ashfx-xvfb-XXXXXX)
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -ac -nolisten tcp +extension GLX +extension MIT-SHM \
       3>"$out" >"${ASHFX_XVFB_LOG:-/dev/null}" 2>&1 &
  ASHFX_XVFB_PID=$!
  for i in $(seq 1 100); do
    n=$(head -n1 "$out" 2>/dev/null)
    [ -n "$n" ] && break
    kill -0 "$ASHFX_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$out"
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  ASHFX_XVFB_DISPLAY=":$n"
  for i in $(seq 1 100); do
    DISPLAY=$ASHFX_XVFB_DISPLAY xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! DISPLAY=$ASHFX_XVFB_DISPLAY xdpyinfo >/dev/null 2>&1; then
    echo "Xvfb did not start on $ASHFX_XVFB_DISPLAY" >&2
    return 1
  fi
}

ashfx_start_xvfb() {
  ashfx_launch_xvfb || return 1
  export DISPLAY=$ASHFX_XVFB_DISPLAY
  trap 'kill $ASHFX_XVFB_PID 2>/dev/null || true' EXIT
}
