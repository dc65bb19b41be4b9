# The web build (Emscripten): velt.html, velt.js and velt.wasm, the page's fonts in velt.data,
# and the bundled demo as a data package of its own (demo.data with its loader demo.js), made
# by the native velt-tool given as VELT_NATIVE_TOOL. Included from the top-level CMakeLists.txt
# after the libraries; web/build.sh configures it.

set(VELT_NATIVE_TOOL "" CACHE FILEPATH "velt-tool built for this machine (prepares the demo)")
set(VELT_WEB_FONTS "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf;/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf;/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"
    CACHE STRING "Font files shipped with the page (in its /fonts folder)")

# No fontconfig: faces are mapped to the files in /fonts. Files live in memory, so the glyph
# atlas is not written out as a font set file (a copy would only double the memory it takes).
target_compile_definitions(velt_text PRIVATE VELT_NO_FONTCONFIG VELT_FONT_DIR="/fonts"
                                             VELT_FONT_SET_IN_MEMORY)

set(_web ${CMAKE_CURRENT_SOURCE_DIR}/web)
file(GLOB _app_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/app/*.cpp)
add_executable(velt ${_app_srcs})
# No shared libraries here: the movie module (the decoder and FFmpeg) is linked into velt.
add_library(velt_movie_static STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/movie/movie_module.cpp)
target_link_libraries(velt_movie_static PUBLIC velt_movie_ffmpeg)
target_link_libraries(velt PRIVATE velt_engine velt_movie_static)
set_target_properties(velt PROPERTIES SUFFIX ".html")

set(_preload)
foreach(_font ${VELT_WEB_FONTS})
  get_filename_component(_name ${_font} NAME)
  # SHELL: keeps the repeated option from being merged into one.
  list(APPEND _preload "SHELL:--preload-file ${_font}@/fonts/${_name}")
endforeach()

target_link_options(velt PRIVATE
  # The engine's main loop runs as it is: waits and presents yield to the browser.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=1048576
  # Only the engine and SDL wait: the libraries under them (fonts, pictures, sound and movie
  # decoding, zlib) are never on the stack when it is unwound, and are left uninstrumented, which makes
  # them smaller and faster (FreeType building the glyph atlas at start most of all).
  -sASYNCIFY_REMOVE=@${_web}/asyncify-remove.json
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=8388608
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=['FS','HEAP8','addRunDependency','removeRunDependency']"
  # SDL2 built outside Emscripten's own port needs these from the JavaScript library.
  # (Read from a file: their names start with "$", which the shell would take for variables.)
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_web}/library-functions.json
  -sMINIFY_HTML=0
  --shell-file ${_web}/shell.html
  ${_preload})
set_property(TARGET velt APPEND PROPERTY LINK_DEPENDS ${_web}/shell.html
                                                      ${_web}/asyncify-remove.json)

# The demo, built by the native velt-tool and packed for the page.
file(GLOB_RECURSE _demo_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/games/demo/*)
list(FILTER _demo_srcs EXCLUDE REGEX "/games/demo/tools/")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/demo/.velt-build
  COMMAND ${VELT_NATIVE_TOOL} build ${CMAKE_CURRENT_SOURCE_DIR}/games/demo ${CMAKE_BINARY_DIR}/demo
  DEPENDS ${VELT_NATIVE_TOOL} ${_demo_srcs}
  COMMENT "Building the demo game into ${CMAKE_BINARY_DIR}/demo"
  VERBATIM)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/demo.data ${CMAKE_BINARY_DIR}/demo.js
  COMMAND ${Python3_EXECUTABLE} ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager.py
          ${CMAKE_BINARY_DIR}/demo.data --preload ${CMAKE_BINARY_DIR}/demo@/game
          --exclude .velt-build --js-output=${CMAKE_BINARY_DIR}/demo.js
  DEPENDS ${CMAKE_BINARY_DIR}/demo/.velt-build
  COMMENT "Packing the demo game for the page"
  VERBATIM)
add_custom_target(velt-demo-package ALL DEPENDS ${CMAKE_BINARY_DIR}/demo.data)

# The page's scripts beside velt.html.
foreach(_file velt-page.js velt-zip.js)
  configure_file(${_web}/${_file} ${CMAKE_BINARY_DIR}/${_file} COPYONLY)
endforeach()

# Vorbis's pkg-config file names only vorbisfile for a shared link; the static link needs the
# libraries under it too.
find_library(VELT_WEB_VORBIS vorbis REQUIRED)
find_library(VELT_WEB_OGG ogg REQUIRED)
target_link_libraries(velt PRIVATE ${VELT_WEB_VORBIS} ${VELT_WEB_OGG})
