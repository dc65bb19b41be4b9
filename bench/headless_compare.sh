#!/bin/bash
# headless_compare.sh - plays the same headless runs with two builds of velt and compares every
# output byte for byte: screenshots every 25 frames (and a few odd ones), the variable dump, the
# mixed sound and the step trace. For changes that must not change what a game shows or when.
# Usage: bench/headless_compare.sh OLD_BUILD_DIR NEW_BUILD_DIR [BENCH_SCENE_DIR]
#   Each build dir holds velt and velt-tool. BENCH_SCENE_DIR (optional) is a source tree for
#   velt-tool build, e.g. the side-by-side bench scene; it is played idle and then clicked.
set -u
OLD=$(cd "${1:?usage: headless_compare.sh OLD_BUILD NEW_BUILD [SCENE]}" && pwd)
NEW=$(cd "${2:?usage: headless_compare.sh OLD_BUILD NEW_BUILD [SCENE]}" && pwd)
SCENE=${3:-}
HERE=$(cd "$(dirname "$0")/.." && pwd)
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

"$NEW/velt-tool" build "$HERE/games/demo" "$W/demo" >/dev/null || exit 2
[ -n "$SCENE" ] && { "$NEW/velt-tool" build "$SCENE" "$W/scene" >/dev/null || exit 2; }

# name game frames input-lines...
cases=()
add() { cases+=("$*"); }
seq_clicks() {  # from step to x y
    local f=$1
    while [ "$f" -lt "$3" ]; do echo "$f click $4 $5"; f=$((f + $2)); done
}
newgame() { seq_clicks 60 10 121 400 232; }

mkdir -p "$W/in"
{ echo "1 click 10 10"; } >"$W/in/title"
add "title-idle demo 900 title"
{ echo "1 click 10 10"; newgame; seq_clicks 200 97 2400 250 262
  printf '%s\n' "250 move 700 560" "333 move 300 200" "420 wheel 1" "470 rclick 400 300" \
      "640 rclick 400 300" "700 rclick 400 300" "1111 move 720 570" "1500 tap 400 300"; } \
    >"$W/in/sparse"
add "sparse-clicks demo 2400 sparse"
{ echo "1 click 10 10"; newgame; seq_clicks 200 151 2600 560 322; } >"$W/in/station"
add "station-slow demo 2600 station"
{ echo "1 click 10 10"; newgame; seq_clicks 130 10 1500 250 262; } >"$W/in/fast"
add "fast-clicks demo 1500 fast"
if [ -n "$SCENE" ]; then
    printf '%s\n' "500 move 300 300" "900 click 640 360" >"$W/in/scene"
    add "bench-scene scene 1200 scene"
fi

status=0
printf '%-16s %7s %6s  %s\n' case frames shots result
for c in "${cases[@]}"; do
    read -r name game frames input <<<"$c"
    for side in old new; do
        bin=$OLD; [ $side = new ] && bin=$NEW
        out="$W/$name-$side"; mkdir -p "$out"
        args=()
        for ((f = 0; f < frames; f += 25)); do args+=(--screenshot "$f:$out/s$f.png"); done
        for f in 7 13 101 333 777; do [ $f -lt "$frames" ] && args+=(--screenshot "$f:$out/s$f.png"); done
        "$bin/velt" "$W/$game" --headless --frames "$frames" --input "$W/in/$input" \
            --config-dir "$out/cfg" --save-dir "$out/save" --trace "$out/trace.txt" \
            --dump-vars "$out/vars.txt" --audio-out "$out/sound.wav" "${args[@]}" \
            2>"$out/stderr.txt"
        echo $? >"$out/rc"
        rm -rf "$out/cfg" "$out/save" "$out/stderr.txt"
    done
    shots=$(ls "$W/$name-new"/s*.png 2>/dev/null | wc -l)
    if diff -r "$W/$name-old" "$W/$name-new" >/dev/null; then
        result=identical
    else
        result="DIFFERENT: $(diff -rq "$W/$name-old" "$W/$name-new" | head -3 | tr '\n' ';')"
        status=1
    fi
    printf '%-16s %7s %6s  %s\n' "$name" "$frames" "$shots" "$result"
done
exit $status
