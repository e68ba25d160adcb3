#!/bin/sh
# Whether two builds of the window draw the same pictures: each game scene once it has settled and
# the Busy render fixture, screenshot by each build under one Xvfb, compared byte for byte.
#   bench/same_pictures.sh OLD_JELLYLIVE NEW_JELLYLIVE   (from the repo root; both run on its assets)
# Prints one line a scene, "same" or "DIFFERS"; exits 1 when any differs, 77 without xvfb-run.
set -u
if [ "${1:-}" = --inner ]; then
    bin=$2 out=$3 root=$4
    scenes=$(sed -n 's/.*"scenes": *\[\(.*\)\].*/\1/p' "$root/assets/scenes/build.json" | tr -d '"' | tr ',' ' ')
    mkdir -p "$out"
    : >"$out/game.jlw"
    for s in $scenes; do printf 'scene %s\nwait 4\nscreenshot %s/%s.png\n' "$s" "$out" "$s" >>"$out/game.jlw"; done
    printf 'wait 1\nscreenshot %s/Busy.png\n' "$out" >"$out/busy.jlw"
    SDL_AUDIODRIVER=dummy "$bin" --size 1280x720 --mute --seed 1 --now 2024-02-04T10:00:00+08:00 \
        --scenes "$root/assets/scenes" --script "$out/game.jlw" >"$out/log" 2>&1
    SDL_AUDIODRIVER=dummy "$bin" --size 1280x720 --mute --seed 1 --scenes "$root/tests/fixtures/scenes/render" \
        --scene Busy --script "$out/busy.jlw" >>"$out/log" 2>&1
    exit 0
fi
[ $# -eq 2 ] || { echo "usage: bench/same_pictures.sh OLD_JELLYLIVE NEW_JELLYLIVE" >&2; exit 2; }
command -v xvfb-run >/dev/null 2>&1 || { echo "same_pictures: xvfb-run is not installed: skipped" >&2; exit 77; }
root=$(pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for side in old new; do
    bin=$1
    [ "$side" = new ] && bin=$2
    xvfb-run -a -s "-screen 0 1280x720x24" sh "$0" --inner "$bin" "$out/$side" "$root"
done
status=0
for f in "$out"/old/*.png; do
    s=$(basename "$f" .png)
    if cmp -s "$f" "$out/new/$s.png"; then echo "$s: same"; else echo "$s: DIFFERS"; status=1; fi
done
[ -e "$out/old/Busy.png" ] || { echo "same_pictures: the old build drew nothing (see its log)"; cat "$out/old/log"; exit 2; }
exit "$status"
