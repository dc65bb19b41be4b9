#!/bin/bash
# idle_cpu_probe.sh - CPU of velt idling on a scene under an X server, per thread, from the
# kernel's tick counters (/proc/PID/task/*/stat, utime + stime), after the scene has settled.
# Usage: DISPLAY=:97 bench/idle_cpu_probe.sh BUILD_DIR SCENE_SOURCE_DIR [IDLE_S] [SETTLE_S]
#   BUILD_DIR holds velt and velt-tool; the scene is built with velt-tool build. An X server must
#   be running on $DISPLAY (e.g. `Xvfb :97 -screen 0 1920x1080x24 &`).
set -u
BUILD=$(cd "${1:?usage: idle_cpu_probe.sh BUILD_DIR SCENE_DIR [IDLE_S] [SETTLE_S]}" && pwd)
SCENE=${2:?usage: idle_cpu_probe.sh BUILD_DIR SCENE_DIR [IDLE_S] [SETTLE_S]}
IDLE_S=${3:-30}
SETTLE_S=${4:-5}
: "${DISPLAY:?set DISPLAY to a running X server}"
W=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$W"' EXIT
"$BUILD/velt-tool" build "$SCENE" "$W/game" >/dev/null || exit 2
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$BUILD/velt" "$W/game" --stats \
    --config-dir "$W/cfg" --save-dir "$W/save" 2>"$W/stderr.txt" &
pid=$!
sleep "$SETTLE_S"
ticks() {  # tid name ticks, one line per thread
    for t in /proc/$pid/task/*; do
        local stat name
        stat=$(cat "$t/stat" 2>/dev/null) || continue
        name=${stat#*(}; name=${name%%)*}
        set -- ${stat##*) }
        echo "${t##*/} ${name// /_} $((${12} + ${13}))"
    done
}
ticks >"$W/t0"
sleep "$IDLE_S"
ticks >"$W/t1"
hz=$(getconf CLK_TCK)
echo "velt idle for ${IDLE_S} s after ${SETTLE_S} s (ticks of 1/${hz} s):"
total=0
while read -r tid name t1; do
    t0=$(awk -v t="$tid" '$1 == t {print $3}' "$W/t0")
    d=$((t1 - ${t0:-0}))
    total=$((total + d))
    printf '  thread %-8s %-16s %5d ticks  %6.2f %% of a core\n' "$tid" "$name" "$d" \
        "$(echo "100 * $d / $hz / $IDLE_S" | bc -l)"
done <"$W/t1"
printf '  all threads                       %5d ticks  %6.2f %% of a core\n' "$total" \
    "$(echo "100 * $total / $hz / $IDLE_S" | bc -l)"
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
grep "velt stats" "$W/stderr.txt" | tail -2
