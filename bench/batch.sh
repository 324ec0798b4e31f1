#!/usr/bin/env bash
# Batch benchmark: the example invoice database grown to N orders of 1 to 20 lines, one
# invoice per order. Prints the CPU time per invoice and the wall time with --jobs 1 and
# --jobs 2 as RTF, then, for the first P orders, the time per document as PDF and the share
# of it that LibreOffice takes.
# Usage: bench/batch.sh [N [P]]        (default: 10000 200; P = 0 leaves out the PDF)
# Builds build/default unless ZOVRTF and INVOICE_DB name the command and the example database.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-10000}
p=${2:-200}

if [[ -z ${ZOVRTF:-} || -z ${INVOICE_DB:-} ]]; then
    "$root/scripts/install-deps.sh"
    cmake -S "$root" -B "$root/build/default" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build/default" --target zovrtf_cli zovrtf_example_db >/dev/null
    ZOVRTF=$root/build/default/cli/zovrtf
    INVOICE_DB=$root/build/default/examples/invoice.db
fi
[[ -x /usr/bin/time ]] || { echo "bench/batch.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$INVOICE_DB" "$work/invoice.db"
# Orders 3 to N for the two customers, each with 1 to 20 lines, the same every time.
sqlite3 "$work/invoice.db" <<SQL
WITH RECURSIVE k(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM k WHERE i < $n)
INSERT INTO invoices SELECT i, printf('INV-2026-%05d', i), 1 + i % 2,
    date('2026-01-01', '+' || (i % 365) || ' days') FROM k;
WITH RECURSIVE k(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM k WHERE i < $n),
     l(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM l WHERE j < 20)
INSERT INTO invoice_lines SELECT i, j, 'Item ' || ((i * 7 + j) % 50), 1 + (i + j) % 9,
    round(5 + ((i * 13 + j * 7) % 500) * 1.1, 2), (j % 3) * 5
    FROM k, l WHERE j <= 1 + (i * 7919) % 20;
SQL

# The command that renders the first LIMIT orders into OUT, in the array cmd.
command_for() {
    local limit=$1 out=$2
    cmd=("$ZOVRTF" render "$root/examples/invoice.rtf" -o "$out" --db "$work/invoice.db"
        --sqlite Lines="SELECT * FROM lines WHERE invoice_id = :B_Id ORDER BY position"
        --sqlite Invoice="SELECT * FROM invoice_heads WHERE id <= $limit ORDER BY id"
        --each B --var Company="Nordlicht Büromöbel"
        --var CompanyAddress="Am Hafen 3, 20457 Hamburg" --var Due:date=2026-04-13
        --locale en_US --quiet)
}

# Prints "wall cpu" in seconds of a timed command; the command's own output goes to err.
timed() {
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" 2>"$work/err" ||
        { cat "$work/err" "$work/time" >&2; exit 1; }
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}

echo "RTF, $n invoices"
printf '%6s  %9s  %9s  %17s\n' jobs "wall (s)" "CPU (s)" "CPU per invoice"
declare -A wall
for jobs in 1 2; do
    rm -rf "$work/rtf" && mkdir "$work/rtf"
    command_for "$n" "$work/rtf/{B:Number}.rtf"
    read -r w cpu < <(timed "${cmd[@]}" --jobs "$jobs")
    wall[$jobs]=$w
    [[ $(ls "$work/rtf" | wc -l) -eq $n ]] || { echo "bench/batch.sh: not $n reports" >&2; exit 1; }
    awk -v j="$jobs" -v w="$w" -v c="$cpu" -v n="$n" \
        'BEGIN { printf "%6d  %9.2f  %9.2f  %14.3f ms\n", j, w, c, c * 1000 / n }'
done
awk -v a="${wall[1]}" -v b="${wall[2]}" 'BEGIN { printf "speed-up of --jobs 2: %.2fx\n", a / b }'

[[ $p -gt 0 ]] || exit 0
echo "PDF, $p invoices"
printf '%6s  %9s  %19s  %18s\n' jobs "wall (s)" "wall per document" "LibreOffice share"
rm -rf "$work/rtf" && mkdir "$work/rtf"
command_for "$p" "$work/rtf/{B:Number}.rtf"
read -r rtfWall _ < <(timed "${cmd[@]}" --jobs 1)
for jobs in 1 2; do
    rm -rf "$work/pdf" && mkdir "$work/pdf"
    command_for "$p" "$work/pdf/{B:Number}.pdf"
    read -r w _ < <(timed "${cmd[@]}" --jobs "$jobs")
    [[ $(ls "$work/pdf" | wc -l) -eq $p ]] || { echo "bench/batch.sh: not $p PDFs" >&2; exit 1; }
    # What the RTF alone takes on one worker, the rest is LibreOffice's.
    awk -v j="$jobs" -v w="$w" -v p="$p" -v r="$rtfWall" \
        'BEGIN { printf "%6d  %9.2f  %16.1f ms  %17.0f%%\n", j, w, w * 1000 / p, 100 * (w - r / j) / w }'
done
