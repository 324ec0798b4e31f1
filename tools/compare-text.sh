#!/usr/bin/env bash
# Compares two texts as a reader sees them: a byte-order mark, the kind of line ends, blank
# lines and blanks at the ends of lines do not count; everything else does.
# Usage: tools/compare-text.sh ACTUAL.txt EXPECTED.txt
# Prints "same" and exits 0, or prints a diff and exits 1; exits 2 when a file is unreadable.
set -euo pipefail
if [[ $# -ne 2 ]]; then
    echo "usage: $0 ACTUAL.txt EXPECTED.txt" >&2
    exit 2
fi
for f in "$1" "$2"; do
    [[ -r $f ]] || { echo "compare-text: cannot read $f" >&2; exit 2; }
done
# A blank is any Unicode white space: LibreOffice ends some lines with a no-break space.
reader_text() {
    perl -CSD -0777 -ne 's/^\x{FEFF}//;
        for (split /\r\n|\r|\n/) { s/\s+$//; print "$_\n" if length }' "$1"
}
if diff -u --label "$1" --label "$2" <(reader_text "$1") <(reader_text "$2"); then
    echo same
else
    exit 1
fi
