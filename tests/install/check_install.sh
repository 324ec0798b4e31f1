#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds host programs against it, once
# through find_package and once through pkg-config (without --static, as the README shows):
# a minimal host of the report library, and the README's host example, which also uses the
# dataset sources. The README must show the example as it is.
set -euo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

python3 - "$root/README.md" "$root/examples/host_example.cpp" <<'PY' || fail "README's host example differs from examples/host_example.cpp"
import sys
readme, example = (open(p, encoding="utf-8").read() for p in sys.argv[1:])
sys.exit(0 if "```cpp\n" + example + "```" in readme else 1)
PY

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
[[ -f $work/prefix/include/zovrtf/data/csv_source.h ]] || fail "dataset headers not installed"

# A template over both datasets of the example, and its CSV.
printf '{\\rtf1 \\\\Company\\\\: \\\\A:Item\\\\ \\\\FFIX(A:Amount, 2)\\\\ \\\\scan(B)\\\\[\\\\B:Name\\\\]\\\\endscan\\\\}' \
    >"$work/host.rtf"
printf 'Name\nAnn\nBob\n' >"$work/members.csv"
check_example() {
    "$1" "$work/host.rtf" "$work/members.csv" "$work/out.rtf" || fail "$1 failed"
    [[ $(sed 's/\\lang[0-9]* //g' "$work/out.rtf") == '{\rtf1 Nordlicht: Oak desk 698.00 [Ann][Bob]}' ]] ||
        fail "$1 wrote $(cat "$work/out.rtf")"
}

cmake -S "$here/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DZOV_HOST_EXAMPLE="$root/examples/host_example.cpp" >/dev/null
cmake --build "$work/cmake" | tail -n 20
"$work/cmake/consumer"
check_example "$work/cmake/host_example"

libdir=$(ls -d "$work"/prefix/lib*/pkgconfig | head -n 1)
export PKG_CONFIG_PATH=$libdir
# shellcheck disable=SC2046
c++ -std=c++20 "$here/consumer/main.cpp" -o "$work/pc-consumer" $(pkg-config --cflags --libs zovrtf)
"$work/pc-consumer"
# shellcheck disable=SC2046
c++ -std=c++20 "$root/examples/host_example.cpp" -o "$work/pc-host-example" \
    $(pkg-config --cflags --libs zovrtf_data zovrtf)
check_example "$work/pc-host-example"
echo "installed package: both ways build and run"
