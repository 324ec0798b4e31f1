#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds a host program against it,
# once through find_package and once through pkg-config.
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" | tail -n 20
"$work/cmake/consumer"
libdir=$(ls -d "$work"/prefix/lib*/pkgconfig | head -n 1)
PKG_CONFIG_PATH=$libdir c++ -std=c++20 "$source_dir/consumer/main.cpp" -o "$work/pc-consumer" \
  $(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs --static zovrtf)
"$work/pc-consumer"
