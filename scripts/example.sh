#!/usr/bin/env bash
# Renders the invoice example from its sample SQLite database on a fresh Debian 12 machine:
# installs what is missing, configures and builds the command, then writes the report.
# Usage: scripts/example.sh [OUTPUT.rtf] [more zovrtf options, e.g. --open]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/build/default/examples/invoice-report.rtf}
shift || true
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target zovrtf_cli zovrtf_example_db
examples/render-invoice.sh build/default/cli/zovrtf build/default/examples/invoice.db "$out" "$@"
echo "Invoice written to $(realpath "$out")"
