#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs one of the settings targets on a seed corpus.
#   run.sh <build-dir> [seconds=180] [ini|registry]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
build=${1:?build directory}
seconds=${2:-180}
target=${3:-ini}
fuzz_build "$build"

work=$(fuzz_work "$build" "settings-$target")
seeds="$work/seeds"
case "$target" in
  ini)
    printf '[POS]\r\nPROGRAM_ID=2\r\n[LUMORAPOS]\r\nDB_KIND=False\r\nDBFILEPATH=/data/\xc2\xaf.mdb\r\n' > "$seeds/cp949-lookalike.ini"
    printf '\xef\xbb\xbf[VANTOR]\r\nEXCELFILEPATH=C:\\\xed\x9a\x8c\xec\x9b\x90\\\r\n[FUZZ]\r\nKEY="q"\r\n' > "$seeds/utf8.ini"
    printf '[VANTOR]\nEXCELFILEPATH=C:\\\xc8\xb8\xbf\xf8\xb8\xf1\xb7\xcf\\\n; note\n[pos]\nprogram_id = 6 \n' > "$seeds/cp949.ini"
    ;;
  registry)
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex]\r\n"WINAUTO"="1"\r\n"WINID"=hex(1):31,32,00,39,00\r\n"Big"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n  17,18\r\n"Count"=dword:0000000a\r\n@="default \\"quoted\\" \\\\ path"\r\n\r\n' > "$seeds/export.reg"
    printf '\xef\xbb\xbfREGEDIT4 \n; comment\n [HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex] \n"WINAUTO" = "1" \n"multi"=hex(7):61,00,62,00,00,00\n' > "$seeds/hand-edited.reg"
    ;;
  *)
    echo "unknown target: $target (ini or registry)" >&2
    exit 2
    ;;
esac

# Every input is written and flushed to disk: on tmpfs that costs little.
FUZZ_TMPDIR=${FUZZ_TMPDIR:-/dev/shm} ASAN_OPTIONS=detect_leaks=1 fuzz_run "$build" "${target}_fuzz" \
  "settings-$target" "$seconds" "$seeds" -max_len=4096 -timeout=10
