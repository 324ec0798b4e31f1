#!/usr/bin/env bash
# Renders the invoice-list workload with the two reference programs of PEERS (a Jinja2
# template over RTF and a hand-written writer, see PEERS/README.md) and with zovrtf
# (bench/invoice_list.rtf), the runs of the three interleaved, and prints per size the median
# wall time, the peak resident memory and the ratios of zovrtf to each; and, in the same rounds,
# the report rendered by the library from a dataset already in memory (zovrtf_bench) against
# the hand-written writer. Only ratios from one run mean much: absolute times vary by a third
# and more, and the machine's speed drifts from minute to minute.
# Usage: bench/compare.sh PEERS
# Environment: ROUNDS (5), SIZES ("10000 100000"); ZOVRTF and ZOVRTF_BENCH name the programs,
# else build/default is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
peers=${1:?usage: bench/compare.sh PEERS (the folder of the reference programs)}
[[ -f $peers/README.md && -f $peers/ceiling.cpp ]] ||
    { echo "bench/compare.sh: $peers holds no reference programs" >&2; exit 2; }
peers=$(cd "$peers" && pwd)
rounds=${ROUNDS:-5}
read -ra sizes <<<"${SIZES:-10000 100000}"

if [[ -z ${ZOVRTF:-} || -z ${ZOVRTF_BENCH:-} ]]; then
    cmake -S "$root" -B "$root/build/default" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build/default" --target zovrtf_cli zovrtf_bench >/dev/null
    ZOVRTF=$root/build/default/cli/zovrtf
    ZOVRTF_BENCH=$root/build/default/bench/zovrtf_bench
fi
# The runs happen in a folder of their own.
[[ $ZOVRTF == */* ]] && ZOVRTF=$(realpath "$ZOVRTF")
[[ $ZOVRTF_BENCH == */* ]] && ZOVRTF_BENCH=$(realpath "$ZOVRTF_BENCH")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir data out
python3 "$peers/gen_data.py" "${sizes[@]}"
g++ -O2 -o ceiling "$peers/ceiling.cpp"

programs=(zovrtf ceiling inmemory)
if python3 -c 'import jinja2' 2>/dev/null; then
    programs+=(jinja2)
else
    echo "bench/compare.sh: Jinja2 is missing, its runs are skipped" \
        "(Debian: apt-get install python3-jinja2)" >&2
fi
measure_memory=false
[[ -x /usr/bin/time ]] && measure_memory=true ||
    echo "bench/compare.sh: no /usr/bin/time (Debian package time), peak memory is skipped" >&2

# The title and date that gen_data.py writes into the JSON, for the two programs without it.
title='Invoice list — Überblick {Q4} 2024'
date=2024-12-31

# Runs program $1 on size $2 and appends "program size seconds kilobytes" to results.
run() {
    local program=$1 n=$2 cmd
    case $program in
    zovrtf)
        cmd=("$ZOVRTF" render "$root/bench/invoice_list.rtf" -o "out/zovrtf-$n.rtf"
            --csv Invoices="data/invoices_$n.csv" --var Title="$title" --var Date:date="$date"
            --locale en_US --unicode) ;;
    ceiling) cmd=(./ceiling "data/invoices_$n.csv" "out/ceiling-$n.rtf" "$title" "$date") ;;
    jinja2)
        cmd=(python3 "$peers/jinja2_render.py" "data/invoices_$n.json" "$peers/invoice.rtf.j2"
            "out/jinja2-$n.rtf") ;;
    inmemory)
        # The library alone, timed by the benchmark: the dataset loaded before timing, the
        # report rendered into a file. Its time goes in with the others of the round.
        local ms
        ms=$(ZOV_BENCH_INVOICES=data/invoices_$n.csv "$ZOVRTF_BENCH" \
            --benchmark_filter='^BM_InvoiceListInMemory$' --benchmark_format=csv 2>/dev/null |
            awk -F, '$1 ~ /BM_InvoiceListInMemory/ { print $3 }')
        [[ -n $ms ]] || { echo "bench/compare.sh: zovrtf_bench failed at $n records" >&2; exit 1; }
        echo "inmemory $n $(awk -v t="$ms" 'BEGIN { printf "%d", t * 1000 }') 0" >>results
        return ;;
    esac
    $measure_memory && cmd=(/usr/bin/time -f %M -o memory "${cmd[@]}")
    local start end
    start=$(date +%s%N)
    "${cmd[@]}" || { echo "bench/compare.sh: $program failed at $n records" >&2; exit 1; }
    end=$(date +%s%N)
    echo "$program $n $(((end - start) / 1000)) $($measure_memory && cat memory || echo 0)" >>results
}

# Interleaved: every round runs each program once at each size, in a rotating order.
: >results
for ((r = 0; r < rounds; r++)); do
    for n in "${sizes[@]}"; do
        for ((i = 0; i < ${#programs[@]}; i++)); do
            run "${programs[(i + r) % ${#programs[@]}]}" "$n"
        done
    done
done

# Every record must be in zovrtf's report, and its grand total must be the generator's.
for n in "${sizes[@]}"; do
    rows=$(grep -c '\\row' "out/zovrtf-$n.rtf" || true)
    [[ $rows -eq $((n + 1)) ]] ||
        { echo "bench/compare.sh: zovrtf wrote $rows rows for $n records" >&2; exit 1; }
    grep -q "Grand total: .*$(cat "data/invoices_$n.expected")}" "out/zovrtf-$n.rtf" ||
        { echo "bench/compare.sh: zovrtf's grand total at $n records is wrong" >&2; exit 1; }
done

# Median wall time (microseconds) and peak memory (kilobytes) of each program and size.
median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A wall peak
for program in "${programs[@]}"; do
    for n in "${sizes[@]}"; do
        wall[$program.$n]=$(awk -v p="$program" -v n="$n" '$1 == p && $2 == n { print $3 }' results | median)
        peak[$program.$n]=$(awk -v p="$program" -v n="$n" '$1 == p && $2 == n { print $4 }' results | median)
    done
done

declare -A names=([zovrtf]=zovrtf [ceiling]=hand-written [jinja2]=Jinja2 [inmemory]="zovrtf memory")
echo "invoice list, $rounds interleaved rounds, medians"
printf '%8s  %-13s  %9s  %14s\n' records program "wall (s)" "peak RSS (MB)"
for n in "${sizes[@]}"; do
    for program in "${programs[@]}"; do
        awk -v n="$n" -v p="${names[$program]}" -v w="${wall[$program.$n]}" -v m="${peak[$program.$n]}" \
            -v mm="$measure_memory" 'BEGIN {
            printf "%8d  %-13s  %9.3f  %14s\n", n, p, w / 1e6, (mm == "true" && m > 0) ? sprintf("%.1f", m / 1024) : "-" }'
    done
done
echo
printf '%8s  %14s  %20s  %27s\n' records zovrtf/Jinja2 zovrtf/hand-written "in memory/hand-written"
for n in "${sizes[@]}"; do
    awk -v n="$n" -v z="${wall[zovrtf.$n]}" -v j="${wall[jinja2.$n]:-}" -v c="${wall[ceiling.$n]}" \
        -v m="${wall[inmemory.$n]}" 'BEGIN {
        printf "%8d  %14s  %20.2f  %27.2f\n", n, j == "" ? "-" : sprintf("%.3f", z / j), z / c, m / c }'
done
