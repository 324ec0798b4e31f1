#!/usr/bin/env bash
# Every report the project can make from its own material, and every corpus document as a
# template and as an inserted fragment, must keep its bytes: a change made for speed or
# structure may not change a single output. Each case's stdout, stderr and exit status are
# hashed and compared with outputs.sha256.
# Usage: golden_test.sh ZOVRTF WORKLOAD DATABASE [--record]
#   --record rewrites outputs.sha256 from this build (only after a deliberate output change).
set -euo pipefail
zovrtf=$1 workload=$2 db=$3 record=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
corpus=${ZOV_CORPUS_DIR:-$root/../shared/rtf-corpus}
expected=$here/outputs.sha256
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/actual"

# Runs one case and records the hash of everything it showed.
case_() {
    local name=$1
    shift
    set +e
    "$@" >"$work/out" 2>"$work/err"
    local status=$?
    set -e
    # Temporary paths and the checkout's place differ from run to run.
    sed -i -e "s#$work#WORK#g" -e "s#$root#ROOT#g" "$work/err"
    local hash
    hash=$({ cat "$work/out"; echo "--- stderr"; cat "$work/err"; echo "--- exit $status"; } |
        sha256sum | cut -d' ' -f1)
    echo "$hash  $name" >>"$work/actual"
}

case_ example/invoice "$root/examples/render-invoice.sh" "$zovrtf" "$db" -
case_ example/letter "$root/examples/render-letter.sh" "$zovrtf" -
case_ example/invoice-unicode "$root/examples/render-invoice.sh" "$zovrtf" "$db" - \
    --unicode --option GraphicsWmfCompatible
"$workload" 1000 "$work" >/dev/null
for locale in en_US de_DE; do
    case_ "bench/csv-$locale" "$zovrtf" render "$root/bench/invoice_workload.rtf" -o - \
        --csv Lines="$work/lines-1000.csv" --var Customer="Nordlicht Büromöbel" --locale "$locale"
    case_ "bench/sqlite-$locale" "$zovrtf" render "$root/bench/invoice_workload.rtf" -o - \
        --db "$work/lines-1000.db" --sqlite Lines="SELECT * FROM lines ORDER BY No" \
        --var Customer="Nordlicht Büromöbel" --locale "$locale"
done
for fixture in "$root"/tests/fixtures/*.rtf; do
    case_ "fixture/$(basename "$fixture")" "$zovrtf" render "$fixture" -o - --locale en_US \
        --var Customer=ACME --var Total:number=1234.5
done

corpus_cases=0
if [[ -d $corpus ]]; then
    printf '{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times;}}{\\colortbl;\\red0\\green0\\blue255;}\\pard before\\par \\\\FRTF(A:Doc)\\\\\\pard after\\par}' \
        >"$work/fragment.rtf"
    for doc in "$corpus"/*.rtf; do
        name=$(basename "$doc" .rtf)
        case_ "corpus/$name" "$zovrtf" render "$doc" -o - --locale en_US
        python3 -c 'import json, sys
print(json.dumps([{"Doc": open(sys.argv[1], "rb").read().decode("cp1252", "replace")}]))' \
            "$doc" >"$work/doc.json"
        case_ "fragment/$name" "$zovrtf" render "$work/fragment.rtf" -o - --locale en_US \
            --json Docs="$work/doc.json"
        corpus_cases=$((corpus_cases + 1))
    done
else
    echo "golden: no RTF corpus at $corpus (set ZOV_CORPUS_DIR); corpus cases skipped"
fi

if [[ $record == --record ]]; then
    cp "$work/actual" "$expected"
    echo "golden: recorded $(wc -l <"$expected") outputs"
    exit 0
fi
# Cases of the corpus are only compared when the corpus is here.
if [[ $corpus_cases -eq 0 ]]; then
    grep -v -E '  (corpus|fragment)/' "$expected" >"$work/expected"
else
    cp "$expected" "$work/expected"
fi
if ! diff -u "$work/expected" "$work/actual" >"$work/diff"; then
    echo "golden: outputs changed:" >&2
    grep -E '^[-+][0-9a-f]' "$work/diff" | sed 's/^[-+][0-9a-f]*  //' | sort -u | sed 's/^/  /' >&2
    exit 1
fi
echo "golden: $(wc -l <"$work/actual") outputs unchanged"
