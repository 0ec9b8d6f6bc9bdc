#!/usr/bin/env bash
# Builds the SOAP reader fuzz target with clang and runs it on the seeds of this folder.
#   run.sh <build-dir> [seconds=180] [wsdl|answer]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
seconds=${2:-180}
mode=${3:-wsdl}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" >/dev/null

corpus="$build/corpus-$mode"
mkdir -p "$corpus"
log="$build/fuzz-$mode.log"
status=0
SOAP_FUZZ_MODE=$mode ASAN_OPTIONS=detect_leaks=1 "$build/soap_fuzz" "$corpus" "$here/seeds/$mode" \
  -dict="$here/soap.dict" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
  -rss_limit_mb=2048 -artifact_prefix="$build/crash-$mode-" -print_final_stats=1 >"$log" 2>&1 ||
  status=$?
grep -aE "^(#[0-9]+ +DONE|Done [0-9]+ runs|stat::|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" "$log" || true
echo "exit status $status; log: $log"
exit $status
