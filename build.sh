#!/usr/bin/env bash
# Velt's one-stop build script.
#   ./build.sh run [GAME_DIR] [velt options]   build everything, then run a game (default: the demo)
#   ./build.sh test                             build everything, then run the whole test suite
#   ./build.sh build                            only build
#   ./build.sh web [BUILD_DIR]                  the web build (see web/build.sh), in build-web
# Missing Debian packages are installed first (with sudo when not root).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build pkg-config g++ libsdl2-dev libsdl2-image-dev libfreetype-dev
  libfontconfig-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libvorbis-dev
  libogg-dev libmpg123-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-ipafont-gothic
  fonts-ipafont-mincho)

install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # apt would remove the JACK runtime to install SDL's development files without this.
  if dpkg-query -W -f='${Status}' libjack-jackd2-0 2>/dev/null | grep -q "install ok installed"; then
    missing+=(libjack-jackd2-dev)
  fi
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

BUILD_DIR=${VELT_BUILD_DIR:-build}

build() {
  install_packages "${PACKAGES[@]}"
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_WERROR=ON "$@"
  fi
  cmake --build "$BUILD_DIR" -j"$(nproc)"
}

cmd=${1:-run}
[ $# -gt 0 ] && shift
case "$cmd" in
  build)
    build
    ;;
  run)
    build
    exec "$BUILD_DIR/velt" "$@"
    ;;
  test)
    build
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@"
    ;;
  web)
    install_packages "${PACKAGES[@]}"
    if [ -z "${VELT_NATIVE_TOOL:-}" ] && [ -x "$BUILD_DIR/velt-tool" ]; then
      export VELT_NATIVE_TOOL=$PWD/$BUILD_DIR/velt-tool
    fi
    exec web/build.sh "$@"
    ;;
  *)
    echo "usage: $0 run [GAME_DIR] | test | build | web [BUILD_DIR]" >&2
    exit 2
    ;;
esac
