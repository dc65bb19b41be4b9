# Sourced by the web build scripts: checks for Emscripten (installing Debian's package when it is
# missing) and sets up what Debian's packaging needs.
#   source web/emscripten-env.sh CACHE_DIR
if ! command -v emcc >/dev/null || ! command -v dpkg-source >/dev/null; then
  _sudo=()
  [ "$(id -u)" -ne 0 ] && _sudo=(sudo)
  "${_sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${_sudo[@]}" apt-get install -y --no-install-recommends \
    emscripten dpkg-dev
  unset _sudo
fi
# Debian's emcc runs python3 from PATH; the system's own is the one it is packaged for.
[ -x /usr/bin/python3 ] && export EMSDK_PYTHON=/usr/bin/python3
# Emscripten's JavaScript tools need acorn, which Debian installs outside node's default path.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Programs built during configure checks run under node; node's fetch would make them try to
# fetch their .wasm file instead of reading it.
mkdir -p "$1/bin"
VELT_WEB_NODE=$1/bin/node
if [ ! -x "$VELT_WEB_NODE" ]; then
  printf '#!/bin/sh\nexec node --no-experimental-fetch "$@"\n' >"$VELT_WEB_NODE"
  chmod +x "$VELT_WEB_NODE"
fi
export VELT_WEB_NODE
