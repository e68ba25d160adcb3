#!/bin/sh
# Opens the game's window under Xvfb on the render demo scene, plays window_demo.jlw and fails when a
# screenshot is missing, blank or a single colour; then runs window_game_test.sh, the same check on
# the game's own scenes. Exits 77 (skipped) where xvfb-run is not installed. With
# JL_KEEP_SCREENSHOTS=DIR the PNGs are copied there.
# Usage: window_test.sh JELLYLIVE, from the repo root.
# Sourced with JL_WINDOW_LIB=1 it only defines run_window and check_shots for the other window tests.
set -u

# run_window OUTDIR JELLYLIVE ARGS...: runs the window under Xvfb in OUTDIR, its output in OUTDIR/log.
run_window() {
    dir=$1
    shift
    # Under the sanitizer build, LeakSanitizer reports what the system's GL driver, X and D-Bus
    # libraries keep until exit; those are not ours, and our own leaks are checked by the headless suites.
    rm -f "$dir/.exit"
    (cd "$dir" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" \
        sh -c '"$@"; echo $? >.exit' run_window "$@" >"$dir/log" 2>&1)
    rw_status=$?
    # Under load xvfb-run sometimes fails to remove its own temporary folder after the game has
    # exited and then exits 5: the game's own exit status is what the tests judge.
    [ -s "$dir/.exit" ] && rw_status=$(cat "$dir/.exit")
    rm -f "$dir/.exit"
    return "$rw_status"
}

# check_shots OUTDIR SHOT...: each shot exists, has enough colours to have been drawn and matches
# its reference in tests/platform/desktop/screenshots/$shot_set/ (the window test's own set: demo,
# game, flush), by jl_screenshots beside $bin. A shot that does not match leaves a difference
# picture (reference, new, the differing pixels in red) in screenshot-diffs/$shot_set/ beside $bin.
# JL_SCREENSHOTS=update writes the references instead (scripts/update-screenshots); =off skips them.
check_shots() {
    dir=$1
    shift
    cs_failed=0
    cs_mode=${JL_SCREENSHOTS:-check}
    # A caller without a reference set (the package test) checks only that its shots are drawn.
    [ -n "${shot_set:-}" ] || cs_mode=off
    cs_tool=$(dirname "${bin:-.}")/jl_screenshots
    cs_refs=$root/tests/platform/desktop/screenshots/${shot_set:-}
    cs_diffs=$(dirname "${bin:-.}")/screenshot-diffs/${shot_set:-}
    if [ "$cs_mode" != off ]; then
        [ -x "$cs_tool" ] || { echo "window_test: $cs_tool is not built (cmake --build builds it)"; return 1; }
        mkdir -p "$cs_diffs"
        [ "$cs_mode" = update ] && mkdir -p "$cs_refs"
    fi
    for shot in "$@"; do
        [ -s "$dir/$shot" ] || { echo "window_test: no screenshot $shot"; return 1; }
        colours=$(grep "\"screenshot\":\"$shot\"" "$dir/log" | sed 's/.*"colours":\([0-9]*\).*/\1/')
        # A blank or one-colour frame has 1; a drawn screen has hundreds.
        if [ -z "$colours" ] || [ "$colours" -lt 64 ]; then
            echo "window_test: $shot has ${colours:-no} colours: blank or single-colour frame"
            return 1
        fi
        case $cs_mode in
            off) ;;
            update) "$cs_tool" update "$cs_refs/$shot" "$dir/$shot" || return 1 ;;
            *) rm -f "$cs_diffs/$shot"
               "$cs_tool" check "$cs_refs/$shot" "$dir/$shot" "$cs_diffs/$shot" || cs_failed=1 ;;
        esac
    done
    if [ -n "${JL_KEEP_SCREENSHOTS:-}" ]; then
        mkdir -p "$JL_KEEP_SCREENSHOTS" && cp "$dir"/*.png "$JL_KEEP_SCREENSHOTS"/
    fi
    if [ "$cs_failed" -ne 0 ]; then
        echo "window_test: screenshots differ from their references (pictures in $cs_diffs);"
        echo "window_test: if the change is meant, look at them and run scripts/update-screenshots"
        return 1
    fi
}

# need_xvfb NAME: exits 77 (skipped) with NAME's message where xvfb-run is not installed.
need_xvfb() {
    command -v xvfb-run >/dev/null 2>&1 && return 0
    . "$root/tests/support/skip.sh"
    jl_skip "$1: xvfb-run is not installed (scripts/test installs it)"
}

[ -n "${JL_WINDOW_LIB:-}" ] && return 0

bin=$1
root=$(pwd)
if ! command -v xvfb-run >/dev/null 2>&1; then
    . "$root/tests/support/skip.sh"
    jl_skip "window_test: xvfb-run is not installed (scripts/test installs it)"
fi
shot_set=demo
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run_window "$out" "$bin" --size 960x540 --mute --scenes "$root/tests/fixtures/scenes/render" \
    --scene Demo --script "$root/tests/platform/desktop/window_demo.jlw"
status=$?
cat "$out/log"
[ "$status" -eq 0 ] || { echo "window_test: jellylive exited $status"; exit 1; }
# The game's screenshots are compared too when the demo's differ: one run shows every difference.
demo=0
check_shots "$out" demo.png demo_after_click.png && echo "window_test: screenshots look drawn" || demo=1
sh "$root/tests/platform/desktop/window_game_test.sh" "$bin" && exit "$demo"
