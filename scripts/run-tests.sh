#!/usr/bin/env bash
# Configures the dev preset (Debug, sanitizers), builds with every core and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
ctest --preset dev -j "$(nproc)" "$@"
