#!/bin/sh
# A tool or package that is missing skips what needs it outside CI and fails it under CI=true: the
# clock tests without faketime, and the browser tests when nothing can be installed (no apt-get,
# no dpkg: a PATH holding only the shells and dirname).
# Usage: missing_dependency_test.sh, from the repo root.
set -u
root=$(pwd)
bare=$(mktemp -d)
trap 'rm -rf "$bare"' EXIT
for tool in sh bash dirname; do ln -s "$(command -v "$tool")" "$bare/$tool"; done
status=0
# expect NAME CI WANT_STATUS WANT_TEXT COMMAND...
expect() {
    name=$1 ci=$2 want=$3 text=$4
    shift 4
    out=$(env -i PATH="$bare" HOME="$bare" CI="$ci" "$@" 2>&1)
    got=$?
    if [ "$got" -ne "$want" ] || ! printf '%s\n' "$out" | grep -q "$text"; then
        echo "missing_dependency_test: $name (CI=$ci) exited $got, wanted $want with \"$text\":"
        printf '%s\n' "$out" | tail -n 5
        status=1
    fi
}
expect "the clock tests" "" 77 "faketime is not installed: skipped" \
    "$bare/sh" "$root/tests/clock/run_faketime.sh" jellylive tests/clock/signin_across_midnight.clock
expect "the clock tests" true 1 "faketime is not installed: FAILED" \
    "$bare/sh" "$root/tests/clock/run_faketime.sh" jellylive tests/clock/signin_across_midnight.clock
expect "the browser tests" "" 0 "SKIPPED: the browser tests: Emscripten could not be installed" \
    "$bare/bash" "$root/web/tests/run"
expect "the browser tests" true 1 "FAILED: the browser tests: Emscripten could not be installed" \
    "$bare/bash" "$root/web/tests/run"
[ "$status" -eq 0 ] && echo "missing_dependency_test: skipped outside CI, failed under it"
exit "$status"
