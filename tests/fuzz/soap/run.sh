#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs the SOAP reader target on the seeds of this folder.
#   run.sh <build-dir> [seconds=180] [wsdl|answer]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
build=${1:?build directory}
seconds=${2:-180}
mode=${3:-wsdl}
fuzz_build "$build"

work=$(fuzz_work "$build" "soap-$mode")
SOAP_FUZZ_MODE=$mode ASAN_OPTIONS=detect_leaks=1 fuzz_run "$build" soap_fuzz "soap-$mode" \
  "$seconds" "$here/seeds/$mode" -dict="$here/soap.dict" -max_len=65536 -timeout=20 \
  -rss_limit_mb=2048
