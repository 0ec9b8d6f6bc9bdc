#!/usr/bin/env bash
# Builds the Korean code page fuzz target with clang and runs it on seeds written here.
#   run.sh <build-dir> [seconds=180]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
seconds=${2:-180}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" >/dev/null

seeds="$build/seeds"
corpus="$build/corpus"
mkdir -p "$seeds" "$corpus"
printf '[LUMORAPOS]\r\nDB_NAME=고객관리\r\nSERVER=(local)\r\n' | iconv -f UTF-8 -t CP949 >"$seeds/settings.ini"
printf '홍길동 010-1111-2222 똠방각하 뷁' | iconv -f UTF-8 -t CP949 >"$seeds/names"
printf '가나다라마바사아자차카타파하' | iconv -f UTF-8 -t CP949 | head -c 15 >"$seeds/cut"
printf '한글 UTF-8 text' >"$seeds/utf8"

log="$build/fuzz.log"
status=0
ASAN_OPTIONS=detect_leaks=1 "$build/cp949_fuzz" "$corpus" "$seeds" -max_total_time="$seconds" \
  -max_len=4096 -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$build/crash-" \
  -print_final_stats=1 >"$log" 2>&1 || status=$?
grep -aE "^(#[0-9]+ +DONE|Done [0-9]+ runs|stat::|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" "$log" || true
echo "exit status $status; log: $log"
exit $status
