#!/bin/sh
# Opens the game's window under Xvfb on the render demo scene, plays window_demo.jlw and fails when a
# screenshot is missing, blank or a single colour. Exits 77 (skipped) where xvfb-run is not installed.
# Usage: window_test.sh JELLYLIVE, from the repo root.
set -u
bin=$1
root=$(pwd)
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "window_test: xvfb-run is not installed (scripts/test installs it): skipped"
    exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out" || exit 1
# Under the sanitizer build, LeakSanitizer reports what the system's GL driver, X and D-Bus libraries
# keep until exit; those are not ours, and our own leaks are checked by the headless suites.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" "$bin" --size 960x540 --mute --scenes "$root/tests/fixtures/scenes/render" \
    --scene Demo --script "$root/tests/render/window_demo.jlw" >"$out/log" 2>&1
status=$?
cat "$out/log"
[ "$status" -eq 0 ] || { echo "window_test: jellylive exited $status"; exit 1; }
for shot in demo.png demo_after_click.png; do
    [ -s "$shot" ] || { echo "window_test: no screenshot $shot"; exit 1; }
    colours=$(grep "\"screenshot\":\"$shot\"" "$out/log" | sed 's/.*"colours":\([0-9]*\).*/\1/')
    # A blank or one-colour frame has 1; the demo scene has hundreds.
    if [ -z "$colours" ] || [ "$colours" -lt 64 ]; then
        echo "window_test: $shot has ${colours:-no} colours: blank or single-colour frame"
        exit 1
    fi
done
if [ -n "${JL_KEEP_SCREENSHOTS:-}" ]; then
    mkdir -p "$JL_KEEP_SCREENSHOTS" && cp ./*.png "$JL_KEEP_SCREENSHOTS"/
fi
echo "window_test: screenshots look drawn"
