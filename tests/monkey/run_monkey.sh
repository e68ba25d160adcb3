#!/bin/sh
# A bounded monkey run as a test: run_monkey.sh JELLYLIVE SCENE SECONDS "SEEDS" [PREFIX_SCRIPT], from
# the repo root. Each seed plays SECONDS of game time from SCENE (after the prefix script when one is
# given); the test fails when any seed finds a failure, and prints what it found with its script.
set -u
bin=$1
scene=$2
seconds=$3
seeds=$4
prefix=${5:-}
status=0
for seed in $seeds; do
    out=$(mktemp)
    if [ -n "$prefix" ]; then
        "$bin" --headless --monkey "$seconds" --seed "$seed" --scene "$scene" --script "$prefix" >"$out" 2>&1
    else
        "$bin" --headless --monkey "$seconds" --seed "$seed" --scene "$scene" >"$out" 2>&1
    fi
    rc=$?
    tail -n 1 "$out"
    if [ "$rc" -ne 0 ]; then
        cat "$out"
        echo "run_monkey: seed $seed in $scene: exit $rc"
        status=1
    fi
    rm -f "$out"
done
exit $status
