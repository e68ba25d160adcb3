#!/bin/sh
# The game's executable holds none of the window benches' code: no bench modes, no frame dump, no
# turn-taking with a peer (their symbols and their texts), while the bench executable beside it
# does (so the names looked for are the right ones).
# Usage: no_bench_code_test.sh JELLYLIVE, from the repo root.
set -u
bin=$1
bench=$(dirname "$bin")/jl_window_bench
status=0
for b in "$bin" "$bench"; do
    [ -x "$b" ] || { echo "no_bench_code_test: no $b"; exit 1; }
done
# Texts and demangled symbols that only the benches have.
look() {
    { strings -a "$1"; nm -C "$1" 2>/dev/null; } | grep -c -e JL_BENCH_TURNS -e 'jl::BenchTurns' -e 'jl::FrameDump' \
        -e '--bench-clear' -e 'usage: dump-frame' -e 'smaps_rollup'
}
found=$(look "$bin")
[ "$found" -eq 0 ] || { echo "no_bench_code_test: the game holds bench code:"; { strings -a "$bin"; nm -C "$bin" 2>/dev/null; } |
    grep -e JL_BENCH_TURNS -e 'jl::BenchTurns' -e 'jl::FrameDump' -e '--bench-clear' -e 'usage: dump-frame' -e 'smaps_rollup' | head; status=1; }
[ "$(look "$bench")" -gt 0 ] || { echo "no_bench_code_test: the bench executable has none of the names looked for"; status=1; }
[ "$status" -eq 0 ] && echo "no_bench_code_test: the game holds no bench code"
exit "$status"
