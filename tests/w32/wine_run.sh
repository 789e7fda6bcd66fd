#!/usr/bin/env bash
# Runs one Windows test program under Wine: wine_run.sh <program.exe> [arguments]
# Wine's error channel stays on, so that a start Wine itself gives up on says why in the
# failure's output; a run that fails also says how it ended and after how long.
set -u
export WINEDEBUG=${ASHFX_W32_WINEDEBUG:-err+all}
t0=$(date +%s.%N)
wine "$@"
status=$?
if [ $status != 0 ]; then
  echo "wine_run.sh: wine $(basename "$1") ended with status $status after" \
       "$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }') s" >&2
fi
exit $status
