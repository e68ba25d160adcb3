#!/bin/sh
# A window session becomes a test: the window is fed a mouse and a key (the hub's sign-in panel
# closed, the start button, a mould and OK in the workshop, a drag, Z) under Xvfb while it records
# (--record); the recording, replayed headless, must reach the state the window ended in (the scene
# and every stored value, which the recording checks at its end); with one of its taps left out, it
# must not. Exits 77 (skipped) where xvfb-run is not installed.
# Usage: record_replay_test.sh JELLYLIVE, from the repo root.
set -u
bin=$1
root=$(pwd)
case $bin in /*) ;; *) bin=$root/$bin ;; esac
JL_WINDOW_LIB=1 . "$root/tests/platform/desktop/window_test.sh"
need_xvfb record_replay_test
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
    echo "record_replay_test: $1"
    [ -f "$dir/log" ] && cat "$dir/log"
    [ -f "$dir/session.jls" ] && cat "$dir/session.jls"
    exit 1
}

# Window pixels of a 1280x720 window on the 1920x1080 canvas: x = 640 + X*2/3, y = 360 - Y*2/3.
cat >"$dir/feed.txt" <<'FEED'
# the weekly sign-in's close, at (560,200)
60 down 1013 227
64 up 1013 227
# the hub's start, at (0,-190)
120 down 640 487
125 up 640 487
# in the workshop: the first mould, at (-709,-450), then OK at (800,-200)
330 down 167 660
334 up 167 660
380 down 1173 493
384 up 1173 493
# a drag that ends anywhere, and a key
450 down 600 300
453 move 640 320
456 move 700 350
460 up 700 350
480 key z
560 quit
FEED
run_window "$dir" "$bin" --record "$dir/session.jls" --feed-events "$dir/feed.txt" --scene Home \
    --now 2024-02-04T10:00:00+08:00 --mute --scenes "$root/assets/scenes" || fail "the recording window failed"
[ -s "$dir/session.jls" ] || fail "no recording"
grep -q '^expect-scene 1$' "$dir/session.jls" || fail "the session did not reach the workshop"
for line in touch move release "key Z"; do
    grep -q "^$line" "$dir/session.jls" || fail "the recording has no '$line' line"
done

args=$(sed -n '1s/^# args: //p' "$dir/session.jls")
# The args line is split into words on purpose.
# shellcheck disable=SC2086
"$bin" --headless $args --script "$dir/session.jls" >"$dir/replay" 2>&1 || {
    cat "$dir/replay"
    fail "the headless replay did not reach the state the window ended in"
}

# Without the start button's tap the replay stays in the hub, and says so.
awk 'BEGIN { n = 0 } /^touch / { n++; if (n == 2) { skip = 1; next } } skip && /^release/ { skip = 0; next } { print }' \
    "$dir/session.jls" >"$dir/short.jls"
# shellcheck disable=SC2086
if "$bin" --headless $args --script "$dir/short.jls" >"$dir/short.out" 2>&1; then
    cat "$dir/short.out"
    fail "a replay without the start button's tap passed"
fi
grep -q '"expect":"scene == 1"' "$dir/short.out" || { cat "$dir/short.out"; fail "the short replay did not report the scene it ended in"; }
echo "record_replay_test: the window's session replays headless to the same scene and stored values"
