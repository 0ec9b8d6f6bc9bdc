#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs the Korean code page target on seeds written here.
#   run.sh <build-dir> [seconds=180]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
build=${1:?build directory}
seconds=${2:-180}
fuzz_build "$build"

work=$(fuzz_work "$build" cp949)
seeds="$work/seeds"
printf '[LUMORAPOS]\r\nDB_NAME=고객관리\r\nSERVER=(local)\r\n' | iconv -f UTF-8 -t CP949 >"$seeds/settings.ini"
printf '홍길동 010-1111-2222 똠방각하 뷁' | iconv -f UTF-8 -t CP949 >"$seeds/names"
printf '가나다라마바사아자차카타파하' | iconv -f UTF-8 -t CP949 | head -c 15 >"$seeds/cut"
printf '한글 UTF-8 text' >"$seeds/utf8"

ASAN_OPTIONS=detect_leaks=1 fuzz_run "$build" cp949_fuzz cp949 "$seconds" "$seeds" \
  -max_len=4096 -timeout=20 -rss_limit_mb=2048
