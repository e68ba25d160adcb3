#!/bin/sh
# A bounded monkey run as a test: run_monkey.sh JELLYLIVE SCENE SECONDS "SEEDS" "STATES" [PREFIX_SCRIPT],
# from the repo root. Each seed plays SECONDS of game time from SCENE (after the prefix script when
# one is given). The test fails when any seed finds a failure (printed with its script), and when a
# state of STATES (names as the monkey reports them: finishedCard, drawer, panel:SignIn...) was
# reached by none of the seeds.
set -u
bin=$1
scene=$2
seconds=$3
seeds=$4
states=$5
prefix=${6:-}
status=0
reached=""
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
    reached="$reached $(sed -n 's/.*"monkey":"reached","state":"\([^"]*\)".*/\1/p' "$out" | tr '\n' ' ')"
    rm -f "$out"
done
for state in $states; do
    case " $reached " in
        *" $state "*) ;;
        *)
            echo "run_monkey: from $scene no seed of \"$seeds\" reached $state in $seconds game seconds"
            status=1
            ;;
    esac
done
exit $status
