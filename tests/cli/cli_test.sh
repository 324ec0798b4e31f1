#!/usr/bin/env bash
# End-to-end checks of the zovrtf command: rendering, standard streams, check, exit codes.
set -euo pipefail

zovrtf=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/harness.sh"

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

# A field's error names the template, the line and the column of its opening marker.
printf '{\\rtf1 x\n\\par  \\\\TRIM(1, 2)\\\\}' >"$work/badfield.rtf"
run check "$work/badfield.rtf"
expect_status 1 "check of a bad field"
[[ $(cat "$work/err") == "zovrtf: $work/badfield.rtf:2:7: EIllegalFunctionUse: Illegal function use: TRIM(1,2) - number of arguments is more than maximum allowed" ]] ||
    fail "field place: $(cat "$work/err")"

# A run-time error names the field's place too, and its message stays as raised.
printf '{\\rtf1 x\n\\par  \\\\"a"+1\\\\}' >"$work/runfield.rtf"
run render "$work/runfield.rtf" -o "$work/never.rtf"
expect_status 1 "render of a failing field"
[[ $(cat "$work/err") == "zovrtf: $work/runfield.rtf:2:7: Exception: Operator/operand type mismatch. Operation \"+\", expression \"a\"+1" ]] ||
    fail "run-time field place: $(cat "$work/err")"
[[ ! -e $work/never.rtf ]] || fail "output written for a failed run"

# check warns of each field that the report would write as text, and still says ok; --strict
# makes them fail check and render, and a failed render leaves no report.
printf '{\\rtf1 \\\\Compnay\\\\ \\\\Items:Nmae\\\\\n\\par \\\\FOO(1)\\\\ \\\\TRIM(Name\\\\ \\\\Name\\\\}' \
    >"$work/warn.rtf"
printf '%s\n' "$work/warn.rtf:1:8: warning: unknown variable Compnay" \
    "$work/warn.rtf:1:20: warning: unknown dataset field Items:Nmae" \
    "$work/warn.rtf:2:6: warning: unknown function FOO in FOO(1)" \
    "$work/warn.rtf:2:17: warning: unclosed parenthesis in TRIM(Name" >"$work/warnings"
run check "$work/warn.rtf" --csv Items="$work/items.csv" --var Name=x
expect_status 0 "check with warnings"
[[ $(cat "$work/out") == ok ]] || fail "check with warnings: $(cat "$work/out")"
cmp -s "$work/warnings" "$work/err" || fail "warnings: $(cat "$work/err")"
run check "$work/warn.rtf" --csv Items="$work/items.csv" --var Name=x --strict
expect_status 1 "check --strict with warnings"
[[ $(tail -n 1 "$work/err") == "zovrtf: ETemplateWarning: 4 fields would be written as text" ]] ||
    fail "check --strict: $(cat "$work/err")"
run render "$work/warn.rtf" -o "$work/warned.rtf" --csv Items="$work/items.csv" --var Name=x
expect_status 0 "render with warnings"
[[ ! -s $work/err ]] || fail "render without --strict warned: $(cat "$work/err")"
grep -qF '\\Compnay\\ \\Items:Nmae\\' "$work/warned.rtf" || fail "fields not kept as text"
run render "$work/warn.rtf" -o "$work/warned.rtf" --csv Items="$work/items.csv" --var Name=x --strict
expect_status 1 "render --strict with warnings"
[[ ! -e $work/warned.rtf ]] || fail "render --strict left a report"
head -n 4 "$work/err" | cmp -s "$work/warnings" - || fail "render --strict: $(cat "$work/err")"

# --delimiter reads semicolon exports; a quote, a line break or more than one character is a
# usage error.
printf '{\\rtf1 \\\\scan(A)\\\\[\\\\A:Item\\\\=\\\\A:Qty\\\\]\\\\endscan\\\\}' >"$work/semi.rtf"
printf 'Item;Qty:number\n"Tea; green";2\n' >"$work/semi.csv"
run render "$work/semi.rtf" -o - --csv L="$work/semi.csv" --delimiter ';'
expect_status 0 "--delimiter ;"
[[ $(plain "$work/out") == '{\rtf1 [Tea; green=2]}' ]] || fail "--delimiter: $(cat "$work/out")"
for delimiter in '"' ';;' '' $'\n' $'\r'; do
    run check "$work/semi.rtf" --csv L="$work/semi.csv" --delimiter "$delimiter"
    expect_status 2 "--delimiter '$delimiter'"
    grep -q '^zovrtf: --delimiter: expected one character other than a double quote, CR or LF' \
        "$work/err" || fail "--delimiter '$delimiter': $(cat "$work/err")"
done

# An unknown command is named; the command alone prints the help.
run bogus x
expect_status 2 "unknown command"
[[ $(head -n 1 "$work/err") == "zovrtf: unknown command 'bogus' (commands: render, check)" ]] ||
    fail "unknown command: $(cat "$work/err")"
run
expect_status 2 "no arguments"
grep -q '^Usage: zovrtf' "$work/err" || fail "no usage without arguments: $(cat "$work/err")"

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
grep -q 'a failed run leaves no report there' "$work/out" || fail "help does not say what a failed run leaves"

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


# Exit status and the whole first line of stderr for a failing run.
expect_failure() {
    local code=$1 message=$2
    shift 2
    run "$@"
    expect_status "$code" "$*"
    [[ $(head -n 1 "$work/err") == "$message" ]] ||
        fail "$*: stderr '$(cat "$work/err")', expected '$message'"
    [[ ! -s $work/out ]] || fail "$*: output on a failed run: $(cat "$work/out")"
}

# Each data source, good and bad, through the same scan template.
printf '{\\rtf1 \\\\scan(A)\\\\[\\\\A:Item\\\\=\\\\A:Qty\\\\]\\\\endscan\\\\}' >"$work/scan.rtf"
printf '[{"Item":"Tea","Qty":2},{"Item":"Caf\xc3\xa9 {x}","Qty":1.5}]' >"$work/ok.json"
printf '[{"Item":"Tea",' >"$work/cut.json"
printf '{"Item":1}' >"$work/object.json"
printf 'Item,Qty:number\nTea,2\n"Back\\slash, Co",3\n' >"$work/ok.csv"
printf 'Item,Qty:number\nTea,two\n' >"$work/badnumber.csv"
echo 'not a database' >"$work/bad.db"
sqlite3 "$work/ok.db" "CREATE TABLE t (Item TEXT, Qty REAL);
    INSERT INTO t VALUES ('Tea', 2), ('{Brace}', 3);"
sources_ok=(
    "--json|L=$work/ok.json|[Tea=2][Caf\\'E9 \\{x\\}=1.5]"
    "--csv|L=$work/ok.csv|[Tea=2][Back\\\\slash, Co=3]"
    "--sqlite|L=SELECT * FROM t ORDER BY Qty|[Tea=2][\\{Brace\\}=3]"
)
for case in "${sources_ok[@]}"; do
    IFS='|' read -r option value want <<<"$case"
    run render "$work/scan.rtf" -o - --db "$work/ok.db" "$option" "$value"
    expect_status 0 "$option $value"
    [[ $(plain "$work/out") == "{\\rtf1 $want}" ]] || fail "$option: got $(cat "$work/out")"
done
expect_failure 1 "zovrtf: EIOError: $work/cut.json:1:16: syntax error while parsing object key - unexpected end of input; expected string literal" \
    render "$work/scan.rtf" -o - --json L="$work/cut.json"
expect_failure 1 "zovrtf: EIOError: $work/object.json: the top level is not an array of objects" \
    render "$work/scan.rtf" -o - --json L="$work/object.json"
expect_failure 1 "zovrtf: EIOError: $work/none.csv: cannot open the file: No such file or directory" \
    render "$work/scan.rtf" -o - --csv L="$work/none.csv"
expect_failure 1 'zovrtf: EIOError: SQLite: near "SELEC": syntax error' \
    render "$work/scan.rtf" -o - --db "$work/ok.db" --sqlite L=SELEC
expect_failure 1 "zovrtf: EIOError: SQLite: cannot open '$work/none.db': unable to open database file" \
    render "$work/scan.rtf" -o - --db "$work/none.db" --sqlite "L=SELECT 1"
[[ ! -e $work/none.db ]] || fail "a missing database was created"
expect_failure 1 "zovrtf: EIOError: SQLite: cannot open '$work/bad.db': file is not a database" \
    render "$work/scan.rtf" -o - --db "$work/bad.db" --sqlite "L=SELECT 1"
run render "$work/scan.rtf" -o - --csv L="$work/badnumber.csv"
expect_status 1 "CSV with a bad number"
grep -q '^zovrtf: EIOError: .*badnumber.csv' "$work/err" || fail "bad number: $(cat "$work/err")"
expect_failure 2 "zovrtf: --sqlite L needs --db FILE" render "$work/scan.rtf" -o - --sqlite "L=SELECT 1"
expect_failure 2 "zovrtf: --csv: expected NAME=FILE, got '=x.csv'" render "$work/scan.rtf" -o - --csv =x.csv
expect_failure 2 "zovrtf: --json: expected NAME=FILE, got 'L'" render "$work/scan.rtf" -o - --json L

# Datasets take aliases in the order of the options, whatever their kind.
printf '{\\rtf1 \\\\A:Item\\\\/\\\\B:Item\\\\}' >"$work/two.rtf"
run render "$work/two.rtf" -o - --json First="$work/ok.json" --db "$work/ok.db" \
    --sqlite "Second=SELECT * FROM t ORDER BY Qty DESC"
expect_status 0 "two datasets"
[[ $(plain "$work/out") == '{\rtf1 Tea/\{Brace\}}' ]] || fail "aliases: $(cat "$work/out")"

# Component properties and the process-wide settings, each against the same template.
printf '{\\rtf1 \\\\Who\\\\ \\\\FNUM(N, 2)\\\\ \\\\FDTM(D, '"'"'d mmmm yyyy'"'"')\\\\ \\\\FBOOL(B)\\\\ [\\\\Missing\\\\]}' \
    >"$work/props.rtf"
values=(--var "$(printf 'Who=Zo\xc3\xab')" --var N:number=1234.5 --var D:date=2026-03-14
    --var B:boolean=true)
properties=(
    "|{\\rtf1 \\lang0 Zo\\'EB \\lang0 1,234.50 \\lang0 14 March 2026 \\lang0 True [\\\\Missing\\\\]}"
    "--locale de_DE|{\\rtf1 \\lang0 Zo\\'EB \\lang0 1.234,50 \\lang0 14 M\\'E4rz 2026 \\lang0 True [\\\\Missing\\\\]}"
    "--true Yes --false No|{\\rtf1 \\lang0 Zo\\'EB \\lang0 1,234.50 \\lang0 14 March 2026 \\lang0 Yes [\\\\Missing\\\\]}"
    "--var B:boolean=false --false No|{\\rtf1 \\lang0 Zo\\'EB \\lang0 1,234.50 \\lang0 14 March 2026 \\lang0 No [\\\\Missing\\\\]}"
    "--option ClearMissedFields|{\\rtf1 \\lang0 Zo\\'EB \\lang0 1,234.50 \\lang0 14 March 2026 \\lang0 True []}"
    "--option clearmissedfields --no-option ClearMissedFields|{\\rtf1 \\lang0 Zo\\'EB \\lang0 1,234.50 \\lang0 14 March 2026 \\lang0 True [\\\\Missing\\\\]}"
    "--lang 1031|{\\rtf1 \\lang1031 Zo\\'EB \\lang1031 1,234.50 \\lang1031 14 March 2026 \\lang1031 True [\\\\Missing\\\\]}"
)
for case in "${properties[@]}"; do
    IFS='|' read -r extra want <<<"$case"
    # shellcheck disable=SC2086
    run render "$work/props.rtf" -o - --locale en_US "${values[@]}" $extra
    expect_status 0 "properties '$extra'"
    [[ $(cat "$work/out") == "$want" ]] || fail "properties '$extra': got $(cat "$work/out")"
done

# One setting for every value of a report: the component used to be made before --locale
# was applied, so a number variable kept "." while computed values took ",".
printf '{\\rtf1 \\\\N\\\\|\\\\N*1\\\\|\\\\STR(N)\\\\|\\\\VAL("2,5")*2\\\\|\\\\VAL("2.5")*2\\\\}' >"$work/locale.rtf"
for case in "de_DE|{\\rtf1 \\lang0 2,5|\\lang0 2,5|\\lang0 2.5|\\lang0 5|\\lang0 5}" \
    "en_US|{\\rtf1 \\lang0 2.5|\\lang0 2.5|\\lang0 2.5|\\lang0 0|\\lang0 5}"; do
    IFS='|' read -r locale want <<<"$case"
    run render "$work/locale.rtf" -o - --locale "$locale" --var N:number=2.5
    expect_status 0 "locale $locale"
    [[ $(cat "$work/out") == "$want" ]] || fail "locale $locale: got $(cat "$work/out")"
done
expect_failure 2 "zovrtf: --locale: unknown locale 'xx_YY'" check "$work/locale.rtf" --locale xx_YY

# Characters above the code page: '?' by default, Unicode escapes with --unicode, and the
# code page decides which characters still have a byte, written as a hexadecimal escape.
printf '{\\rtf1 \\\\Who\\\\}' >"$work/who.rtf"
cyrillic=$(printf 'Who=\xd0\x98\xd0\xb2')
codepages=(
    "--codepage 1252|{\\rtf1 \\lang0 ??}"
    "--unicode|{\\rtf1 \\lang0 {\\uc1 \\u1048 \\'3F\\u1074 \\'3F}}"
    "--codepage 1251|{\\rtf1 \\lang0 \\'C8\\'E2}"
    "--codepage 1251 --unicode|{\\rtf1 \\lang0 {\\uc1 \\u1048 \\'C8\\u1074 \\'E2}}"
)
for case in "${codepages[@]}"; do
    IFS='|' read -r extra want <<<"$case"
    # shellcheck disable=SC2086
    run render "$work/who.rtf" -o - --var "$cyrillic" $extra
    expect_status 0 "code page '$extra'"
    [[ $(cat "$work/out") == "$want" ]] || fail "code page '$extra': got $(cat "$work/out")"
done
expect_failure 2 "zovrtf: --lang: Value 70000 not in range 0 to 65535" check "$work/who.rtf" --lang 70000

# Standard input template into a file, and the file keeps what standard output gives.
printf '{\\rtf1 Hi \\\\Who\\\\}' | "$zovrtf" render - -o "$work/from-stdin.rtf" --var Who=you ||
    fail "template from standard input"
[[ $(plain "$work/from-stdin.rtf") == '{\rtf1 Hi you}' ]] || fail "stdin: $(cat "$work/from-stdin.rtf")"
# A failed run over an earlier report leaves no report at all, never a part of one: the
# report deletes its output file when it starts.
cp "$work/from-stdin.rtf" "$work/earlier.rtf"
run render "$work/bad.rtf" -o "$work/earlier.rtf"
expect_status 1 "failed run over an existing report"
[[ ! -e $work/earlier.rtf ]] || fail "a failed run left a report: $(cat "$work/earlier.rtf")"
[[ -z $(find "$work" -maxdepth 1 -name '*zvr*') ]] || fail "temporary files left behind"

# The report goes where the output path leads and never replaces what is not a regular file:
# a link's file gets it and keeps its permissions, a pipe's reader gets it, a device stays.
# Used to put a new file in place of the link, the pipe or the device node.
printf '{\\rtf1 Hi \\\\Who\\\\}' >"$work/hi.rtf"
"$zovrtf" render "$work/hi.rtf" -o "$work/hi-want.rtf" --var Who=you || fail "render for the targets"
printf 'old' >"$work/linked.rtf"
chmod 640 "$work/linked.rtf"
ln -s linked.rtf "$work/link.rtf"
run render "$work/hi.rtf" -o "$work/link.rtf" --var Who=you
expect_status 0 "render through a link"
[[ -L $work/link.rtf ]] || fail "the link was replaced"
cmp -s "$work/linked.rtf" "$work/hi-want.rtf" || fail "link's file: $(cat "$work/linked.rtf")"
[[ $(stat -c %a "$work/linked.rtf") == 640 ]] || fail "mode $(stat -c %a "$work/linked.rtf")"
mkfifo "$work/fifo"
cat "$work/fifo" >"$work/from-fifo" &
reader=$!
run render "$work/hi.rtf" -o "$work/fifo" --var Who=you
expect_status 0 "render into a pipe"
wait "$reader"
[[ -p $work/fifo ]] || fail "the pipe was replaced"
cmp -s "$work/from-fifo" "$work/hi-want.rtf" || fail "pipe's reader got '$(cat "$work/from-fifo")'"
if [[ -w /dev/full ]]; then
    expect_failure 1 'zovrtf: EInOutError: Cannot write file "/dev/full". No space left on device' \
        render "$work/hi.rtf" -o /dev/full
    [[ -c /dev/full ]] || fail "/dev/full is no longer a device"
    set +e
    "$zovrtf" render "$work/hi.rtf" -o - >/dev/full 2>"$work/err"
    status=$?
    set -e
    expect_status 1 "standard output on a full device"
    [[ $(cat "$work/err") == 'zovrtf: EInOutError: Cannot write file "/dev/stdout". No space left on device' ]] ||
        fail "full standard output: $(cat "$work/err")"
fi

# Nothing temporary outlives the command: not when it is killed while it waits for a pipe's
# reader, not when a signal ends it, not when its reader stops early. Used to leave the
# report so far in $TMPDIR/zvrXXXXXX.
mkdir "$work/tmp"
seq 1 60000 | sed '1i Item' >"$work/lots.csv"
printf '{\\rtf1 \\\\scan(A)\\\\\\\\A:Item\\\\ \\\\endscan\\\\}' >"$work/lots.rtf"
# Job control, so that a background job keeps SIGINT; the command leaves an ignored one alone.
set -m
for signal in KILL TERM INT HUP; do
    TMPDIR=$work/tmp "$zovrtf" render "$work/hi.rtf" -o "$work/fifo" --var Who=you 2>"$work/err" &
    pid=$!
    # Wait until the report waits for the pipe's reader, its temporary file open.
    for _ in $(seq 100); do
        [[ $(cat "/proc/$pid/wchan" 2>/dev/null) == @(wait_for_partner|*fifo*) ]] && break
        sleep 0.05
    done
    kill -s "$signal" "$pid"
    set +e
    wait "$pid" 2>/dev/null # not the shell's note of the signal
    status=$?
    set -e
    [[ $status -ne 0 ]] || fail "SIG$signal: exit status 0"
    [[ -z $(ls -A "$work/tmp") ]] || fail "SIG$signal left $(ls -A "$work/tmp")"
    [[ -z $(find "$work" -maxdepth 1 -name '*zvr*') ]] || fail "SIG$signal left a file beside"
done
set +m
set +e
TMPDIR=$work/tmp "$zovrtf" render "$work/lots.rtf" -o - --csv L="$work/lots.csv" | head -c 10 >/dev/null
status=${PIPESTATUS[0]}
set -e
[[ $status -ne 0 ]] || fail "a reader that stops early: exit status 0"
[[ -z $(ls -A "$work/tmp") ]] || fail "a reader that stops early left $(ls -A "$work/tmp")"

# --open hands the finished report to the desktop opener, here a stand-in on PATH.
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened"\nexit "${FAKE_OPEN_STATUS:-0}"\n' "$work" \
    >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH" run render "$work/who.rtf" -o "$work/opened.rtf" --var Who=x --open
expect_status 0 "--open"
[[ $(cat "$work/opened") == "$work/opened.rtf" ]] || fail "opener got '$(cat "$work/opened")'"
[[ -s $work/opened.rtf ]] || fail "--open: no report"
rm "$work/opened"
FAKE_OPEN_STATUS=3 PATH="$work/bin:$PATH" run render "$work/who.rtf" -o "$work/opened.rtf" --open
expect_status 1 "--open with a failing opener"
[[ $(cat "$work/err") == 'zovrtf: EIOError: Failed to open report results. Error message: There is no application associated with the given filename extension.' ]] ||
    fail "failing opener: $(cat "$work/err")"
rm "$work/opened"
run render "$work/bad.rtf" -o "$work/never-opened.rtf" --open
expect_status 1 "--open of a failed run"
[[ ! -e $work/opened ]] || fail "a failed report was opened"
expect_failure 2 "zovrtf: --open needs an output file, not '-'" render "$work/who.rtf" -o - --open
expect_failure 2 "zovrtf: The following argument was not expected: --open" check "$work/who.rtf" --open

# On a terminal a long run shows records done per scan on stderr, out of the dataset's count,
# and ends with the final count; in a pipe or with --quiet it stays quiet.
seq 1 2500 | sed '1i Item' >"$work/many.csv"
printf '{\\rtf1 \\\\scan(A)\\\\\\\\A:Item\\\\\\\\endscan\\\\}' >"$work/many.rtf"
run render "$work/many.rtf" -o "$work/many-out.rtf" --csv L="$work/many.csv"
expect_status 0 "long run in a pipe"
[[ ! -s $work/err ]] || fail "progress in a pipe: $(cat "$work/err")"
if command -v script >/dev/null; then
    script -qec "'$zovrtf' render '$work/many.rtf' -o '$work/many-out.rtf' --csv L='$work/many.csv'" \
        /dev/null >"$work/tty" </dev/null || fail "long run on a terminal"
    tr '\r' '\n' <"$work/tty" | grep -q '^zovrtf: scan 1: 2500 of 2500 records' ||
        fail "no progress on a terminal: $(cat -v "$work/tty")"
    script -qec "'$zovrtf' render '$work/many.rtf' -o '$work/many-out.rtf' --csv L='$work/many.csv' --quiet" \
        /dev/null >"$work/tty" </dev/null || fail "quiet run on a terminal"
    [[ ! -s $work/tty ]] || fail "progress with --quiet: $(cat -v "$work/tty")"
    # A CSV whose columns are all typed is read as the report goes: its count is not known
    # up front, and the progress shows the rate instead.
    sed '1s/.*/Item:number/' "$work/many.csv" >"$work/typed.csv"
    script -qec "'$zovrtf' render '$work/many.rtf' -o '$work/many-out.rtf' --csv L='$work/typed.csv'" \
        /dev/null >"$work/tty" </dev/null || fail "long typed run on a terminal"
    tr '\r' '\n' <"$work/tty" | grep -Eq '^zovrtf: scan 1: 2500 records, [0-9]+ records/s' ||
        fail "no rate on a terminal: $(cat -v "$work/tty")"
fi

# A bad value late in a CSV read as the report goes fails the run with its place and leaves
# no report and no temporary file.
mkdir "$work/late"
{ echo 'Item:number'; seq 1 3000; echo 'x3001'; } >"$work/late.csv"
run render "$work/many.rtf" -o "$work/late/out.rtf" --csv L="$work/late.csv"
expect_status 1 "bad value late in a CSV"
[[ $(cat "$work/err") == "zovrtf: $work/many.rtf:1:29: EIOError: $work/late.csv:3002: column 'Item': 'x3001' is not a valid floating point value" ]] ||
    fail "late CSV fault: $(cat "$work/err")"
[[ -z $(ls -A "$work/late") ]] || fail "a failed run left files: $(ls -A "$work/late")"

# A scan whose fields stand in the first and the last cell of a table row repeats the row,
# from a LibreOffice and from a Word template; one that ends outside the table is an error.
rows=$(cd "$(dirname "$0")/../fixtures/rows" && pwd)
printf 'Name,Fee:number,Status\nAnn,120,paid\nBob Smith,80,open\nCid,200,paid\n' >"$work/fees.csv"
# Word writes each row's definition twice.
for entry in lo_fee_rows:1 word_fee_rows:2; do
    template=${entry%:*}
    run render "$rows/$template.rtf" -o "$work/$template.rtf" --csv Fees="$work/fees.csv"
    expect_status 0 "render of $template"
    # Header, three records and the total: five rows, each with its row definition.
    [[ $(grep -o '\\row\b' "$work/$template.rtf" | wc -l) -eq 5 &&
        $(grep -o '\\trowd\b' "$work/$template.rtf" | wc -l) -eq $((5 * ${entry#*:})) ]] ||
        fail "$template rows: $(cat "$work/$template.rtf")"
    plain "$work/$template.rtf" | grep -q 'Cid' || fail "$template: last record lost"
done
sed 's/\\\\endscan\\\\}\\cell/}\\cell/; s/^Paid in full.}/\\\\endscan\\\\}/' \
    "$rows/lo_fee_rows.rtf" >"$work/outside.rtf"
run check "$work/outside.rtf" --csv Fees="$work/fees.csv"
expect_status 1 "check of a scan that leaves its row"
grep -q 'EIllegalScanUse: Error: scan opened in a table row ends outside a table row, so it cannot give whole rows: endscan' "$work/err" ||
    fail "scan leaving its row: $(cat "$work/err")"

# One report per record: B stands on each record of its CSV, Lines keeps the rows joined to
# it, and the names come from a pattern whose values cannot leave the folder.
printf 'Id,Number\n1,INV-1\n2,INV/2\n3,..\n' >"$work/heads.csv"
printf 'invoice_id,Item\n1,Desk\n2,Cup\n1,Chair\n' >"$work/lines.csv"
printf '{\\rtf1 \\\\B:Number\\\\:\\\\scan(A)\\\\[\\\\A:Item\\\\]\\\\endscan\\\\}' >"$work/inv.rtf"
each=(--csv Lines="$work/lines.csv" --csv Heads="$work/heads.csv" --each B)
mkdir "$work/batch"
run render "$work/inv.rtf" -o "$work/batch/inv-{B:Number}.rtf" "${each[@]}" \
    --join Lines.invoice_id=B:Id --jobs 2
expect_status 0 "render --each"
[[ $(ls "$work/batch" | tr '\n' ' ') == 'inv-INV-1.rtf inv-INV_2.rtf inv-__.rtf ' ]] ||
    fail "--each names: $(ls -A "$work/batch")"
[[ $(plain "$work/batch/inv-INV-1.rtf") == '{\rtf1 INV-1:[Desk][Chair]}' &&
    $(plain "$work/batch/inv-INV_2.rtf") == '{\rtf1 INV/2:[Cup]}' &&
    $(plain "$work/batch/inv-__.rtf") == '{\rtf1 ..:[ ]}' ]] ||
    fail "--each reports: $(cat "$work/batch"/*)"

# The output folder is made when missing.
run render "$work/inv.rtf" -o "$work/made/here/{#}.rtf" "${each[@]}" --jobs 1
expect_status 0 "render --each into a new folder"
[[ $(ls "$work/made/here" | tr '\n' ' ') == '1.rtf 2.rtf 3.rtf ' ]] ||
    fail "--each into a new folder: $(ls -AR "$work/made")"

# A query follows the record through a bound parameter; a value that would change the SQL
# text finds nothing.
sqlite3 "$work/inv.db" "CREATE TABLE lines(number TEXT, item TEXT);
    INSERT INTO lines VALUES ('INV-1', 'Desk'), ('INV/2', 'Cup'), ('INV-1', 'Chair');"
printf 'Id,Number\n1,INV-1\n2,INV/2\n3,'"x' OR 'a'='a"'\n' >"$work/tricky.csv"
mkdir "$work/bound"
run render "$work/inv.rtf" -o "$work/bound/{#}.rtf" --db "$work/inv.db" \
    --sqlite Lines="SELECT item AS Item FROM lines WHERE number = :Heads_Number ORDER BY rowid" \
    --csv Heads="$work/tricky.csv" --each Heads
expect_status 0 "render --each with a query"
[[ $(plain "$work/bound/1.rtf") == '{\rtf1 INV-1:[Desk][Chair]}' &&
    $(plain "$work/bound/3.rtf") == "{\\rtf1 x' OR 'a'='a:[ ]}" ]] ||
    fail "--each with a query: $(cat "$work/bound"/*)"

# A parameter with no record to take its value from is a usage error, not an empty dataset.
for args in "" "--each Lines"; do
    # shellcheck disable=SC2086
    run render "$work/inv.rtf" -o "$work/unbound-{#}.rtf" --db "$work/inv.db" \
        --sqlite Lines="SELECT item AS Item FROM lines WHERE number = :Lines_number" $args
    expect_status 2 "unbound parameter ($args)"
    grep -q "^zovrtf: --sqlite Lines: parameter :Lines_number has no value in " "$work/err" ||
        fail "unbound parameter ($args): $(cat "$work/err")"
done

# Faults of the batch are usage errors found before any report is written.
mkdir "$work/none"
while IFS='|' read -r pattern extra message; do
    # shellcheck disable=SC2086
    run render "$work/inv.rtf" -o "$work/none/$pattern" "${each[@]}" $extra
    expect_status 2 "--each $pattern $extra"
    message=${message//@/$work/none/}
    [[ $(head -n 1 "$work/err") == "zovrtf: ${message//%/$work/none}" ]] ||
        fail "--each $pattern $extra: $(cat "$work/err")"
done <<'EOF_CASES'
{#}/../../x.rtf||name pattern '@{#}/../../x.rtf': it leaves its folder '%'
{C:Number}.rtf||name pattern '@{C:Number}.rtf': 'C' is not the alias of the records (Heads)
{B:Nmber}.rtf||name pattern '@{B:Nmber}.rtf': Heads has no field 'Nmber'
{#}.rtf|--join Lines.inv=B:Id|join of Lines: Lines has no field 'inv'
{#}.rtf|--part 3/2|--part: expected K/N with 1 <= K <= N, got '3/2'
same.rtf||records 1 and 2 both give the name @same.rtf
EOF_CASES
[[ -z $(ls -A "$work/none") ]] || fail "a batch usage error left files: $(ls -A "$work/none")"

# A report that fails is named with its record; the others are written and the run ends
# with a summary and status 1.
mkdir -p "$work/partly/2.rtf"
run render "$work/inv.rtf" -o "$work/partly/{#}.rtf" "${each[@]}" --jobs 1
expect_status 1 "--each with a failing report"
grep -q "^zovrtf: record 2 ($work/partly/2.rtf): " "$work/err" || fail "failed report: $(cat "$work/err")"
[[ $(tail -n 1 "$work/err") == 'zovrtf: 1 of 3 reports failed' ]] || fail "summary: $(cat "$work/err")"
[[ -f $work/partly/1.rtf && -f $work/partly/3.rtf ]] || fail "the other reports: $(ls "$work/partly")"

# The template is compiled once before the reports: with --strict its warnings show once and
# no report is written.
printf '{\\rtf1 \\\\Nope\\\\ \\\\B:Number\\\\}' >"$work/warns.rtf"
mkdir "$work/strict"
run render "$work/warns.rtf" -o "$work/strict/{#}.rtf" "${each[@]}" --strict
expect_status 1 "--each --strict with a warning"
[[ $(cat "$work/err") == "$work/warns.rtf:1:8: warning: unknown variable Nope
zovrtf: ETemplateWarning: 1 field would be written as text" ]] || fail "--each --strict: $(cat "$work/err")"
[[ -z $(ls -A "$work/strict") ]] || fail "--each --strict left files: $(ls -A "$work/strict")"

# --part K/N: the shares of a batch together write every report exactly once.
printf 'Id,Number\n' >"$work/many-heads.csv"
for i in $(seq 1 23); do printf '%d,N%02d\n' "$i" "$i" >>"$work/many-heads.csv"; done
for k in 1 2 3; do
    mkdir "$work/share$k"
    run render "$work/inv.rtf" -o "$work/share$k/{B:Number}.rtf" --csv Lines="$work/lines.csv" \
        --csv Heads="$work/many-heads.csv" --each B --part "$k/3"
    expect_status 0 "--part $k/3"
done
find "$work"/share[123] -type f -printf '%f\n' | sort >"$work/shares"
seq -f 'N%02g.rtf' 1 23 | cmp -s "$work/shares" - || fail "--part shares: $(cat "$work/shares")"
[[ $(ls "$work/share2" | head -n 2 | tr '\n' ' ') == 'N02.rtf N05.rtf ' ]] ||
    fail "--part 2/3 share: $(ls "$work/share2")"

# PDF output without LibreOffice says what to install.
run_path=$(command -v "$zovrtf" || echo "$zovrtf")
set +e
env PATH=/nonexistent "$run_path" render "$work/report.rtf" -o "$work/x.pdf" --var Name=x >"$work/out" 2>"$work/err"
status=$?
set -e
expect_status 1 "PDF without LibreOffice"
[[ $(cat "$work/err") == "zovrtf: EIOError: PDF output needs LibreOffice: 'soffice' was not found on PATH (install LibreOffice Writer, e.g. apt-get install libreoffice-writer)" ]] ||
    fail "PDF without LibreOffice: $(cat "$work/err")"

echo "all zovrtf checks passed"
