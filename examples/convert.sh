#!/usr/bin/env bash
# Writes the .rtf templates of the examples from their editable .fodt sources with
# LibreOffice, then checks that every report field survived the conversion.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zovrtf=${ZOVRTF:-$here/../build/default/cli/zovrtf}
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for name in invoice letter; do
    soffice --headless -env:UserInstallation="file://$profile" --convert-to rtf \
        --outdir "$here" "$here/$name.fodt" >/dev/null
done
db=${ZOVRTF_EXAMPLE_DB:-$here/../build/default/examples/invoice.db}
if [[ -x $zovrtf ]]; then
    "$zovrtf" check "$here/letter.rtf" --csv Members="$here/letter.csv"
    [[ ! -f $db ]] || "$here/render-invoice.sh" "$zovrtf" "$db" "$profile/invoice.rtf"
else
    echo "convert.sh: build the command to check the fields ($zovrtf is missing)" >&2
fi
