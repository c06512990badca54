#!/bin/sh
# Makes docs/screenshot.png: Ampertrace under a virtual display (Xvfb) the size
# of its window, reading a virtual meter that walks through its ranges ten
# times a second, photographed after SECONDS (default 30) of live readings.
# Run after a build: contrib/make-screenshot.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${AMPERTRACE_BUILD_DIR:-build}"
SECONDS_LIVE="${1:-30}"
mkdir -p docs
export BUILD_DIR SECONDS_LIVE
xvfb-run -a -s "-screen 0 950x678x24" sh -c '
    set -eu
    out=$(mktemp)
    "$BUILD_DIR/cli/ampertrace-cli" simulate --rate 10 --scenario walk >"$out" &
    meter=$!
    while [ ! -s "$out" ]; do sleep 0.1; done
    port=$(head -n 1 "$out")
    "$BUILD_DIR/app/ampertrace" "$port" &
    program=$!
    sleep "$SECONDS_LIVE"
    "$BUILD_DIR/contrib/grab_screen" docs/screenshot.png
    kill "$program" "$meter"
    wait "$program" "$meter" 2>/dev/null || true
    rm -f "$out"
'
echo "docs/screenshot.png"
