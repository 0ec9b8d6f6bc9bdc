#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs the workbook target on a seed corpus of workbooks written
# by xlwt and openpyxl (tests/tools/workbook_writer.py).
#   run.sh <build-dir> [seconds=180] [xls|xlsx|biff]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$here/../common.sh"
build=${1:?build directory}
seconds=${2:-180}
mode=${3:-xls}
fuzz_build "$build"

work=$(fuzz_work "$build" "workbook-$mode")
seeds="$work/seeds"
cat > "$work/layout.json" <<JSON
{"sheets": [
 {"name": "회원목록", "rows": [
   ["번호", "회원코드", "성명", "성별", "비율", "전화번호", "주소", "휴대전화"],
   [1, "0001", "홍길동", "남", null, "02-123-4567", "서울시", "01012345678"],
   [2, "0002", "김철수", "남", null, null, null, 1012345678],
   [3, "0003", null, "여", 1.5, null, null, {"formula": "1012340000+5678", "value": 1012345678}],
   [4, "0004", "a가나다라마바사아자차", "", -2.5, null, null, "010-1234-5678"]]},
 {"name": "기타", "rows": [["a", "b"], ["x", 2], [null, true]]}]}
JSON
case "$mode" in
  xls|biff) /usr/bin/python3 "$root/tests/tools/workbook_writer.py" "$work/layout.json" "$seeds/seed.xls" xlwt ;;
  xlsx) /usr/bin/python3 "$root/tests/tools/workbook_writer.py" "$work/layout.json" "$seeds/seed.xlsx" openpyxl ;;
esac
if [ "$mode" = biff ]; then
  # The workbook stream alone.
  /usr/bin/python3 - "$seeds/seed.xls" "$seeds/seed.biff" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
sector = 1 << struct.unpack_from("<H", data, 30)[0]
fat_sectors = [s for s in struct.unpack_from("<109i", data, 76) if s >= 0]
fat = []
for s in fat_sectors:
    fat += struct.unpack_from("<%di" % (sector // 4), data, 512 + s * sector)
def chain(start):
    out = b""
    while start >= 0:
        out += data[512 + start * sector: 512 + (start + 1) * sector]
        start = fat[start]
    return out
directory = chain(struct.unpack_from("<i", data, 48)[0])
for i in range(0, len(directory), 128):
    name = directory[i:i + struct.unpack_from("<H", directory, i + 64)[0]].decode("utf-16-le").rstrip("\0")
    if name == "Workbook":
        start, size = struct.unpack_from("<iI", directory, i + 116)
        open(sys.argv[2], "wb").write(chain(start)[:size])
PY
  rm -f "$seeds/seed.xls"
fi
rm -f "$work/layout.json"

WORKBOOK_FUZZ_MODE=$mode ASAN_OPTIONS=detect_leaks=0 fuzz_run "$build" workbook_fuzz \
  "workbook-$mode" "$seconds" "$seeds" -max_len=262144 -timeout=60 -rss_limit_mb=4096
