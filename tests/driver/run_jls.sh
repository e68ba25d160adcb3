#!/bin/sh
# Runs one driver script as a test: run_jls.sh DRIVER SCRIPT, from the repo root. The driver's
# arguments are the script's first line ("# args: --scenes DIR --scene NAME ..."). Passes when the
# driver exits 0 and, when <name>.expected sits beside the script, its output equals that file.
set -u
bin=$1
script=$2
first=$(head -n 1 "$script")
case "$first" in
    "# args:"*) args=${first#"# args:"} ;;
    *) args="" ;;
esac
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The args line is split into words on purpose.
# shellcheck disable=SC2086
"$bin" --headless $args --script "$script" >"$out"
status=$?
if [ "$status" -ne 0 ]; then
    cat "$out"
    echo "run_jls: the driver exited $status"
    exit 1
fi
expected="${script%.jls}.expected"
if [ -f "$expected" ] && ! diff -u "$expected" "$out"; then
    echo "run_jls: the output differs from $expected"
    exit 1
fi
exit 0
