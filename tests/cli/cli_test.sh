#!/usr/bin/env bash
# End-to-end checks of the zovrtf command: rendering, standard streams, check, exit codes.
set -euo pipefail

zovrtf=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs the command, keeping stdout, stderr and the exit status.
run() {
    set +e
    "$zovrtf" "$@" >"$work/out" 2>"$work/err"
    status=$?
    set -e
}

expect_status() {
    [[ $status -eq $1 ]] || fail "$2: exit $status, expected $1; stderr: $(cat "$work/err")"
}

# Render into a file: a string variable, a typed one and a CSV dataset scanned as alias A.
printf '{\\rtf1 Hello \\\\Name\\\\, total \\\\Total\\\\ \\\\scan(A)\\\\[\\\\A:Item\\\\=\\\\A:Qty\\\\]\\\\endscan\\\\}' \
    >"$work/report.rtf"
printf 'Item,Qty:number\nApple,3\nPear,5\n' >"$work/items.csv"
run render "$work/report.rtf" -o "$work/result.rtf" --var Name=World --var Total:number=8 \
    --csv Items="$work/items.csv"
expect_status 0 "render to a file"
# Values come with their language control word; the texts are compared without it.
plain() { sed 's/\\lang[0-9]* //g' "$1"; }
plain "$work/result.rtf" >"$work/result.txt"
grep -q 'Hello World' "$work/result.txt" || fail "variable not rendered: $(cat "$work/result.rtf")"
grep -q 'total 8' "$work/result.txt" || fail "number variable not rendered: $(cat "$work/result.rtf")"
grep -q '\[Apple=3\]\[Pear=5\]' "$work/result.txt" ||
    fail "dataset not rendered: $(cat "$work/result.rtf")"

# Standard input to standard output.
printf '{\\rtf1 Hi \\\\Who\\\\}' | "$zovrtf" render - -o - --var Who=there >"$work/piped.rtf" ||
    fail "render through pipes"
plain "$work/piped.rtf" | grep -q 'Hi there'  || fail "piped output: $(cat "$work/piped.rtf")"

# check on a good template prints ok; on a bad one the exception class and message.
run check "$work/report.rtf" --var Name=x --var Total=1 --csv Items="$work/items.csv"
expect_status 0 "check of a good template"
[[ $(cat "$work/out") == ok ]] || fail "check output: $(cat "$work/out")"

printf '{\\rtf1 \\\\scan(A)\\\\ x}' >"$work/bad.rtf"
run check "$work/bad.rtf" --csv Items="$work/items.csv"
expect_status 1 "check of a bad template"
head -n 1 "$work/err" >"$work/first"
[[ $(cat "$work/first") == 'zovrtf: EIllegalScanUse: Nesting error - endscan expected, but end of document found' ]] ||
    fail "check error: $(cat "$work/err")"

# Usage errors: no subcommand, missing output, malformed --var, unknown option name.
for args in "" "render $work/report.rtf" "check $work/report.rtf --var NoValue" \
    "check $work/report.rtf --option NoSuchOption" "check $work/report.rtf --var D:date=2026-02-30"; do
    # shellcheck disable=SC2086
    run $args
    expect_status 2 "usage error for '$args'"
    [[ -s $work/err ]] || fail "no message for '$args'"
done

run --version
expect_status 0 "--version"
[[ $(cat "$work/out") == 'zovrtf 3.1.0' ]] || fail "version: $(cat "$work/out")"

run --help
expect_status 0 "--help"
grep -q 'zovrtf render' "$work/out" || fail "help has no example"

# A faulty CSV file fails the run with the source's message.
printf 'A,B\n"open,2\n' >"$work/broken.csv"
run render "$work/report.rtf" -o "$work/never.rtf" --csv Items="$work/broken.csv"
expect_status 1 "broken CSV"
grep -q '^zovrtf: EIOError: .*broken.csv' "$work/err" || fail "CSV error: $(cat "$work/err")"
[[ ! -e $work/never.rtf ]] || fail "output written for a failed run"

# A missing dataset file too.
run render "$work/report.rtf" -o "$work/never.rtf" --json Items="$work/missing.json"
expect_status 1 "missing JSON"
grep -q '^zovrtf: EIOError: ' "$work/err" || fail "JSON error: $(cat "$work/err")"

echo "all zovrtf checks passed"
