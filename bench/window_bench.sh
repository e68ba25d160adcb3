#!/bin/sh
# The window's figures under Xvfb, one line each: "figure | value | target".
#   bench/window_bench.sh [BENCH]        (default build/release/jl_window_bench, the game's window with
#                                         the bench modes; run from the repo root)
# Frame rates are ratios to a clear-only loop at the same size in the same run (software GL copies
# every frame to the virtual screen, which dominates). Peak RSS is that of the game's process
# (/usr/bin/time -v), beside that of a window that only clears: the GL driver's own share.
# JL_BENCH_FRAMES=N sets the frames per loop (default 400). Exits 77 without xvfb-run.
set -u
bin=${1:-build/release/jl_window_bench}
root=$(pwd)
frames=${JL_BENCH_FRAMES:-400}
size=1280x720
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "window_bench: xvfb-run is not installed: skipped" >&2
    exit 77
fi
[ -x "$bin" ] || { echo "window_bench: no $bin (build the release preset first)" >&2; exit 2; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")  # the runs start in a scratch folder
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fixtures="$root/tests/fixtures/scenes/render"

# run NAME ARGS...: one run of the window under its own Xvfb; JSON to $out/NAME.json, RSS to $out/NAME.rss
run() {
    name=$1
    shift
    (cd "$out" && SDL_AUDIODRIVER=dummy /usr/bin/time -v -o "$out/$name.time" \
        xvfb-run -a -s "-screen 0 ${size}x24" "$bin" --size "$size" --mute "$@" >"$out/$name.log" 2>&1)
    grep -e '"bench"' -e '"benchClear"' "$out/$name.log" | tail -1 >"$out/$name.json"
    sed -n 's/.*Maximum resident set size (kbytes): *//p' "$out/$name.time" >"$out/$name.rss"
    if [ ! -s "$out/$name.json" ]; then
        echo "window_bench: $name gave no figures:" >&2
        tail -3 "$out/$name.log" >&2
    fi
}
field() {  # field NAME KEY
    sed -n "s/.*\"$2\":\([^,}]*\).*/\1/p" "$out/$1.json" | tr -d '"'
}
mb() { [ -s "$out/$1.rss" ] && awk '{printf "%.1f MB", $1 / 1024}' "$out/$1.rss"; }

run clear --bench-clear "$frames"
run busy --scenes "$fixtures" --scene Busy --bench "$frames"
run demo --scenes "$fixtures" --scene Demo --bench "$frames"
scenes=$(sed -n 's/.*"scenes": *\[\(.*\)\].*/\1/p' "$root/assets/scenes/build.json" | tr -d '"' | tr ',' ' ')
for s in $scenes; do run "scene_$s" --scene "$s" --bench "$frames"; done
# The live stream of scene 1, the game's busiest screen: the window play-through up to it, then a bench.
play="$root/tests/platform/desktop/window_game.jlw"
live=
if grep -q '^screenshot game_live.png' "$play" 2>/dev/null; then
    { sed -n '1,/^screenshot game_live.png/p' "$play" | grep -v '^screenshot'; echo "bench $frames"; } >"$out/live.jlw"
    run live --scenes "$root/assets/scenes" --seed 1 --now 2024-02-04T10:00:00+08:00 --script "$out/live.jlw"
    live=live
fi

echo "figure | value | target"
echo "clear-only loop, ${size} | $(field clear clearFps) fps | (reference)"
for r in busy demo $(for s in $scenes; do echo "scene_$s"; done) $live; do
    [ -s "$out/$r.json" ] || { echo "$r | did not run | -"; continue; }
    label=$(field "$r" bench)
    [ "$r" = live ] && label="$label, live stream"
    target="-"
    [ "$r" = busy ] && target=">= 0.70"
    echo "frame rate / clear-only, $label | $(field "$r" ratio) ($(field "$r" fps) / $(field "$r" clearFps) fps) | $target"
done
for r in busy demo $(for s in $scenes; do echo "scene_$s"; done) $live; do
    [ -s "$out/$r.json" ] || continue
    label=$(field "$r" bench)
    [ "$r" = live ] && label="$label, live stream"
    echo "game CPU per frame outside GL, $label | $(field "$r" cpuMsPerFrame) ms | < 1 ms"
    echo "draw calls per frame, $label | $(field "$r" drawCalls) | <= 20"
done
echo "start to first frame, Busy | $(field busy firstFrameSeconds) s | < 0.5 s"
for r in $(for s in $scenes; do echo "scene_$s"; done); do
    [ -s "$out/$r.json" ] && echo "start to first frame, $(field "$r" bench) | $(field "$r" firstFrameSeconds) s | < 0.5 s"
done
echo "peak RSS, Busy window (ours + GL driver) | $(mb busy) | < 80 MB"
for r in $(for s in $scenes; do echo "scene_$s"; done); do
    [ -s "$out/$r.json" ] && echo "peak RSS, $(field "$r" bench) window | $(mb "$r") | < 80 MB"
done
[ -n "$live" ] && [ -s "$out/live.json" ] && echo "peak RSS, play-through to the live stream | $(mb live) | < 80 MB"
echo "peak RSS, clear-only window (GL driver alone) | $(mb clear) | (reference)"
for r in clear busy $(for s in $scenes; do echo "scene_$s"; done); do
    [ -s "$out/$r.json" ] && echo "Private_Dirty / anonymous / Pss, $r | $(field "$r" privateDirtyMB) / $(field "$r" anonymousMB) / $(field "$r" pssMB) MB | measured"
done
for r in busy $(for s in $scenes; do echo "scene_$s"; done); do
    [ -s "$out/$r.json" ] && echo "pixels filled per frame / the screen's, $(field "$r" bench) | $(field "$r" pixels) / $(field "$r" screenPixels) | measured"
done
