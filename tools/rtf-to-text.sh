#!/usr/bin/env bash
# Prints the text a word processor reads from an RTF file: LibreOffice converts it to UTF-8
# text. Each call has a LibreOffice profile of its own, so that calls may run side by side.
# Usage: tools/rtf-to-text.sh FILE.rtf [OUT.txt]   (standard output without OUT.txt)
set -euo pipefail
if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 FILE.rtf [OUT.txt]" >&2
    exit 2
fi
if ! command -v soffice >/dev/null; then
    echo "rtf-to-text: soffice not found; scripts/install-deps.sh installs LibreOffice" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# LibreOffice names its output after the input, so the input gets a name of ours.
cp -- "$1" "$work/in.rtf"
soffice -env:UserInstallation="file://$work/profile" --headless \
    --convert-to 'txt:Text (encoded):UTF8' --outdir "$work" "$work/in.rtf" >/dev/null 2>&1 || true
if [[ ! -f $work/in.txt ]]; then
    echo "rtf-to-text: LibreOffice could not read $1" >&2
    exit 1
fi
# The text filter writes a byte-order mark first.
sed '1s/^\xEF\xBB\xBF//' "$work/in.txt" >"${2:-/dev/stdout}"
