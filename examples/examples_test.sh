#!/usr/bin/env bash
# Renders the bundled examples and checks what a reader sees.
# Usage: examples_test.sh raw|readback ZOVRTF DATABASE
#   raw       checks the RTF text itself (fast, no word processor)
#   readback  reads the reports back with LibreOffice and compares the plain text with
#             invoice-report.txt and letter-report.txt
set -euo pipefail
mode=$1 zovrtf=$2 db=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$here/render-invoice.sh" "$zovrtf" "$db" "$work/invoice.rtf"
"$here/render-letter.sh" "$zovrtf" "$work/letter.rtf"

# Each expected line must appear, in this order.
expect_in_order() {
    local file=$1
    shift
    python3 - "$file" "$@" <<'PY' || fail "$(basename "$file"): expected text missing"
import sys
text = open(sys.argv[1], encoding="utf-8").read()
pos = 0
for want in sys.argv[2:]:
    at = text.find(want, pos)
    if at < 0:
        print(f"missing after offset {pos}: {want!r}\n--- text ---\n{text}", file=sys.stderr)
        sys.exit(1)
    pos = at + len(want)
PY
}

if [[ $mode == raw ]]; then
    # Values carry their language tag; the checks read the text without it.
    sed 's/\\lang[0-9]* //g' "$work/invoice.rtf" >"$work/invoice.txt"
    expect_in_order "$work/invoice.txt" 'Invoice INV-2026-0042' "Date: 14 March 2026" \
        "M\\'FCller & S\\'F6hne GmbH" 'Oak desk' '698.00' 'Ergonomic chair (10 % off)' \
        'Desk lamp' 'Cable tray (5 % off)' '68.88' 'Net total: 1,598.48 EUR' \
        'Total due: 1,902.19 EUR' 'Thank you for your large order.'
    grep -q '\\\\' "$work/invoice.txt" && fail "a field marker was left in the invoice"
    sed 's/\\lang[0-9]* //g' "$work/letter.rtf" >"$work/letter.txt"
    [[ $(grep -c '\\page' "$work/letter.txt") -eq 2 ]] || fail "letter: expected two page breaks"
    # One invoice per order on two workers, the lines by a bound parameter: the first is the
    # report of the single render, byte for byte.
    mkdir "$work/each"
    "$zovrtf" render "$here/invoice.rtf" -o "$work/each/{B:Number}.rtf" --db "$db" \
        --sqlite Lines="SELECT * FROM lines WHERE invoice_id = :B_Id ORDER BY position" \
        --sqlite Invoice="SELECT * FROM invoice_heads ORDER BY id" --each B --jobs 2 \
        --var Company="Nordlicht Büromöbel" --var CompanyAddress="Am Hafen 3, 20457 Hamburg" \
        --var Due:date=2026-04-13 --locale en_US
    cmp -s "$work/invoice.rtf" "$work/each/INV-2026-0042.rtf" ||
        fail "the batch's first invoice differs from the single render"
    grep -q 'Grinder' "$work/each/INV-2026-0043.rtf" || fail "the second invoice lacks its lines"
    exit 0
fi

[[ $mode == readback ]] || fail "unknown mode $mode"
# The whole text a reader sees must be the one kept beside the template.
tools=$here/../tools
for report in invoice letter; do
    "$tools/rtf-to-text.sh" "$work/$report.rtf" "$work/$report.txt"
    "$tools/compare-text.sh" "$work/$report.txt" "$here/$report-report.txt" >&2 ||
        fail "$report: the text read back differs from $report-report.txt"
done
