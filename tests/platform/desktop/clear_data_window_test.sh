#!/bin/sh
# Clear data in the window on a real store file: a headless run plays coins and the consent into
# the file (and a second start takes its last-good copy), the window clears it past the gate, and a
# later start finds nothing, the last-good copy included. Exits 77 (skipped) without xvfb-run.
# Usage: clear_data_window_test.sh JELLYLIVE, from the repo root.
set -u
bin=$1
root=$(pwd)
if ! command -v xvfb-run >/dev/null 2>&1; then
    . "$root/tests/support/skip.sh"
    jl_skip "clear_data_window_test: xvfb-run is not installed (scripts/test installs it)"
fi
JL_WINDOW_LIB=1 . "$root/tests/platform/desktop/window_test.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
store="$out/store.db"
now=2024-02-04T10:00:00+08:00
fail() { echo "clear_data_window_test: $*"; [ -f "$out/log" ] && tail -n 30 "$out/log"; exit 1; }

printf 'setpref CurrentCoins int 4321\nsetpref PolicyConsent int 1\nsetpref Language text es\n' |
    "$bin" --headless --scene Home --seed 1 --now "$now" --store "$store" --script - >/dev/null 2>&1 || fail "could not play into the store"
printf 'pref CurrentCoins\n' | "$bin" --headless --scene Home --seed 1 --now "$now" --store "$store" --script - 2>/dev/null |
    grep -q '"value":4321' || fail "the store did not keep the coins"
[ -s "$store.lastgood" ] || fail "no last-good copy to clear"

run_window "$out" "$bin" --size 1280x720 --mute --scene Home --seed 1 --now "$now" --lang zh --store "$store" \
    --script "$root/tests/platform/desktop/clear_data_window.jlw"
status=$?
grep '^{' "$out/log"
[ "$status" -eq 0 ] || fail "the window run failed ($status)"
grep -q '{"pref":"CurrentCoins","value":null}' "$out/log" || fail "the coins are still stored"

after=$(printf 'pref CurrentCoins\npref PolicyConsent\npref Language\n' |
    "$bin" --headless --scene Splash --seed 1 --now "$now" --store "$store" --script - 2>/dev/null)
echo "$after"
[ "$(echo "$after" | grep -c '"value":null')" -eq 3 ] || fail "a later start found values again: $after"
echo "clear_data_window_test: the store file is empty after clear data, and stays so"
