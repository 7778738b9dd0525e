# The fuzz build and runs: libFuzzer targets of fuzz/, built with clang into build-fuzz/.
# Source this file, then call fuzz_build, fuzz_targets, fuzz_run or fuzz_regress.

_fuzz_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-$_fuzz_top/build-fuzz}

# Configures (once per optimization level) and builds only the fuzz targets and the layers they
# link: no tests, no window, no program. FUZZ_OPT is the optimization: -O1 (default) for long
# runs; scripts/test takes -O0, which builds in half the time and is fast enough for a check.
fuzz_build() {
  local jobs=${FUZZ_JOBS:-$(nproc)} opt=${FUZZ_OPT:--O1}
  if [[ ! -f "$FUZZ_BUILD_DIR/build.ninja" ]] || [[ $(cat "$FUZZ_BUILD_DIR/.opt" 2>/dev/null) != "$opt" ]]; then
    mkdir -p "$FUZZ_BUILD_DIR"
    rm -rf "$FUZZ_BUILD_DIR/CMakeCache.txt" "$FUZZ_BUILD_DIR/CMakeFiles"
    CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} cmake -S "$_fuzz_top" -B "$FUZZ_BUILD_DIR" -G Ninja \
      -DCMAKE_BUILD_TYPE= \
      -DCMAKE_CXX_FLAGS="$opt -gline-tables-only -fsanitize=fuzzer-no-link" \
      -DOSTRELLA_SANITIZE=ON -DOSTRELLA_BUILD_TESTS=OFF -DOSTRELLA_BUILD_UI=OFF -DOSTRELLA_BUILD_FUZZ=ON \
      -DOSTRELLA_WARNINGS_AS_ERRORS=ON \
      >"$FUZZ_BUILD_DIR/configure.log" 2>&1 || { cat "$FUZZ_BUILD_DIR/configure.log" >&2; return 1; }
    echo "$opt" >"$FUZZ_BUILD_DIR/.opt"
  fi
  cmake --build "$FUZZ_BUILD_DIR" --target fuzz_all -- -j"$jobs" ${NINJA_FLAGS:-}
}

# Names of the targets: the seed corpus folders.
fuzz_targets() {
  local dir
  for dir in "$_fuzz_top"/fuzz/corpus/*/; do basename "$dir"; done
}

_fuzz_env() {
  export ASAN_OPTIONS=${FUZZ_ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
  export UBSAN_OPTIONS=${FUZZ_UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
}

# fuzz_run TARGET [libFuzzer options...]
# Runs one target on its seeds plus its growing work corpus (build-fuzz/corpus/TARGET, where
# new inputs go); a crash leaves its input in build-fuzz/artifacts/TARGET/.
fuzz_run() {
  local target=$1; shift
  local bin="$FUZZ_BUILD_DIR/fuzz/fuzz_$target" seeds="$_fuzz_top/fuzz/corpus/$target"
  local work="$FUZZ_BUILD_DIR/corpus/$target" artifacts="$FUZZ_BUILD_DIR/artifacts/$target/"
  [[ -x "$bin" ]] || { echo "fuzz: no target $target (build first)" >&2; return 2; }
  mkdir -p "$work" "$artifacts"
  _fuzz_env
  "$bin" -artifact_prefix="$artifacts" -print_final_stats=1 "$@" "$work" "$seeds"
}

# fuzz_regress [SECONDS]: every target over its seeds, then a short run beyond them (new inputs
# are not kept). Fails on the first crash, leak or broken property.
fuzz_regress() {
  local seconds=${1:-10} target bin log failed=0
  _fuzz_env
  for target in $(fuzz_targets); do
    bin="$FUZZ_BUILD_DIR/fuzz/fuzz_$target"
    log="$FUZZ_BUILD_DIR/regress-$target.log"
    mkdir -p "$FUZZ_BUILD_DIR/artifacts/$target"
    # A scratch corpus folder first, so that the run writes nothing into the repository's seeds.
    local scratch
    scratch=$(mktemp -d "$FUZZ_BUILD_DIR/regress.XXXXXX")
    if "$bin" -artifact_prefix="$FUZZ_BUILD_DIR/artifacts/$target/" -max_total_time="$seconds" -timeout=25 \
         -rss_limit_mb=2048 -print_final_stats=1 "$scratch" "$_fuzz_top/fuzz/corpus/$target" >"$log" 2>&1; then
      echo "fuzz: $target ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
    else
      echo "fuzz: $target FAILED, log $log:" >&2
      tail -n 40 "$log" >&2
      failed=1
    fi
    rm -rf "$scratch"
  done
  return $failed
}
