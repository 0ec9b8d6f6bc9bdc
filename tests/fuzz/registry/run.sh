#!/usr/bin/env bash
# Builds the registry fuzz target with clang and runs it on a seed corpus.
#   run.sh <build-dir> [seconds=180]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
seconds=${2:-180}
target=registry

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" >/dev/null

seeds="$build/seeds-$target"
corpus="$build/corpus-$target"
mkdir -p "$seeds" "$corpus"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex]\r\n"WINAUTO"="1"\r\n"WINID"=hex(1):31,32,00,39,00\r\n"Big"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n  17,18\r\n"Count"=dword:0000000a\r\n@="default \\"quoted\\" \\\\ path"\r\n\r\n' > "$seeds/export.reg"
printf '\xef\xbb\xbfREGEDIT4 \n; comment\n [HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex] \n"WINAUTO" = "1" \n"multi"=hex(7):61,00,62,00,00,00\n' > "$seeds/hand-edited.reg"

log="$build/fuzz-$target.log"
status=0
# Every input is written and flushed to disk: on tmpfs that costs little.
TMPDIR=${FUZZ_TMPDIR:-/dev/shm} ASAN_OPTIONS=detect_leaks=1 "$build/${target}_fuzz" "$corpus" "$seeds" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix="$build/crash-$target-" -print_final_stats=1 >"$log" 2>&1 || status=$?
grep -aE "^(#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|Test unit written|.*runtime error)" "$log" || true
echo "exit status $status; log: $log"
exit $status
