#!/usr/bin/env bash
# Runs one fuzz target for the given seconds from a fresh copy of its seed folder. A crash,
# leak, timeout (2 s for one input) or out-of-memory (512 MB) fails; the input that caused it
# is kept in ARTIFACTS.
set -euo pipefail
target=${1:?usage: run_target.sh TARGET SEEDS WORK ARTIFACTS SECONDS}
seeds=$2 work=$3 artifacts=$4 seconds=$5
name=$(basename "$target")
# AddressSanitizer keeps freed memory aside to catch uses after free. Its default 256 MB,
# filled with the decoders' freed canvases (up to 16 MB an input), took a run to the memory
# limit about every other time; 64 MB is plenty for one input and leaves the limit to what the
# code itself holds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64"
rm -rf "$work"
mkdir -p "$work" "$artifacts"
cp "$seeds"/* "$work/"
if "$target" "$work" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=512 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" >"$work.log" 2>&1; then
    echo "$name: $(grep -o 'number_of_executed_units: *[0-9]*' "$work.log" | grep -o '[0-9]*$') inputs, no fault"
else
    grep -E 'ERROR|SUMMARY|Test unit written|==[0-9]+==' "$work.log" | head -40
    echo "$name: FAILED, log in $work.log"
    exit 1
fi
