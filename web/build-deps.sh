#!/usr/bin/env bash
# Builds the libraries of the web build with Emscripten from Debian's source packages:
# zlib, libpng, libjpeg-turbo, SDL2, SDL2_image, FreeType, Ogg, Vorbis and mpg123, as static
# libraries installed into CACHE_DIR/prefix. Sources are fetched with `apt-get source` through a
# private sources list made from the system's own (the system's apt configuration is not touched).
# Each library is built once; delete its stamp in CACHE_DIR/stamps to build it again.
#   web/build-deps.sh CACHE_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 CACHE_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
cache=$(realpath -m "$1")
prefix=$cache/prefix
jobs=${VELT_WEB_JOBS:-2}
mkdir -p "$cache"/{src,stamps,build} "$prefix"
# shellcheck source=web/emscripten-env.sh
source "$here/emscripten-env.sh" "$cache"

# Debian names of the source packages, in build order.
PACKAGES=(zlib libpng1.6 libjpeg-turbo libsdl2 libsdl2-image libogg libvorbis mpg123 freetype)

# --- sources ------------------------------------------------------------------------------------
apt_dir=$cache/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=true" -o "APT::Sandbox::User=root")

fetch_package() {  # DIR PACKAGE[/RELEASE]
  local dl=$1 uri file hash
  rm -f "$dl"/*
  apt-get "${apt_opts[@]}" -qq source --print-uris "$2" | tr -d "'" |
    while read -r uri file _ hash; do
      if ! /usr/lib/apt/apt-helper -qq download-file "$uri" "$dl/$file" "$hash" >/dev/null 2>&1; then
        case "$file" in *.asc) continue ;; esac
        return 1
      fi
    done
}

fetch_sources() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    [ -f "$cache/src/$p.dir" ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  mkdir -p "$apt_dir"/{lists/partial,cache/archives/partial,sources.list.d}
  # The same archives the system installs from, as source entries.
  : >"$apt_dir/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/sources.list"
  fi
  rm -f "$apt_dir"/sources.list.d/*
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  apt-get "${apt_opts[@]}" -qq update
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for p in "${missing[@]}"; do
    local dl=$cache/src/dl-$p
    rm -rf "$dl" && mkdir -p "$dl"
    # Files one by one through apt's own downloader: a missing upstream signature (.asc) is no
    # reason to fail, and some mirrors serve the release's own sources but not the updates'.
    fetch_package "$dl" "$p" || fetch_package "$dl" "$p/$codename"
    local dsc
    dsc=$(ls "$dl"/*.dsc | head -n1)
    local name
    name=$(basename "$dsc" .dsc)
    rm -rf "${cache:?}/src/$p"
    dpkg-source --no-check -x "$dsc" "$cache/src/$p" >/dev/null
    rm -rf "$dl"
    echo "$name" >"$cache/src/$p.dir"
    echo "fetched $name"
  done
}

# --- builds -------------------------------------------------------------------------------------
cmake_lib() {  # NAME SOURCE_SUBDIR [cmake options]
  local name=$1 sub=$2
  shift 2
  local b=$cache/build/$name
  # A build folder left by a failed run is reused: its configure checks are kept.
  nice -n 15 emcmake cmake -S "$cache/src/$name/$sub" -B "$b" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$VELT_WEB_NODE" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0077=NEW \
    -DCMAKE_PROJECT_INCLUDE="$here/deps-project.cmake" "$@" >"$b.log" 2>&1 ||
    { tail -40 "$b.log"; return 1; }
  nice -n 15 cmake --build "$b" -j"$jobs" >>"$b.log" 2>&1 || { tail -40 "$b.log"; return 1; }
  nice -n 15 cmake --install "$b" >>"$b.log" 2>&1 || { tail -40 "$b.log"; return 1; }
}

# Compiles C sources straight into a static library, without a configure step: SDL2 and
# SDL2_image carry their own settings for Emscripten, and configure checks are most of the time
# a build takes here.
direct_lib() {  # NAME LIBRARY.a FLAGS-ARRAY-NAME SOURCES...
  local name=$1 lib=$2
  local -n flags_ref=$3
  shift 3
  local b=$cache/build/$name
  rm -rf "$b" && mkdir -p "$b"
  printf '%s\n' "$@" | nice -n 15 xargs -P "$jobs" -I{} sh -c \
    'o="$0/$(echo "$1" | tr / _).o"; emcc -c "$1" -o "$o" '"${flags_ref[*]}"' || exit 255' \
    "$b" {} >"$b.log" 2>&1 || { tail -40 "$b.log"; return 1; }
  rm -f "$prefix/lib/$lib"
  emar rcs "$prefix/lib/$lib" "$b"/*.o
}

# A package file for CMake's find_package(NAME CONFIG) naming one static library.
write_cmake_config() {  # PACKAGE TARGET LIBRARY.a INCLUDE-DIRS LINK-LIBRARIES
  mkdir -p "$prefix/lib/cmake/$1"
  cat >"$prefix/lib/cmake/$1/$1Config.cmake" <<CONFIG
# Written by web/build-deps.sh for the static library it built.
get_filename_component(_prefix "\${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET $2)
  add_library($2 STATIC IMPORTED)
  set_target_properties($2 PROPERTIES
    IMPORTED_LOCATION "\${_prefix}/lib/$3"
    INTERFACE_INCLUDE_DIRECTORIES "$4"
    INTERFACE_LINK_LIBRARIES "$5")
endif()
set($1_FOUND TRUE)
CONFIG
}

build_sdl2() {
  local s=$cache/src/libsdl2/src
  local dirs=(. atomic audio audio/disk audio/dummy audio/emscripten cpuinfo dynapi events file
    filesystem/emscripten haptic haptic/dummy joystick joystick/emscripten joystick/virtual
    loadso/dlopen locale locale/emscripten misc misc/emscripten power power/emscripten render
    render/software render/opengles2 sensor sensor/dummy stdlib thread thread/generic timer
    timer/unix video video/dummy video/emscripten video/yuv2rgb)
  local srcs=() d
  for d in "${dirs[@]}"; do srcs+=("$s/$d"/*.c); done
  local flags=(-O2 -w "-I$cache/src/libsdl2/include")
  direct_lib libsdl2 libSDL2.a flags "${srcs[@]}"
  mkdir -p "$prefix/include/SDL2"
  cp "$cache/src/libsdl2/include"/*.h "$prefix/include/SDL2/"
  write_cmake_config SDL2 SDL2::SDL2 libSDL2.a '${_prefix}/include;${_prefix}/include/SDL2' ''
}

build_sdl2_image() {
  local s=$cache/src/libsdl2-image
  local flags=(-O2 -w -DLOAD_PNG -DLOAD_JPG -DLOAD_BMP "-I$prefix/include" "-I$prefix/include/SDL2")
  # Every format's file: the ones not enabled compile to the stubs IMG_Init refers to.
  local srcs=() f
  for f in "$s"/IMG*.c; do
    [ "$(basename "$f")" = IMG_WIC.c ] || srcs+=("$f")
  done
  direct_lib libsdl2-image libSDL2_image.a flags "${srcs[@]}"
  cp "$s/SDL_image.h" "$prefix/include/SDL2/"
  write_cmake_config SDL2_image SDL2_image::SDL2_image libSDL2_image.a \
    '${_prefix}/include/SDL2' \
    'SDL2::SDL2;${_prefix}/lib/libpng16.a;${_prefix}/lib/libjpeg.a;${_prefix}/lib/libz.a'
}

build_one() {
  case "$1" in
    zlib)
      local b=$cache/build/zlib
      rm -rf "$b" && cp -a "$cache/src/zlib" "$b"
      (cd "$b" && nice -n 15 emconfigure ./configure --static --prefix="$prefix" >"$b.log" 2>&1 &&
        nice -n 15 emmake make -j"$jobs" libz.a >>"$b.log" 2>&1 &&
        nice -n 15 emmake make install >>"$b.log" 2>&1) || { tail -40 "$b.log"; return 1; }
      ;;
    libpng1.6)
      cmake_lib libpng1.6 . -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DPNG_TOOLS=OFF -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DSKIP_INSTALL_PROGRAMS=ON
      ;;
    libjpeg-turbo)
      cmake_lib libjpeg-turbo . -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
      ;;
    libogg)
      cmake_lib libogg . -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
      ;;
    libvorbis)
      cmake_lib libvorbis . -DBUILD_TESTING=OFF -DOGG_ROOT="$prefix"
      ;;
    mpg123)
      cmake_lib mpg123 ports/cmake -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF \
        -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
      ;;
    freetype)
      # With our zlib: FreeType's own copy would clash with it at link time.
      cmake_lib freetype . -DFT_DISABLE_ZLIB=OFF -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
      ;;
    libsdl2) build_sdl2 ;;
    libsdl2-image) build_sdl2_image ;;
  esac
}

fetch_sources
for p in "${PACKAGES[@]}"; do
  [ -f "$cache/stamps/$p" ] && continue
  start=$(date +%s)
  build_one "$p"
  echo "built $(cat "$cache/src/$p.dir") in $(($(date +%s) - start)) s"
  touch "$cache/stamps/$p"
done
