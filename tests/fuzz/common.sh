# Shared by the run.sh scripts: fuzz_build <build-dir> builds every target with clang (skipped
# when TOLVEX_FUZZ_BUILT=1: the test command built them already);
# fuzz_run <build-dir> <target> <name> <seconds> <seeds-dir> [libFuzzer options...] runs one
# target in a work folder of its own under the build and prints its summary.
fuzz_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fuzz_build() {
  local build=$1
  [ "${TOLVEX_FUZZ_BUILT:-0}" = 1 ] && return 0
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$fuzz_here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "${launcher[@]}" >/dev/null
  # A target that no longer builds says why in the test's output.
  cmake --build "$build" >"$build/build.log" 2>&1 || { tail -n 40 "$build/build.log"; return 1; }
}

# A work folder per target and mode: seeds, corpus, log and findings of one run.
fuzz_work() {
  local work="$1/work-$2"
  mkdir -p "$work/seeds" "$work/corpus"
  echo "$work"
}

fuzz_run() {
  local build=$1 target=$2 name=$3 seconds=$4 seeds=$5
  shift 5
  local work="$build/work-$name"
  local log="$work/fuzz.log"
  local status=0
  # Scratch files of the target and of the programs it starts, removed with the run also when
  # it stops on a finding (FUZZ_TMPDIR: where that folder is made, the work folder by default).
  local scratch
  scratch=$(mktemp -d "${FUZZ_TMPDIR:-$work}/scratch-XXXXXX")
  TMPDIR="$scratch" "$build/$target" "$work/corpus" "$seeds" -max_total_time="$seconds" \
    -artifact_prefix="$work/crash-" -print_final_stats=1 "$@" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  grep -aE "^(#[0-9]+ +DONE|Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|Test unit written|reader faults|A reader program failed|.*runtime error)" "$log" || true
  echo "exit status $status; log: $log"
  return $status
}
