# Configures (once) and builds the project with Ninja into the preset's folder:
#   ci       build-ci/   sanitizers, warnings as errors, the test suite (scripts/test)
#   program  build/      the program alone, optimised (scripts/demo, scripts/package)
#   release  build-release/, dev and dev-asan build-dev/
# Source this file, then call build_project [preset [target...]]; preset_dir PRESET prints the folder.

preset_dir() {
  case $1 in
    program) echo build ;;
    ci) echo build-ci ;;
    release) echo build-release ;;
    dev | dev-asan) echo build-dev ;;
    *) echo "build_project: unknown preset $1" >&2; return 1 ;;
  esac
}

build_project() {
  local preset=${1:-ci} top dir
  shift || true
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  cd "$top"
  dir=$(preset_dir "$preset") || return 1
  if [[ ! -f $dir/build.ninja ]] || [[ $(cat "$dir/.preset" 2>/dev/null) != "$preset" ]]; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    mkdir -p "$dir"
    cmake --preset "$preset" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; return 1; }
    echo "$preset" >"$dir/.preset"
  fi
  local targets=()
  [[ $# -gt 0 ]] && targets=(--target "$@")
  cmake --build "$dir" "${targets[@]}" -- -j"$(nproc)" ${NINJA_FLAGS:-}
}
