#!/usr/bin/env bash
# Builds every fuzz target with clang:   build.sh <build-dir>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
TOLVEX_FUZZ_BUILT=0 fuzz_build "${1:?build directory}"
