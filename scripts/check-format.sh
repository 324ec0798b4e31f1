#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as .clang-format says, and names the files.
# Format one with: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format not found; scripts/install-deps.sh installs it" >&2
    exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
# One clang-format per file, on every core; each prints the name of a file that differs.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$(nproc)" sh -c 'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' sh |
    sort)
if [[ ${#unformatted[@]} -gt 0 ]]; then
    echo "check-format: not formatted (clang-format -i FILE):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
