#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, then configures, builds and runs
# every test under the given preset (default: "default").
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
