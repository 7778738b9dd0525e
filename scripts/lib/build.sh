# Configures (once) and builds the project into build/ with Ninja.
# Source this file, then call build_project [preset].

build_project() {
  local preset=${1:-ci} top
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  cd "$top"
  if [[ ! -f build/build.ninja ]] || [[ $(cat build/.preset 2>/dev/null) != "$preset" ]]; then
    rm -rf build/CMakeCache.txt build/CMakeFiles
    cmake --preset "$preset" >build-configure.log 2>&1 || { cat build-configure.log >&2; return 1; }
    echo "$preset" >build/.preset
  fi
  cmake --build build -- -j"$(nproc)" ${NINJA_FLAGS:-}
}
