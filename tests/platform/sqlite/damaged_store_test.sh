#!/bin/sh
# A store and its last-good copy both damaged: the headless run says so in error lines and goes on
# with an empty store; the window also tells the parent on screen (a notice until a tap), and the
# next start is clean. The window part is skipped without xvfb-run.
# Usage: damaged_store_test.sh JELLYLIVE, from the repo root.
set -u
bin=$1
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "damaged_store_test: $*"
    exit 1
}
scene="--scenes $root/tests/fixtures/scenes/render --scene Demo"

printf 'not a database' >"$work/store.db"
printf 'not one either' >"$work/store.db.lastgood"
# shellcheck disable=SC2086
printf 'setpref CurrentCoins int 1000\n' | "$bin" --headless $scene --store "$work/store.db" --script - >"$work/headless.out" 2>&1
status=$?
[ $status -eq 0 ] || fail "the headless run exited $status: $(cat "$work/headless.out")"
grep -q "nothing could be restored" "$work/headless.out" || fail "no error line says nothing could be restored: $(cat "$work/headless.out")"
ls "$work" | grep -q '^store.db.lastgood.corrupt-' || fail "the damaged copy was not kept aside: $(ls "$work")"
# shellcheck disable=SC2086
printf 'pref CurrentCoins\n' | "$bin" --headless $scene --store "$work/store.db" --script - >"$work/again.out" 2>&1
grep -q '"value":1000' "$work/again.out" || fail "the next start lost the new value: $(cat "$work/again.out")"
grep -q '"error"\|\[error\]' "$work/again.out" && fail "the next start is not clean: $(cat "$work/again.out")"

command -v xvfb-run >/dev/null 2>&1 || { echo "damaged_store_test: no xvfb-run, the window part is skipped"; exit 0; }
JL_WINDOW_LIB=1 . tests/platform/desktop/window_test.sh
mkdir "$work/window"
printf 'garbage' >"$work/window/store.db"
printf 'frames 3\nscreenshot notice.png\n' >"$work/window/notice.jlw"
# shellcheck disable=SC2086
run_window "$work/window" "$bin" --size 480x270 --mute $scene --store "$work/window/store.db" --script "$work/window/notice.jlw"
status=$?
[ $status -eq 0 ] || fail "the window exited $status: $(cat "$work/window/log")"
grep -q "tells the parent" "$work/window/log" || fail "the window did not tell the parent: $(cat "$work/window/log")"
check_shots "$work/window" notice.png || exit 1
echo "damaged_store_test: ok"
