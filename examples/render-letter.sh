#!/usr/bin/env bash
# Renders the letter example: one page per member of letter.csv into OUTPUT.
# Usage: render-letter.sh ZOVRTF OUTPUT [more zovrtf options]
set -euo pipefail
zovrtf=$1 out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
"$zovrtf" render "$here/letter.rtf" -o "$out" --csv Members="$here/letter.csv" \
    --var Club="Rowing Club Nordlicht" --var Sender="Ida Berg, Secretary" --locale en_US "$@"
