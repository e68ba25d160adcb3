#!/bin/sh
# Runs one clock-fault scenario: run_faketime.sh DRIVER SCENARIO, from the repo root. A scenario is
# a driver script cut into runs by "# at: ISO-DATE-TIME" lines; each run is a fresh start of the game
# under faketime with the system clock at that instant, in the time zone of the "# tz:" line, on one
# store file kept across the runs, with the driver arguments of the "# args:" line and no --now, so
# the game reads the (faked) real clock. A "# tz:" line inside a run moves the device to that zone
# from that run on (a traveller's phone). Passes when every run exits 0 and, when <name>.expected sits
# beside the scenario, the output ("== at ..." and each run's lines) equals it. Exits 77 (skipped)
# without faketime. The output is printed whatever the result.
set -u
bin=$1
scenario=$2
. tests/support/skip.sh
command -v faketime >/dev/null 2>&1 || jl_skip "faketime is not installed"
# The real clock has to be fakeable here (not, say, a static binary or a sandbox without LD_PRELOAD).
[ "$(faketime -f '-1000d' date +%Y 2>/dev/null)" != "$(date +%Y)" ] || jl_skip "faketime has no effect here"

tz=$(sed -n 's/^# tz: *//p' "$scenario" | head -n 1)
args=$(sed -n 's/^# args: *//p' "$scenario" | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out
: >"$out"
# libfaketime is preloaded ahead of a sanitizer build's runtime, which is harmless.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
export ASAN_OPTIONS

status=0
# Each run's script goes to run.N.jls; the instants to at.N.
awk -v dir="$work" '
    /^# at: / { n++; sub(/^# at: */, ""); print > (dir "/at." n); close(dir "/at." n); next }
    n > 0 && /^# tz: / { sub(/^# tz: */, ""); print > (dir "/tz." n); close(dir "/tz." n); next }
    n > 0 { print > (dir "/run." n ".jls") }
' "$scenario"
n=1
while [ -f "$work/at.$n" ]; do
    at=$(cat "$work/at.$n")
    [ -f "$work/tz.$n" ] && tz=$(cat "$work/tz.$n")
    [ -f "$work/run.$n.jls" ] || : >"$work/run.$n.jls"
    target=$(date -d "$at" +%s) || { echo "run_faketime: bad instant $at"; exit 1; }
    delta=$((target - $(date +%s)))
    [ "$delta" -ge 0 ] && delta="+$delta"
    echo "== at $at" >>"$out"
    # The args line is split into words on purpose.
    # shellcheck disable=SC2086
    TZ=$tz faketime -f "$delta" "$bin" --headless $args --store "$work/prefs.db" --script "$work/run.$n.jls" >>"$out" 2>>"$work/err"
    s=$?
    if [ "$s" -ne 0 ]; then
        echo "run_faketime: the run at $at exited $s"
        status=1
    fi
    n=$((n + 1))
done
[ "$n" -gt 1 ] || { echo "run_faketime: no '# at:' line in $scenario"; exit 1; }
expected="${scenario%.clock}.expected"
cat "$out"
if [ "$status" -ne 0 ]; then
    cat "$work/err"
elif [ -f "$expected" ] && ! diff -u "$expected" "$out"; then
    echo "run_faketime: the output differs from $expected"
    status=1
fi
exit $status
