#!/usr/bin/env bash
# PDF output through LibreOffice, read back with pdftotext: one report, and a batch whose
# reports two workers convert in groups. Few cases: each LibreOffice start takes seconds.
set -euo pipefail

zovrtf=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

printf '{\\rtf1 Invoice \\\\B:Number\\\\ \\\\scan(A)\\\\[\\\\A:Item\\\\]\\\\endscan\\\\}' >"$work/inv.rtf"
printf 'Id,Number\n1,INV-1\n2,INV-2\n3,INV-3\n' >"$work/heads.csv"
printf 'invoice_id,Item\n1,Desk\n2,Cup\n1,Chair\n3,Lamp\n' >"$work/lines.csv"
datasets=(--csv Lines="$work/lines.csv" --csv Heads="$work/heads.csv")

"$zovrtf" render "$work/inv.rtf" -o "$work/one.pdf" "${datasets[@]}" ||
    fail "render of one PDF"
pdftotext "$work/one.pdf" - | grep -q 'Invoice INV-1 \[Desk\]\[Cup\]\[Chair\]\[Lamp\]' ||
    fail "one PDF: $(pdftotext "$work/one.pdf" -)"

mkdir "$work/out"
"$zovrtf" render "$work/inv.rtf" -o "$work/out/{B:Number}.pdf" "${datasets[@]}" --each B \
    --join Lines.invoice_id=B:Id --jobs 2 || fail "render of a PDF batch"
for entry in 'INV-1:\[Desk\]\[Chair\]' 'INV-2:\[Cup\]' 'INV-3:\[Lamp\]'; do
    number=${entry%%:*}
    pdftotext "$work/out/$number.pdf" - | grep -q "Invoice $number ${entry#*:}" ||
        fail "$number.pdf: $(pdftotext "$work/out/$number.pdf" -)"
done
# Only the PDFs stay: the RTF files and the folders they were made in are gone.
[[ $(ls -A "$work/out" | tr '\n' ' ') == 'INV-1.pdf INV-2.pdf INV-3.pdf ' ]] ||
    fail "batch folder: $(ls -A "$work/out")"

echo "all PDF checks passed"
