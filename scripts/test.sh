#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, then configures, builds and runs the tests
# under the given preset (default: "default"). Arguments after the preset go to ctest, to run a
# part: scripts/test.sh default -L client, scripts/test.sh default -R Unit.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
[[ $# -gt 0 ]] && shift
scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)" "$@"
