#!/usr/bin/env bash
# Renders the invoice example: invoice 1 of the sample database into OUTPUT.
# Usage: render-invoice.sh ZOVRTF DATABASE OUTPUT [more zovrtf options]
set -euo pipefail
zovrtf=$1 db=$2 out=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
"$zovrtf" render "$here/invoice.rtf" -o "$out" --db "$db" \
    --sqlite Lines="SELECT * FROM lines WHERE invoice_id = 1 ORDER BY position" \
    --sqlite Invoice="SELECT * FROM invoice_heads WHERE id = 1" \
    --var Company="Nordlicht Büromöbel" --var CompanyAddress="Am Hafen 3, 20457 Hamburg" \
    --var Due:date=2026-04-13 --locale en_US "$@"
