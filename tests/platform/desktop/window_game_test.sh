#!/bin/sh
# Plays the game's own scenes in the window under Xvfb (window_game.jlw: splash, hub, skin shop, a
# whole play-through of scene "1", the tea shop) and fails when the run fails or a screenshot the
# script takes is missing, blank or a single colour. Exits 77 (skipped) where xvfb-run is not
# installed. With JL_KEEP_SCREENSHOTS=DIR the PNGs are copied there.
# Usage: window_game_test.sh JELLYLIVE, from the repo root.
set -u
bin=$1
root=$(pwd)
script="$root/tests/platform/desktop/window_game.jlw"
if ! command -v xvfb-run >/dev/null 2>&1; then
    . "$root/tests/support/skip.sh"
    jl_skip "window_game_test: xvfb-run is not installed (scripts/test installs it)"
fi
JL_WINDOW_LIB=1 . "$root/tests/platform/desktop/window_test.sh"
shot_set=game
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The game's scenes with the helping hand's wait cut from 4 s to 1.5 s (its setting in the scene
# data), so that the script's many hint screenshots wait less; the hand itself is the same.
# Beside the copy, the rest of assets/ as links: scenes find their skeletons next to them.
mkdir -p "$out/assets/scenes"
for d in "$root"/assets/*; do [ "$d" = "$root/assets/scenes" ] || ln -s "$d" "$out/assets/"; done
cp -R "$root"/assets/scenes/. "$out/assets/scenes/"
find "$out/assets/scenes" -name '*.json' -exec sed -i 's/"type": "HintHand",/"type": "HintHand", "idleSeconds": 1.5,/' {} +
# A fixed seed and date: the sign-in panel, the viewer's request and the orders are the same each run.
run_window "$out" "$bin" --size 1280x720 --mute --scenes "$out/assets/scenes" --seed 1 \
    --now 2024-02-04T10:00:00+08:00 --script "$script"
status=$?
# The log lines of the game are many; the driver's own lines are JSON.
grep '^{' "$out/log"
[ "$status" -eq 0 ] || { tail -n 40 "$out/log"; echo "window_game_test: jellylive exited $status"; exit 1; }
shots=$(sed -n 's/^screenshot  *\([^ ]*\).*/\1/p' "$script")
# shellcheck disable=SC2086
check_shots "$out" $shots || exit 1
echo "window_game_test: $(echo $shots | wc -w) screenshots look drawn"
