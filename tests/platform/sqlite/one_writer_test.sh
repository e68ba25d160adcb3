#!/bin/sh
# One writer on a store file: while one game holds it (a headless run waiting for its script), a
# second headless run refuses with exit 2 and an error naming the store (also through a symbolic or
# a hard link to it), and a second window shows
# its notice and closes with exit 1; neither reads or writes the store. The window part is skipped
# without xvfb-run. Usage: one_writer_test.sh JELLYLIVE, from the repo root.
set -u
bin=$1
work=$(mktemp -d)
holder=
cleanup() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
store=$work/store.db
scene="--scenes tests/fixtures/scenes/render --scene Demo"
fail() {
    echo "one_writer_test: $*"
    exit 1
}

mkfifo "$work/in"
# shellcheck disable=SC2086
"$bin" --headless $scene --store "$store" --script - <"$work/in" >"$work/holder.out" 2>&1 &
holder=$!
exec 3>"$work/in"
printf 'setpref CurrentCoins int 700\necho held\n' >&3
i=0
until grep -q '"echo":"held"' "$work/holder.out"; do
    i=$((i + 1))
    [ $i -gt 200 ] && fail "the first game did not start: $(cat "$work/holder.out")"
    sleep 0.05
done

# shellcheck disable=SC2086
echo 'setpref CurrentCoins int 5000' | "$bin" --headless $scene --store "$store" --script - >"$work/second.out" 2>&1
status=$?
[ $status -eq 2 ] || fail "a second headless run on a held store exited $status, not 2: $(cat "$work/second.out")"
grep -q "in use" "$work/second.out" || fail "the refusal does not say the store is in use: $(cat "$work/second.out")"
grep -q "$store" "$work/second.out" || fail "the refusal does not name the store"

# Another name for the same file: a symbolic link in another folder, and a hard link.
mkdir "$work/other"
ln -s "$store" "$work/other/sym.db"
ln "$store" "$work/other/hard.db"
for name in sym.db hard.db; do
    # shellcheck disable=SC2086
    echo 'setpref CurrentCoins int 5000' | "$bin" --headless $scene --store "$work/other/$name" --script - >"$work/$name.out" 2>&1
    status=$?
    [ $status -eq 2 ] || fail "a second run through the $name link exited $status, not 2: $(cat "$work/$name.out")"
done

if command -v xvfb-run >/dev/null 2>&1; then
    JL_WINDOW_LIB=1 . tests/platform/desktop/window_test.sh
    mkdir "$work/window"
    # shellcheck disable=SC2086
    run_window "$work/window" "$bin" $(echo $scene | sed "s|tests/|$PWD/tests/|") --store "$store" --frames 30
    status=$?
    [ $status -eq 1 ] || fail "a second window exited $status, not 1: $(cat "$work/window/log")"
    grep -q "already open" "$work/window/log" || fail "the second window did not log that the game is already open"
else
    echo "one_writer_test: no xvfb-run, the window part is skipped"
fi

printf 'pref CurrentCoins\n' >&3
exec 3>&-
wait "$holder"
holder=
grep -q '"pref":"CurrentCoins","value":700' "$work/holder.out" || fail "the first game lost its value: $(cat "$work/holder.out")"
# shellcheck disable=SC2086
echo 'pref CurrentCoins' | "$bin" --headless $scene --store "$store" --script - >"$work/after.out" 2>&1
grep -q '"pref":"CurrentCoins","value":700' "$work/after.out" || fail "the store changed: $(cat "$work/after.out")"
echo "one_writer_test: ok"
