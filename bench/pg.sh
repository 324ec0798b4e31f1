#!/usr/bin/env bash
# The invoice-list workload (bench/invoice_list.rtf) rendered from a PostgreSQL server and from
# SQLite, the same rows in each: per source the median wall time and the peak resident memory
# of the zovrtf command, and whether the two reports are the same bytes. The server is a
# private cluster in a temporary folder (tests/support/pg_cluster.sh), stopped at the end.
# Usage: bench/pg.sh PEERS [N]   (PEERS: the folder of gen_data.py; N: records, 100000)
# Environment: ROUNDS (3); ZOVRTF names the program, else build/default is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
peers=${1:?usage: bench/pg.sh PEERS [N] (PEERS: the folder of gen_data.py)}
n=${2:-100000}
rounds=${ROUNDS:-3}
[[ -f $peers/gen_data.py ]] || { echo "bench/pg.sh: no gen_data.py in $peers" >&2; exit 2; }
peers=$(cd "$peers" && pwd)
[[ -x /usr/bin/time ]] || { echo "bench/pg.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
cluster=$root/tests/support/pg_cluster.sh
bash "$cluster" available || { echo "bench/pg.sh: no PostgreSQL server programs" >&2; exit 1; }

if [[ -z ${ZOVRTF:-} ]]; then
    cmake -S "$root" -B "$root/build/default" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build/default" --target zovrtf_cli >/dev/null
    ZOVRTF=$root/build/default/cli/zovrtf
fi
[[ $ZOVRTF == */* ]] && ZOVRTF=$(realpath "$ZOVRTF")

work=$(mktemp -d)
pg=$(mktemp -d "${TMPDIR:-/tmp}/zovrtf-pg.XXXXXX")
trap 'bash "$cluster" stop "$pg"; rm -rf "$work"' EXIT
cd "$work"
mkdir data out
python3 "$peers/gen_data.py" "$n" >/dev/null
csv=data/invoices_$n.csv

# The same table in both, typed as the workload reads it.
columns='id integer PRIMARY KEY, customer text, qty integer, price float8, date date'
sqlite3 invoices.db "CREATE TABLE invoices($columns)" ".import --csv --skip 1 $csv invoices"
bash "$cluster" start "$pg"
psql=$(bash "$cluster" bindir)/psql
"$psql" -X -q -h "$pg" -U zovrtf -d postgres -v ON_ERROR_STOP=1 \
    -c "CREATE TABLE invoices($columns)" -c "\\copy invoices FROM '$csv' (FORMAT csv, HEADER)" \
    -c "ANALYZE invoices"

query='SELECT * FROM invoices ORDER BY id'
common=("$root/bench/invoice_list.rtf" --var Title="Invoice list" --var Date:date=2024-12-31
    --locale en_US --unicode --quiet)
run() { # SOURCE ROUND
    local data
    if [[ $1 == sqlite ]]; then
        data=(--db invoices.db --sqlite Invoices="$query")
    else
        data=(--pg-dsn "host=$pg user=zovrtf dbname=postgres" --pg Invoices="$query")
    fi
    /usr/bin/time -f '%e %M' -o "time-$1-$2" "$ZOVRTF" render -o "out/$1.rtf" "${common[@]}" \
        "${data[@]}"
}
# Interleaved, so that the load of the machine falls on both alike.
for ((r = 0; r < rounds; r++)); do
    run sqlite "$r"
    run pg "$r"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%8s  %-10s  %9s  %13s\n' records source "wall (s)" "peak RSS (MB)"
for source in sqlite pg; do
    wall=$(cat time-$source-* | awk '{ print $1 }' | median)
    rss=$(cat time-$source-* | awk '{ print $2 }' | sort -n | tail -n 1)
    printf '%8s  %-10s  %9s  %13.1f\n' "$n" "$([[ $source == pg ]] && echo PostgreSQL || echo SQLite)" \
        "$wall" "$(awk -v kb="$rss" 'BEGIN { print kb / 1024 }')"
done
cmp -s out/sqlite.rtf out/pg.rtf && echo "the two reports are the same bytes" ||
    echo "the two reports differ"
