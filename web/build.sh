#!/usr/bin/env bash
# The web build, from a machine with only Debian's packages and this repository: Emscripten
# (Debian's package, installed when missing), the libraries built from Debian's sources
# (web/build-deps.sh, cached in BUILD_DIR/deps), velt-tool for this machine (it prepares the
# demo), then velt.html, velt.js, velt.wasm, velt.data (the page's fonts), demo.data and
# demo.js (the bundled demo) and the page's scripts, all in BUILD_DIR.
#   web/build.sh [BUILD_DIR]          (default: build-web)
# VELT_NATIVE_TOOL names a velt-tool already built for this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build-web}")
jobs=${VELT_WEB_JOBS:-2}
started=$(date +%s)
mkdir -p "$out"

# shellcheck source=web/emscripten-env.sh
source "$root/web/emscripten-env.sh" "$out/deps"
stage() {  # prints how long the stage that just ended took
  local now
  now=$(date +%s)
  echo "web build: $1 took $((now - stage_start)) s"
  stage_start=$now
}
stage_start=$started
"$root/web/build-deps.sh" "$out/deps"
stage "the libraries"
prefix=$out/deps/prefix

tool=${VELT_NATIVE_TOOL:-}
if [ -z "$tool" ]; then
  native=$out/native
  if [ ! -f "$native/build.ninja" ]; then
    cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELT_TESTS=OFF \
      -DVELT_BENCH=OFF >/dev/null
  fi
  cmake --build "$native" --target velt-tool -j"$jobs"
  tool=$native/velt-tool
  stage "the native velt-tool"
fi

# Warnings stay warnings here: this is another compiler (clang) than the one the native build's
# warnings-as-errors is kept clean for.
if [ ! -f "$out/build.ninja" ]; then
  EM_PKG_CONFIG_PATH=$prefix/lib/pkgconfig emcmake cmake -S "$root" -B "$out" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DVELT_TESTS=OFF -DVELT_BENCH=OFF \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$VELT_WEB_NODE" \
    -DCMAKE_C_FLAGS="-msimd128 -msse2" -DCMAKE_CXX_FLAGS="-msimd128 -msse2" \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DVELT_NATIVE_TOOL="$tool"
fi
stage "configuring the engine"
EM_PKG_CONFIG_PATH=$prefix/lib/pkgconfig cmake --build "$out" --target velt_engine -j"$jobs"
stage "compiling the engine"
EM_PKG_CONFIG_PATH=$prefix/lib/pkgconfig cmake --build "$out" -j"$jobs"
stage "linking velt.wasm and packing the data"

echo "web build: $(($(date +%s) - started)) s; files in $out:"
(cd "$out" && for f in velt.html velt.js velt.wasm velt.data demo.data demo.js; do
  printf '  %-10s %9d bytes, %9d gzipped\n' "$f" "$(stat -c %s "$f")" "$(gzip -9c "$f" | wc -c)"
done)
