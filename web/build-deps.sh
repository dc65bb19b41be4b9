#!/usr/bin/env bash
# Builds the libraries of the web build with Emscripten from Debian's source packages:
# zlib, libpng, libjpeg-turbo, SDL2, SDL2_image, FreeType, Ogg, Vorbis and mpg123, as static
# libraries installed into CACHE_DIR/prefix, and FFmpeg cut down to what the movie decoder reads. Sources are fetched with `apt-get source` through a
# private sources list made from the system's own (the system's apt configuration is not touched).
# Each library is compiled straight from its sources with settings written here for Emscripten,
# without its own configure step: configure checks compile and link a test program each (seconds
# apiece with emcc) and were most of the time the build took.
# Each library is built once; delete its stamp in CACHE_DIR/stamps to build it again.
#   web/build-deps.sh CACHE_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 CACHE_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
cache=$(realpath -m "$1")
prefix=$cache/prefix
jobs=${VELT_WEB_JOBS:-2}
# VELT_WEB_NICE=N runs the library builds at that niceness; by default they run at the caller's.
run=()
[ -n "${VELT_WEB_NICE:-}" ] && run=(nice -n "$VELT_WEB_NICE")
mkdir -p "$cache"/{src,stamps,build} "$prefix"
# shellcheck source=web/emscripten-env.sh
source "$here/emscripten-env.sh" "$cache"

# Debian names of the source packages, in build order.
PACKAGES=(zlib libpng1.6 libjpeg-turbo libsdl2 libsdl2-image libogg libvorbis mpg123 freetype ffmpeg)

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
  # All packages at once: the time goes into waiting for the mirror.
  local pids=() failed=0 pid
  for p in "${missing[@]}"; do
    fetch_one "$p" "$codename" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
  done
  return $failed
}

fetch_one() {  # PACKAGE CODENAME
  local p=$1 dl=$cache/src/dl-$1
  rm -rf "$dl" && mkdir -p "$dl"
  # Files one by one through apt's own downloader: a missing upstream signature (.asc) is no
  # reason to fail, and some mirrors serve the release's own sources but not the updates'.
  fetch_package "$dl" "$p" || fetch_package "$dl" "$p/$2" || { echo "cannot fetch $p" >&2; return 1; }
  local dsc name
  dsc=$(ls "$dl"/*.dsc | head -n1)
  name=$(basename "$dsc" .dsc)
  rm -rf "${cache:?}/src/$p"
  dpkg-source --no-check -x "$dsc" "$cache/src/$p" >/dev/null
  # dpkg-source leaves a copy of the original tarball beside the unpacked folder.
  rm -rf "$dl" "$cache/src/${name%%_*}"_*.orig*
  echo "$name" >"$cache/src/$p.dir"
  echo "fetched $name"
}

# --- builds -------------------------------------------------------------------------------------
# Compiles C sources into a static library in PREFIX/lib. The files go to emcc a few at a time
# (each emcc start costs a Python start), each group from one folder into a folder of its own,
# so that equal file names in different folders do not meet. FLAGS must hold no spaces within
# one flag: settings with strings go into a header given with -include.
direct_lib() {  # NAME LIBRARY.a FLAGS-ARRAY-NAME SOURCES...
  local name=$1 lib=$2
  local -n flags_ref=$3
  shift 3
  local b=$cache/build/$name
  case "$b" in *' '*) echo "the build folder must not contain spaces: $b" >&2; return 1 ;; esac
  rm -rf "$b" && mkdir -p "$b"
  local f d last='' count=0 group=0 line=()
  : >"$b/groups"
  for f in "$@"; do
    d=${f%/*}
    if [ "$d" != "$last" ] || [ $count -ge 6 ]; then
      [ ${#line[@]} -gt 0 ] && echo "g$group ${line[*]}" >>"$b/groups"
      group=$((group + 1))
      count=0
      line=()
      last=$d
    fi
    line+=("$f")
    count=$((count + 1))
  done
  [ ${#line[@]} -gt 0 ] && echo "g$group ${line[*]}" >>"$b/groups"
  VELT_FLAGS="${flags_ref[*]}" "${run[@]}" xargs -P "$jobs" -L 1 sh -c \
    'mkdir -p "$0/$1" && cd "$0/$1" && shift && emcc -c "$@" $VELT_FLAGS || exit 255' \
    "$b" <"$b/groups" >"$b.log" 2>&1 || { tail -40 "$b.log"; return 1; }
  rm -f "$prefix/lib/$lib"
  "${run[@]}" emar rcs "$prefix/lib/$lib" "$b"/g*/*.o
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

# A pkg-config file for one static library.
write_pc() {  # NAME VERSION LIBS [CFLAGS]
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $1 for the web build (web/build-deps.sh)
Version: $2
Libs: -L\${libdir} $3
Cflags: -I\${includedir} ${4:-}
PC
}

build_zlib() {
  local s=$cache/src/zlib
  local flags=(-O2 -w -DHAVE_UNISTD_H -DHAVE_STDARG_H -D_LARGEFILE64_SOURCE=1 -DHAVE_HIDDEN)
  direct_lib zlib libz.a flags "$s"/*.c
  cp "$s/zlib.h" "$s/zconf.h" "$prefix/include/"
  write_pc zlib 1.2.13 -lz
}

build_libpng() {
  local s=$cache/src/libpng1.6 b=$cache/build/libpng-include
  mkdir -p "$b"
  cp "$s/scripts/pnglibconf.h.prebuilt" "$b/pnglibconf.h"
  local flags=(-O2 -w "-I$b" "-I$prefix/include")
  local srcs=() f
  for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans \
    pngwio pngwrite pngwtran pngwutil; do
    srcs+=("$s/$f.c")
  done
  direct_lib libpng1.6 libpng16.a flags "${srcs[@]}"
  cp "$s/png.h" "$s/pngconf.h" "$b/pnglibconf.h" "$prefix/include/"
  ln -sf libpng16.a "$prefix/lib/libpng.a"
  write_pc libpng16 1.6.39 "-lpng16 -lz"
}

build_libjpeg() {
  local s=$cache/src/libjpeg-turbo b=$cache/build/libjpeg-include
  mkdir -p "$b"
  cat >"$b/jconfig.h" <<'H'
#define JPEG_LIB_VERSION 62
#define LIBJPEG_TURBO_VERSION 2.1.5
#define LIBJPEG_TURBO_VERSION_NUMBER 2001005
#define C_ARITH_CODING_SUPPORTED 1
#define D_ARITH_CODING_SUPPORTED 1
#define MEM_SRCDST_SUPPORTED 1
#define BITS_IN_JSAMPLE 8
H
  cat >"$b/jconfigint.h" <<'H'
#define BUILD "velt-web"
#undef inline
#define INLINE __inline__ __attribute__((always_inline))
#define THREAD_LOCAL
#define PACKAGE_NAME "libjpeg-turbo"
#define VERSION "2.1.5"
#define SIZEOF_SIZE_T 4
#define HAVE_BUILTIN_CTZL
#define FALLTHROUGH __attribute__((fallthrough));
H
  sed 's/@COPYRIGHT_YEAR@/1991-2022/' "$s/jversion.h.in" >"$b/jversion.h"
  local flags=(-O2 -w "-I$b" "-I$s")
  local srcs=() f
  for f in jcapimin jcapistd jccoefct jccolor jcdctmgr jchuff jcicc jcinit jcmainct jcmarker \
    jcmaster jcomapi jcparam jcphuff jcprepct jcsample jctrans jdapimin jdapistd jdatadst \
    jdatasrc jdcoefct jdcolor jddctmgr jdhuff jdicc jdinput jdmainct jdmarker jdmaster jdmerge \
    jdphuff jdpostct jdsample jdtrans jerror jfdctflt jfdctfst jfdctint jidctflt jidctfst \
    jidctint jidctred jquant1 jquant2 jutils jmemmgr jmemnobs jaricom jcarith jdarith jsimd_none; do
    srcs+=("$s/$f.c")
  done
  direct_lib libjpeg-turbo libjpeg.a flags "${srcs[@]}"
  cp "$s/jpeglib.h" "$s/jmorecfg.h" "$s/jerror.h" "$b/jconfig.h" "$prefix/include/"
  write_pc libjpeg 2.1.5 -ljpeg
}

build_libogg() {
  local s=$cache/src/libogg
  mkdir -p "$prefix/include/ogg"
  # The sizes of Emscripten's wasm32 types.
  cat >"$prefix/include/ogg/config_types.h" <<'H'
#ifndef __CONFIG_TYPES_H__
#define __CONFIG_TYPES_H__
#include <stdint.h>
typedef int16_t ogg_int16_t;
typedef uint16_t ogg_uint16_t;
typedef int32_t ogg_int32_t;
typedef uint32_t ogg_uint32_t;
typedef int64_t ogg_int64_t;
typedef uint64_t ogg_uint64_t;
#endif
H
  cp "$s/include/ogg/ogg.h" "$s/include/ogg/os_types.h" "$prefix/include/ogg/"
  local flags=(-O2 -w "-I$prefix/include")
  direct_lib libogg libogg.a flags "$s/src/bitwise.c" "$s/src/framing.c"
  write_pc ogg 1.3.5 -logg
}

build_libvorbis() {
  local s=$cache/src/libvorbis
  local flags=(-O2 -w "-I$s/include" "-I$s/lib" "-I$prefix/include")
  local srcs=() f
  for f in mdct smallft block envelope window lsp lpc analysis synthesis psy info floor1 floor0 \
    res0 mapping0 registry codebook sharedbook lookup bitrate vorbisfile; do
    srcs+=("$s/lib/$f.c")
  done
  direct_lib libvorbis libvorbis.a flags "${srcs[@]}"
  mkdir -p "$prefix/include/vorbis"
  cp "$s/include/vorbis/codec.h" "$s/include/vorbis/vorbisfile.h" "$prefix/include/vorbis/"
  write_pc vorbis 1.3.7 "-lvorbis -logg"
  # vorbisfile is compiled into libvorbis.a.
  write_pc vorbisfile 1.3.7 "-lvorbis -logg"
}

build_mpg123() {
  local s=$cache/src/mpg123 b=$cache/build/mpg123-include
  mkdir -p "$b"
  # The generic decoder in floating point; off_t is 64 bits on Emscripten, so there are no
  # large-file aliases.
  cat >"$b/config.h" <<'H'
#define ACCURATE_ROUNDING 1
#define CCALIGN 1
#define DEFAULT_OUTPUT_MODULE "dummy"
#define FRAME_INDEX 1
#define GAPLESS 1
#define HAVE_ATOLL 1
#define HAVE_DIRENT_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_LIMITS_H 1
#define HAVE_LOCALE_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRERROR 1
#define HAVE_STRING_H 1
#define HAVE_STRINGS_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TIME_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define IEEE_FLOAT 1
#define INDEX_SIZE 1000
#define LFS_ALIAS_BITS 64
#define LT_MODULE_EXT ".so"
#define PACKAGE_NAME "mpg123"
#define PACKAGE_VERSION "1.31.2"
#define PKGLIBDIR "lib/mpg123"
#define SIZEOF_LONG 4
#define SIZEOF_OFF_T 8
#define STDERR_FILENO 2
#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define USE_NEW_HUFFTABLE 1
H
  local api
  api=$(sed -n 's/^API_VERSION=//p' "$s/configure.ac")
  sed -e "s/@PACKAGE_VERSION@/1.31.2/" -e "s/@API_VERSION@/$api/" \
    -e "s/@INCLUDE_STDLIB_H@/#include <stdlib.h>/" \
    -e "s/@INCLUDE_SYS_TYPE_H@/#include <sys\/types.h>/" -e "s/@BUILD_NO_LARGENAME@/1/" \
    "$s/src/libmpg123/mpg123.h.in" >"$b/mpg123.h"
  local flags=(-O2 -w -DOPT_GENERIC -DREAL_IS_FLOAT "-I$b" "-I$s/src" "-I$s/src/compat"
    "-I$s/src/libmpg123")
  local srcs=() f
  for f in parse frame format dct64 equalizer id3 optimize readers tabinit libmpg123 index icy \
    icy2utf8 layer1 layer2 layer3 ntom synth_8bit synth synth_s32 synth_real stringbuf feature; do
    srcs+=("$s/src/libmpg123/$f.c")
  done
  direct_lib mpg123 libmpg123.a flags "$s/src/compat/compat.c" "$s/src/compat/compat_str.c" \
    "${srcs[@]}"
  cp "$b/mpg123.h" "$s/src/libmpg123/fmt123.h" "$prefix/include/"
  write_pc libmpg123 1.31.2 -lmpg123
}

build_freetype() {
  local s=$cache/src/freetype b=$cache/build/freetype-include
  mkdir -p "$b"
  # The modules for TrueType and OpenType faces (and their collections), anti-aliased and mono;
  # the others (Type 1, bitmap and SVG faces) are left out.
  grep -E '\b(autofit_module_class|tt_driver_class|cff_driver_class|psaux_module_class|psnames_module_class|pshinter_module_class|sfnt_module_class|ft_smooth_renderer_class|ft_raster1_renderer_class)\b' \
    "$s/include/freetype/config/ftmodule.h" >"$b/velt-ftmodule.h"
  echo '#define FT_CONFIG_MODULES_H "velt-ftmodule.h"' >"$b/velt-ftconfig.h"
  # With SSE2 (WebAssembly's SIMD standing in for it), FreeType flattens curves the way it does
  # on x86-64, by forward differencing instead of splitting them in halves; the two ways can
  # differ by a few levels at an edge pixel, and the web build draws the same glyphs as the
  # native one.
  local flags=(-O2 -w -msimd128 -msse2 -DFT2_BUILD_LIBRARY -DFT_CONFIG_OPTION_SYSTEM_ZLIB -include
    "$b/velt-ftconfig.h" "-I$b" "-I$s/include" "-I$prefix/include")
  local srcs=() f
  for f in ftsystem ftdebug ftinit ftbase ftbbox ftbdf ftbitmap ftcid ftfstype ftgasp ftglyph \
    ftgxval ftmm ftotval ftpatent ftpfr ftstroke ftsynth fttype1 ftwinfnt; do
    srcs+=("$s/src/base/$f.c")
  done
  for f in autofit/autofit truetype/truetype cff/cff sfnt/sfnt psaux/psaux psnames/psnames \
    pshinter/pshinter smooth/smooth raster/raster gzip/ftgzip; do
    srcs+=("$s/src/$f.c")
  done
  direct_lib freetype libfreetype.a flags "${srcs[@]}"
  rm -rf "$prefix/include/freetype2"
  mkdir -p "$prefix/include/freetype2"
  cp -r "$s/include/freetype" "$s/include/ft2build.h" "$prefix/include/freetype2/"
  write_pc freetype2 24.1.18 "-lfreetype -lz" "-I\${includedir}/freetype2"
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
  # PNG (read and written), JPEG (read) and BMP; the other formats' files compile to the stubs
  # IMG_Init refers to.
  local flags=(-O2 -w -DLOAD_PNG -DLOAD_JPG -DLOAD_BMP -DSDL_IMAGE_SAVE_JPG=0 "-I$prefix/include"
    "-I$prefix/include/SDL2")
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

# FFmpeg is the one library built with its own configure and make: its settings are too many to
# write here. Both run with Emscripten's clang called directly (the flags emcc would give it)
# instead of emcc, whose start alone costs more than a compile, and configure's link checks use
# wasm-ld against Emscripten's libraries, the functions its JavaScript libraries provide being
# allowed to stay undefined. Only the demuxers, parsers and decoders of the movies the engine
# plays are built (both the fixed- and floating-point MPEG audio decoders, so that the one picked
# is the one the native build picks), and no programs, assembly, threads, network or devices.
build_ffmpeg() {
  local s=$cache/src/ffmpeg b=$cache/build/ffmpeg t=$cache/build/ffmpeg-tools
  local llvm version sysroot
  llvm=$(em-config LLVM_ROOT)
  version=$(em-config CLANG_ADD_VERSION)
  sysroot=$(em-config CACHE)/sysroot
  rm -rf "$b" "$t" && mkdir -p "$b" "$t"
  printf '#!/bin/sh\nexec %s %s "$@"\n' "$llvm/clang${version:+-$version}" "$(emcc --cflags)" \
    >"$t/cc"
  cat "$(em-config EMSCRIPTEN_ROOT)"/src/library*.js | grep -oE '^\s+[A-Za-z_$][A-Za-z0-9_$]*\s*:' | sed -E 's/^\s+//; s/\s*:$//' |
    grep -vE '__(deps|sig|proxy|postset|import|inline)$' | sort -u >"$t/js-functions.txt"
  printf '#!/bin/sh\nexec %s "$@" -L%s -lc -ldlmalloc -lcompiler_rt -lstubs --allow-undefined-file=%s --no-entry --export-if-defined=main\n' \
    "$llvm/wasm-ld${version:+-$version}" "$sysroot/lib/wasm32-emscripten" "$t/js-functions.txt" \
    >"$t/ld"
  chmod +x "$t/cc" "$t/ld"
  local ar=$llvm/llvm-ar${version:+-$version} ranlib=$llvm/llvm-ranlib${version:+-$version}
  local nm=$llvm/llvm-nm${version:+-$version}
  (cd "$b" && "${run[@]}" "$s/configure" --prefix="$prefix" --enable-cross-compile \
    --target-os=none --arch=x86_32 --cpu=generic --cc="$t/cc" --ld="$t/ld" --ar="$ar" \
    --ranlib="$ranlib" --nm="$nm -g" --strip=true --pkg-config=false --optflags=-O2 \
    --disable-everything --disable-autodetect --disable-programs --disable-doc --disable-asm \
    --disable-network --disable-pthreads --disable-w32threads --disable-os2threads \
    --disable-debug --disable-runtime-cpudetect --disable-avdevice --disable-avfilter \
    --disable-postproc --disable-iconv --disable-faan --disable-pixelutils \
    --enable-demuxer=mpegps,mpegvideo,ogg --enable-parser=mpegvideo,mpegaudio,vorbis \
    --enable-decoder=mpeg1video,mpeg2video,theora,mp1,mp1float,mp2,mp2float,mp3,mp3float,vorbis,pcm_s16le,pcm_s16be \
    >configure.log 2>&1) || { tail -40 "$b/configure.log"; return 1; }
  "${run[@]}" make -C "$b" -j"$jobs" install-libs install-headers >"$b.log" 2>&1 ||
    { tail -40 "$b.log"; return 1; }
  # The pkg-config files name the prefix wherever the cache is.
  sed -i -e 's|^prefix=.*|prefix=${pcfiledir}/../..|' -e 's|^libdir=.*|libdir=${prefix}/lib|' \
    -e 's|^includedir=.*|includedir=${prefix}/include|' "$prefix"/lib/pkgconfig/lib{avcodec,avformat,avutil,swscale,swresample}.pc
}

build_one() {
  case "$1" in
    zlib) build_zlib ;;
    libpng1.6) build_libpng ;;
    libjpeg-turbo) build_libjpeg ;;
    libogg) build_libogg ;;
    libvorbis) build_libvorbis ;;
    mpg123) build_mpg123 ;;
    freetype) build_freetype ;;
    libsdl2) build_sdl2 ;;
    libsdl2-image) build_sdl2_image ;;
    ffmpeg) build_ffmpeg ;;
  esac
}

start=$(date +%s)
fetch_sources
echo "sources ready in $(($(date +%s) - start)) s"
mkdir -p "$prefix/include" "$prefix/lib"
for p in "${PACKAGES[@]}"; do
  [ -f "$cache/stamps/$p" ] && continue
  start=$(date +%s)
  build_one "$p"
  echo "built $(cat "$cache/src/$p.dir") in $(($(date +%s) - start)) s"
  touch "$cache/stamps/$p"
done
