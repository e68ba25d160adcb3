#!/bin/sh
# Flushing the clear and the first draw at once (--gl-flush early) must draw the same pixels as
# flushing at the swap (the default), a clear that the first draw covers left out in both (the
# software rasteriser's profile): each game scene once it has settled, the hub in a window of another shape (the bars
# beside the canvas are the clear's), and the render fixture with a rotated mask (its stencil
# quads come first), screenshot for screenshot, byte for byte. Exits 77 (skipped) where xvfb-run is not installed.
# Usage: window_flush_test.sh JELLYLIVE, from the repo root.
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(pwd)
JL_WINDOW_LIB=1 . "$root/tests/platform/desktop/window_test.sh"
shot_set=flush
need_xvfb window_flush_test
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
scenes=$(sed -n 's/.*"scenes": *\[\(.*\)\].*/\1/p' "$root/assets/scenes/build.json" | tr -d '"' | tr ',' ' ')
: >"$out/game.jlw"
for s in $scenes; do printf 'scene %s\nwait 4\nscreenshot %s.png\n' "$s" "$s" >>"$out/game.jlw"; done
printf 'wait 1\nscreenshot Busy.png\n' >"$out/busy.jlw"
printf 'wait 4\nscreenshot Home_bars.png\n' >"$out/bars.jlw"
for mode in early swap; do
    mkdir -p "$out/$mode"
    run_window "$out/$mode" "$bin" --size 1280x720 --mute --gl-flush "$mode" --seed 1 \
        --scenes "$root/tests/fixtures/scenes/render" --scene Busy --script "$out/busy.jlw" ||
        { tail -n 20 "$out/$mode/log"; echo "window_flush_test: the Busy fixture did not run ($mode)"; exit 1; }
    mv "$out/$mode/log" "$out/$mode/busy.log"
    run_window "$out/$mode" "$bin" --size 1000x720 --mute --gl-flush "$mode" --seed 1 \
        --now 2024-02-04T10:00:00+08:00 --scenes "$root/assets/scenes" --scene Home --script "$out/bars.jlw" ||
        { tail -n 20 "$out/$mode/log"; echo "window_flush_test: the hub did not run ($mode)"; exit 1; }
    cat "$out/$mode/log" >>"$out/$mode/busy.log"
    run_window "$out/$mode" "$bin" --size 1280x720 --mute --gl-flush "$mode" --seed 1 \
        --now 2024-02-04T10:00:00+08:00 --scenes "$root/assets/scenes" --script "$out/game.jlw" ||
        { tail -n 20 "$out/$mode/log"; echo "window_flush_test: the game's scenes did not run ($mode)"; exit 1; }
    cat "$out/$mode/busy.log" >>"$out/$mode/log"
    grep -q "the frame is flushed $([ "$mode" = early ] && echo early || echo 'at the swap')" "$out/$mode/log" ||
        { echo "window_flush_test: the window did not flush as asked ($mode)"; exit 1; }
done
status=0
for s in $scenes Busy Home_bars; do
    check_shots "$out/early" "$s.png" || status=1
    cmp -s "$out/early/$s.png" "$out/swap/$s.png" || { echo "window_flush_test: $s differs between the flushes"; status=1; }
done
[ "$status" -eq 0 ] && echo "window_flush_test: $(echo $scenes Busy Home_bars | wc -w) screenshots the same either way"
exit "$status"
