#!/usr/bin/env bash
# Starts the real program on a virtual X server, checks that it keeps running and shows its
# window, then ends it. Usage: window_under_xvfb.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir"
cp "$(dirname "$program")/ZOV_RTF_InMemoryBitmap.rtf" .

# The inner script runs with the server's DISPLAY set. The display number starts at a random
# place, so that a server left by another run is not met; the program starts only once the
# server answers. A server that goes away under a loaded machine before the program connects
# (status 3) is tried again on another display.
attempt() {
xvfb-run -a -n $((100 + RANDOM % 400)) -s '-screen 0 800x600x24' bash -c '
    if command -v xdpyinfo >/dev/null; then
        for _ in $(seq 1 100); do
            xdpyinfo >/dev/null 2>&1 && break
            sleep 0.1
        done
    fi
    "$1" >out.log 2>&1 &
    pid=$!
    for _ in $(seq 1 50); do
        if command -v xwininfo >/dev/null; then
            xwininfo -root -tree 2>/dev/null | grep -q "\"Form1\"" && break
        fi
        sleep 0.1
    done
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program ended early:"; cat out.log
        grep -q "could not connect to display" out.log && exit 3
        exit 1
    fi
    if command -v xwininfo >/dev/null && ! xwininfo -root -tree | grep -q "\"Form1\""; then
        echo "no window titled Form1"; kill "$pid"; exit 1
    fi
    kill "$pid"
    wait "$pid" || true
' _ "$program"
}
for try in 1 2 3; do
    status=0
    attempt || status=$?
    [[ $status -eq 3 && $try -lt 3 ]] || break
    echo "the X server was not reached; trying again"
done
[[ $status -eq 0 ]] || exit "$status"
# Nothing was clicked, so no report may appear.
if ls ZOV_RTF_InMemoryBitmap_*.doc >/dev/null 2>&1; then
    echo "a report was written without a click"; exit 1
fi
echo "window shown"
