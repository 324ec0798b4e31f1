#!/usr/bin/env bash
# The zovrtf command on a private PostgreSQL server: the invoice example rendered from it keeps
# the bytes of the SQLite renders, and each fault ends with the server's message, the dataset's
# name and no password. Usage: pg_test.sh ZOVRTF INVOICE_DB
set -euo pipefail

zovrtf=$1 sqlite_db=$2
here=$(cd "$(dirname "$0")" && pwd)
cluster=$here/../support/pg_cluster.sh
if ! bash "$cluster" available; then
    echo "SKIP: no PostgreSQL server programs (initdb); scripts/install-deps.sh installs them"
    exit 77
fi
work=$(mktemp -d)
pg=$(mktemp -d "${TMPDIR:-/tmp}/zovrtf-pg.XXXXXX")
# The server goes with the test, whichever way the test ends.
trap 'bash "$cluster" stop "$pg"; rm -rf "$work"' EXIT
bash "$cluster" start "$pg"

source "$here/harness.sh"

expect() { # STATUS STDERR WHAT
    [[ $status -eq $1 && $(cat "$work/err") == "$2" ]] ||
        fail "$3: exit $status, stderr: $(cat "$work/err"); expected exit $1, stderr: $2"
}

psql=$(bash "$cluster" bindir)/psql
psql_run() {
    "$psql" -X -q -h "$pg" -U zovrtf -d postgres -v ON_ERROR_STOP=1 "$@"
}

# The invoice example's rows, copied from its SQLite database into the same tables.
psql_run -f "$here/pg_invoice.sql"
for table in customers invoices invoice_lines; do
    sqlite3 -csv "$sqlite_db" "SELECT * FROM $table" |
        psql_run -c "\\copy $table FROM STDIN (FORMAT csv)"
done

dsn="host=$pg user=zovrtf dbname=postgres"
template=$here/../../examples/invoice.rtf
vars=(--var Company="Nordlicht Büromöbel" --var CompanyAddress="Am Hafen 3, 20457 Hamburg"
    --var Due:date=2026-04-13 --locale en_US)

# The invoice, and a batch of them, byte for byte as from SQLite; the batch on two
# connections.
lines='SELECT * FROM lines WHERE invoice_id = 1 ORDER BY position'
head='SELECT * FROM invoice_heads WHERE id = 1'
run render "$template" -o "$work/sqlite.rtf" --db "$sqlite_db" --sqlite Lines="$lines" \
    --sqlite Invoice="$head" "${vars[@]}"
expect 0 "" "invoice from SQLite"
run render "$template" -o "$work/pg.rtf" --pg-dsn "$dsn" --pg Lines="$lines" \
    --pg Invoice="$head" "${vars[@]}"
expect 0 "" "invoice from PostgreSQL"
cmp "$work/sqlite.rtf" "$work/pg.rtf" || fail "the invoices from SQLite and PostgreSQL differ"

lines='SELECT * FROM lines WHERE invoice_id = :B_Id ORDER BY position'
heads='SELECT * FROM invoice_heads ORDER BY id'
run render "$template" -o "$work/sqlite/{B:Number}.rtf" --db "$sqlite_db" --sqlite Lines="$lines" \
    --sqlite Invoice="$heads" --each B "${vars[@]}"
expect 0 "" "batch from SQLite"
run render "$template" -o "$work/pg/{B:Number}.rtf" --pg-dsn "$dsn" --pg Lines="$lines" \
    --pg Invoice="$heads" --each B --jobs 2 "${vars[@]}"
expect 0 "" "batch from PostgreSQL"
[[ $(ls "$work/pg") == $'INV-2026-0042.rtf\nINV-2026-0043.rtf' ]] || fail "batch: $(ls "$work/pg")"
diff -r "$work/sqlite" "$work/pg" >/dev/null || fail "the batches from SQLite and PostgreSQL differ"

# A bytea picture (a red pixel) renders as the same picture as an SQLite blob.
png=89504E470D0A1A0A0000000D4948445200000001000000010802000000907753DE0000000C49444154789C63F8CFC0000003010100C9FE92EF0000000049454E44AE426082
printf '{\\rtf1 \\\\scan(A)\\\\\\\\A:Photo\\\\\\\\endscan\\\\}' >"$work/photo.rtf"
run render "$work/photo.rtf" -o "$work/photo-sqlite.rtf" --db "$sqlite_db" \
    --sqlite P="SELECT X'$png' AS \"Photo:graphic\""
expect 0 "" "picture from SQLite"
run render "$work/photo.rtf" -o "$work/photo-pg.rtf" --pg-dsn "$dsn" \
    --pg P="SELECT '\\x$png'::bytea AS \"Photo:graphic\""
expect 0 "" "picture from PostgreSQL"
grep -q '\\pict' "$work/photo-pg.rtf" || fail "no picture: $(cat "$work/photo-pg.rtf")"
cmp "$work/photo-sqlite.rtf" "$work/photo-pg.rtf" || fail "the pictures differ"

# Parameters are bound, never pasted into the query: a record's value and a variable that
# would widen a pasted query find nothing, typed variables compare as their types, and libpq's
# environment gives the connection when --pg-dsn is not there.
printf '{\\rtf1 \\\\scan(A)\\\\[\\\\A:Item\\\\]\\\\endscan\\\\}' >"$work/items.rtf"
printf 'Item\nOak desk\n%s\n' "x' OR 'a'='a" >"$work/wanted.csv"
run render "$work/items.rtf" -o "$work/found/{#}.rtf" --each B --pg-dsn "$dsn" \
    --pg Lines='SELECT "Item" FROM lines WHERE "Item" = :B_Item' --csv Wanted="$work/wanted.csv"
expect 0 "" "batch with a parameter"
# Values come with their language control word; an empty scan leaves its text with a blank.
plain() { sed 's/\\lang[0-9]* //g' "$1"; }
[[ $(plain "$work/found/1.rtf") == '{\rtf1 [Oak desk]}' && $(plain "$work/found/2.rtf") == '{\rtf1 [ ]}' ]] ||
    fail "record parameters: $(cat "$work/found/1.rtf" "$work/found/2.rtf")"
printf '{\\rtf1 \\\\scan(A)\\\\[\\\\A:Number\\\\]\\\\endscan\\\\}' >"$work/numbers.rtf"
for case in "x' OR 'a'='a|Since:date=2026-03-15|[INV-2026-0043]" \
    "INV-2026-0042|Since:date=2027-01-01|[INV-2026-0042]"; do
    IFS='|' read -r number since expected <<<"$case"
    PGHOST=$pg PGUSER=zovrtf PGDATABASE=postgres run render "$work/numbers.rtf" -o - \
        --pg Heads='SELECT "Number" FROM invoice_heads
                    WHERE "Number" = :Number OR "Issued" >= :Since ORDER BY id' \
        --var Number="$number" --var "$since"
    expect 0 "" "variables as parameters: $case"
    [[ $(plain "$work/out") == "{\\rtf1 $expected}" ]] || fail "variables $case: $(cat "$work/out")"
done

# A parameter with nothing to bind is a usage error, as for SQLite.
run render "$work/numbers.rtf" -o - --pg-dsn "$dsn" \
    --pg Heads='SELECT "Number" FROM invoice_heads WHERE id = :Id'
expect 2 "zovrtf: --pg Heads: parameter :Id has no value in a render without --each (parameters take the fields of the --each record and the variables)
Run with --help for more information." "unbound parameter"
run render "$work/items.rtf" -o "$work/none/{#}.rtf" --each B --pg-dsn "$dsn" \
    --pg Lines='SELECT "Item" FROM lines WHERE "Item" = :Item' --csv Wanted="$work/wanted.csv"
expect 2 "zovrtf: query of Lines: parameter ':Item' is not :Wanted_Field (a field of the records) nor a variable
Run with --help for more information." "batch parameter of nothing"

# A report cannot change data: a statement that writes, and a function that does, fail in
# the read-only transaction, and the rows stay as they were.
psql_run -c "CREATE FUNCTION rename_all() RETURNS int LANGUAGE sql AS
             \$\$ UPDATE invoices SET number = 'changed' RETURNING 1 \$\$"
before=$(psql_run -At -c "SELECT string_agg(number, ',') FROM invoices; SELECT count(*) FROM customers")

# Each fault: the arguments, the exit status and the whole message.
secret=$(cat "$pg/password")
wrong=not-the-password-42
faults=(
    "no server|--pg-dsn|host=$work/none dbname=postgres|SELECT 1|1|zovrtf: EIOError: PostgreSQL: dataset 'L': connection to server on socket \"$work/none/.s.PGSQL.5432\" failed: No such file or directory Is the server running locally and accepting connections on that socket?"
    "wrong password|--pg-dsn|host=$pg user=zovrtf_secret dbname=postgres|SELECT 1|1|zovrtf: EIOError: PostgreSQL: dataset 'L': connection to server on socket \"$pg/.s.PGSQL.5432\" failed: FATAL:  password authentication failed for user \"zovrtf_secret\""
    "password on the command line|--pg-dsn|host=$pg user=zovrtf_secret password=$secret|SELECT 1|2|zovrtf: --pg-dsn: no password on the command line, where the process list shows it; use PGPASSWORD, ~/.pgpass or PGPASSFILE
Run with --help for more information."
    "connection string that does not read|--pg-dsn|postgresql://zovrtf_secret:$wrong%zz@x/postgres|SELECT 1|1|zovrtf: EIOError: PostgreSQL: the connection string does not read: invalid percent-encoded token: \"...\""
    "unknown table|--pg-dsn|$dsn|SELECT * FROM nowhere|1|zovrtf: EIOError: PostgreSQL: dataset 'L': relation \"nowhere\" does not exist"
    "query error while reading|--pg-dsn|$dsn|SELECT 1 / (2 - n) AS q FROM generate_series(1, 3) n|1|zovrtf: EIOError: PostgreSQL: dataset 'L': division by zero"
    "numbered parameter|--pg-dsn|$dsn|SELECT \$1|1|zovrtf: EIOError: PostgreSQL: dataset 'L': parameter \$1: parameters are named (:Name)"
    "insert|--pg-dsn|$dsn|INSERT INTO customers VALUES (9, 'a', 'b', 'c') RETURNING *|1|zovrtf: EIOError: PostgreSQL: dataset 'L': a report runs only queries that read (SELECT, VALUES, TABLE, WITH): syntax error at or near \"INSERT\""
    "update in a function|--pg-dsn|$dsn|SELECT rename_all() AS n|1|zovrtf: EIOError: PostgreSQL: dataset 'L': cannot execute UPDATE in a read-only transaction"
    "delete in WITH|--pg-dsn|$dsn|WITH gone AS (DELETE FROM customers RETURNING *) SELECT * FROM gone|1|zovrtf: EIOError: PostgreSQL: dataset 'L': DECLARE CURSOR must not contain data-modifying statements in WITH"
)
for fault in "${faults[@]}"; do
    IFS='|' read -r what option value query code message <<<"${fault%%$'\n'*}"
    [[ $fault != *$'\n'* ]] || message+=$'\n'"${fault#*$'\n'}"
    PGPASSWORD=$wrong run render "$work/numbers.rtf" -o "$work/fault.rtf" "$option" "$value" \
        --pg L="$query"
    expect "$code" "$message" "$what"
    ! grep -q -e "$secret" -e "$wrong" "$work/err" || fail "$what: a password in the message"
    [[ ! -e $work/fault.rtf ]] || fail "$what: a report was written"
done
after=$(psql_run -At -c "SELECT string_agg(number, ',') FROM invoices; SELECT count(*) FROM customers")
[[ $before == "$after" ]] || fail "a report changed data: $before, then $after"

# The right password from the environment signs in.
PGPASSWORD=$secret run render "$work/numbers.rtf" -o - \
    --pg-dsn "host=$pg user=zovrtf_secret dbname=postgres" \
    --pg Heads="SELECT 'ok' AS \"Number\""
expect 0 "" "password from PGPASSWORD"

# --help says where a password goes.
run render --help
grep -q 'Never a password: the command line shows in the process list' "$work/out" ||
    fail "--help does not warn of passwords: $(cat "$work/out")"
echo "pg_test: all checks passed"
