#!/bin/sh
# The driver's command line: exit statuses, standard input mode, --validate, and the same output for
# the same --seed. command_line.sh DRIVER, from the repo root.
set -u
bin=$1
scenes=tests/fixtures/scenes/driver
fails=0
check() {  # check WANTED_STATUS DESCRIPTION -- COMMAND...
    want=$1
    what=$2
    shift 3
    "$@" >/dev/null 2>&1
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "FAIL: $what: exit $got, wanted $want"
        fails=$((fails + 1))
    fi
}
check 2 "no --headless" -- "$bin" --scenes "$scenes"
check 2 "unknown option" -- "$bin" --headless --bogus
check 2 "option without its value" -- "$bin" --headless --scenes "$scenes" --seed
check 2 "bad seed" -- "$bin" --headless --scenes "$scenes" --seed -3
check 2 "bad step" -- "$bin" --headless --scenes "$scenes" --step 0
check 2 "bad --now" -- "$bin" --headless --scenes "$scenes" --now tomorrow
check 2 "unreadable script" -- "$bin" --headless --scenes "$scenes" --script /nonexistent/script.jls
check 2 "unknown starting scene" -- "$bin" --headless --scenes "$scenes" --scene Nowhere --script /dev/null
check 2 "missing scene folder" -- "$bin" --headless --scenes /nonexistent/scenes --script /dev/null
check 0 "empty script" -- "$bin" --headless --scenes "$scenes" --script /dev/null
check 0 "--validate of good files" -- "$bin" --validate "$scenes/DrvMain.json" "$scenes/DrvOther.json"
check 1 "--validate of a bad file" -- "$bin" --validate tests/fixtures/scenes/driver-invalid/Broken.json
check 0 "--validate of the game's scene folder" -- "$bin" --validate assets/scenes
check 0 "--validate of the folder's JSON files, assets.json and build.json among them" -- "$bin" --validate assets/scenes/*.json
check 0 "--format --check of the game's scenes" -- "$bin" --format --check assets/scenes
check 2 "--format of nothing" -- "$bin" --format --check

# Standard input: each line's answer, in order; an error line makes the run exit 1.
out=$(printf 'echo hi\nget DrvCounter.clicks\n' | "$bin" --headless --scenes "$scenes")
want='{"echo":"hi"}
{"get":"DrvCounter.clicks","value":0}'
[ "$out" = "$want" ] || { echo "FAIL: standard input run printed: $out"; fails=$((fails + 1)); }
printf 'nonsense\n' | "$bin" --headless --scenes "$scenes" >/dev/null
[ $? -eq 1 ] || { echo "FAIL: an error line did not exit 1"; fails=$((fails + 1)); }

# The same seed gives the same output on every run; another seed another roll.
script='click /Canvas/OK
wait 2.5
get DrvCounter.rolled
get DrvCounter.timerDone'
a=$(echo "$script" | "$bin" --headless --scenes "$scenes" --seed 7)
b=$(echo "$script" | "$bin" --headless --scenes "$scenes" --seed 7)
c=$(echo "$script" | "$bin" --headless --scenes "$scenes" --seed 8)
[ -n "$a" ] && [ "$a" = "$b" ] || { echo "FAIL: same seed, different output: $a / $b"; fails=$((fails + 1)); }
[ "$a" != "$c" ] || { echo "FAIL: seeds 7 and 8 gave the same roll: $a"; fails=$((fails + 1)); }
echo "$a" | grep -q '"DrvCounter.timerDone","value":true' || { echo "FAIL: the routine did not finish: $a"; fails=$((fails + 1)); }

# --store keeps values across runs.
store=$(mktemp -d)
printf 'setpref coins int 12\n' | "$bin" --headless --scenes "$scenes" --store "$store/prefs.db" >/dev/null
out=$(printf 'pref coins\n' | "$bin" --headless --scenes "$scenes" --store "$store/prefs.db")
rm -rf "$store"
[ "$out" = '{"pref":"coins","value":12}' ] || { echo "FAIL: --store did not keep the value: $out"; fails=$((fails + 1)); }

[ "$fails" -eq 0 ] && echo "command line: all checks passed"
[ "$fails" -eq 0 ]
