#!/usr/bin/env bash
# End-to-end benchmark: renders the invoice workload of N records from CSV and from SQLite
# with the zovrtf command and prints, per N and source, the wall time, the peak resident
# memory and the output rate.
# Usage: bench/run.sh [N ...]          (default: 1000 10000 100000)
# Builds build/default unless ZOVRTF and ZOVRTF_WORKLOAD name the two programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1000 10000 100000)

if [[ -z ${ZOVRTF:-} || -z ${ZOVRTF_WORKLOAD:-} ]]; then
    "$root/scripts/install-deps.sh"
    cmake -S "$root" -B "$root/build/default" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build/default" --target zovrtf_cli zovrtf_workload >/dev/null
    ZOVRTF=$root/build/default/cli/zovrtf
    ZOVRTF_WORKLOAD=$root/build/default/bench/zovrtf_workload
fi
[[ -x /usr/bin/time ]] || { echo "bench/run.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
template=$root/bench/invoice_workload.rtf

printf '%8s  %-6s  %9s  %12s  %11s  %9s\n' records source "wall (s)" "peak RSS (MB)" "output (MB)" "MB/s"
for n in "${sizes[@]}"; do
    "$ZOVRTF_WORKLOAD" "$n" "$work"
    for source in csv sqlite; do
        if [[ $source == csv ]]; then
            data=(--csv Lines="$work/lines-$n.csv")
        else
            data=(--db "$work/lines-$n.db" --sqlite Lines="SELECT * FROM lines ORDER BY No")
        fi
        out=$work/out-$n-$source.rtf
        /usr/bin/time -v -o "$work/time" "$ZOVRTF" render "$template" -o "$out" "${data[@]}" \
            --var Customer="Nordlicht Büromöbel" --locale en_US 2>"$work/err" ||
            { cat "$work/err" "$work/time" >&2; exit 1; }
        # Elapsed is h:mm:ss or m:ss.ss; peak RSS is in kilobytes.
        wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
            n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time")
        rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
        bytes=$(stat -c %s "$out")
        awk -v n="$n" -v src="$source" -v w="$wall" -v r="$rss" -v b="$bytes" 'BEGIN {
            mb = b / 1048576; rate = w > 0 ? mb / w : 0
            printf "%8d  %-6s  %9.2f  %12.1f  %11.1f  %9.1f\n", n, src, w, r / 1024, mb, rate }'
        # Every record must have been rendered, with its running total.
        [[ $(grep -c '\\row' "$out") -eq $((n + 1)) ]] ||
            { echo "bench/run.sh: $out does not hold $n rows" >&2; exit 1; }
    done
done
