#!/usr/bin/env bash
# Compiles a template dense with fields (10 MB unless MEGABYTES says otherwise) with
# `zovrtf check` and prints the wall time, the compile rate and the peak resident memory, next
# to the peak of the same command on the empty frame of that template, so that what the big
# template costs shows apart from the process itself. The in-process rate without
# start-up is BM_CompileDenseTemplate of zovrtf_bench.
# Usage: bench/compile_check.sh [MEGABYTES]
# ZOVRTF and ZOVRTF_DENSE_TEMPLATE name the programs, else build/default is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-10}

if [[ -z ${ZOVRTF:-} || -z ${ZOVRTF_DENSE_TEMPLATE:-} ]]; then
    cmake -S "$root" -B "$root/build/default" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build/default" --target zovrtf_cli zovrtf_dense_template >/dev/null
    ZOVRTF=$root/build/default/cli/zovrtf
    ZOVRTF_DENSE_TEMPLATE=$root/build/default/bench/zovrtf_dense_template
fi
[[ -x /usr/bin/time ]] ||
    { echo "bench/compile_check.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "seconds kilobytes" of `zovrtf check` on a generated template of $1 megabytes.
check() {
    "$ZOVRTF_DENSE_TEMPLATE" "$1" "$work/dense.rtf" "$work/dense.csv"
    /usr/bin/time -v -o "$work/time" "$ZOVRTF" check "$work/dense.rtf" --csv A="$work/dense.csv" \
        >"$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }
    [[ $(cat "$work/out") == ok ]] || { cat "$work/out" >&2; exit 1; }
    awk -F': ' '/Elapsed \(wall clock\)/ {
            n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
        /Maximum resident set size/ { kb = $2 }
        END { print s, kb }' "$work/time"
}

small=$(check 0)
big=$(check "$megabytes")
read -r _ small_kb <<<"$small"
read -r seconds kb <<<"$big"
bytes=$(stat -c %s "$work/dense.rtf")
awk -v b="$bytes" -v s="$seconds" -v kb="$kb" -v small="$small_kb" 'BEGIN {
    mb = b / 1048576
    printf "template          %8.1f MB\n", mb
    printf "zovrtf check      %8.2f s   %8.1f MB/s\n", s, (s > 0 ? mb / s : 0)
    printf "peak RSS          %8.1f MB  (%.2f x the template)\n", kb / 1024, kb * 1024 / b
    printf "less empty frame  %8.1f MB  (%.2f x the template)\n", (kb - small) / 1024, (kb - small) * 1024 / b
}'
