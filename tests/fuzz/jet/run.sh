#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs the jet target on a seed corpus of written fixtures and
# the Access-made file of the shared fixtures.
#   run.sh <build-dir> [seconds=180] [provider|reader]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$here/../common.sh"
build=${1:?build directory}
seconds=${2:-180}
mode=${3:-provider}
fuzz_build "$build"

work=$(fuzz_work "$build" "jet-$mode")
seeds="$work/seeds"
for version in 4 3; do
  for password in "" "4827"; do
    cat > "$seeds/layout.json" <<JSON
{"version": $version, "password": "$password", "rowsPerPage": 2, "tables": [
 {"name": "고객코드", "columns": [
   {"name": "휴대폰번호", "type": "text", "size": 20}, {"name": "고객명", "type": "text", "size": 20},
   {"name": "문자수신여부", "type": "bool"}, {"name": "총매출점수", "type": "currency"},
   {"name": "총사용점수", "type": "long"}, {"name": "POS적용일자", "type": "datetime"},
   {"name": "비율", "type": "double"}, {"name": "작은수", "type": "integer"}, {"name": "b", "type": "byte"}],
  "rows": [["010-1111-2222", "홍길동", true, 1500, 200, "2024-01-05 00:00:00", 1.5, 1, 2],
           ["01022223333", null, false, null, null, null, null, null, null],
           ["0103333444", "a가나다라마바사아자차", true, 10, 0, "1899-12-29 06:00:00", -2.5, -3, 255]]},
 {"name": "Other", "columns": [{"name": "n", "type": "long"}], "rows": [[1], [2], [3]]}]}
JSON
    /usr/bin/python3 "$root/tests/tools/jet_writer.py" "$seeds/layout.json" "$seeds/seed-$version-${password:-none}.mdb"
  done
done
rm -f "$seeds/layout.json"
shared="$root/../shared/fixtures/access/node-adodb.mdb"
[ -f "$shared" ] && cp "$shared" "$seeds/access-made.mdb"

# libmdb writes hex dumps of damaged pages to stdout; they go to the log with the rest.
JET_FUZZ_MODE=$mode ASAN_OPTIONS=detect_leaks=0 fuzz_run "$build" jet_fuzz "jet-$mode" "$seconds" \
  "$seeds" -max_len=262144 -timeout=60 -rss_limit_mb=4096
