#!/bin/sh
# The game's window beside SDL2's own SDL_Renderer (bench/peer) drawing the same frame, under Xvfb.
#   bench/peer_bench.sh [BENCH [PEER]]   (default build/release/jl_window_bench and jl_sdl_peer; from the repo root)
# For each game scene (assets/scenes/build.json) and the Busy render fixture the game's window first
# dumps one frame (`dump-frame`: its sprites, each one quad, their textures and clips, as a plain 2D
# API would draw them, not the game's own geometry); then JL_PEER_ROUNDS interleaved
# rounds (default 5) run the game's `bench` on the scene and the peer on the dumped frame, each in a
# process of its own, both at once in windows side by side that take turns at their timed blocks,
# JL_BENCH_FRAMES frames each (default 400), all on one X server and on the same
# GL path (JL_GL: auto, glx or egl; default auto). Both time their frames the same way (alternating
# with clear-only blocks) and read their peak RSS and start to first frame the same way. Prints one
# line a figure, "figure | value | target": the medians of the rounds; the fps ratio is the median
# of the rounds' own ratios, so that a burst of load on a shared machine moves both sides of a round.
# Exits 77 without xvfb-run.
set -u
if [ "${1:-}" = --inner ]; then
    shift
    bin=$1 peer=$2 out=$3 root=$4
    rounds=${JL_PEER_ROUNDS:-5} frames=${JL_BENCH_FRAMES:-400} gl=${JL_GL:-auto} settle=${JL_PEER_SETTLE:-6}
    fixtures="$root/tests/fixtures/scenes/render"
    scenes=$(sed -n 's/.*"scenes": *\[\(.*\)\].*/\1/p' "$root/assets/scenes/build.json" | tr -d '"' | tr ',' ' ')
    cd "$out" || exit 2
    for s in Busy $scenes; do
        args="--seed 1 --scene $s"
        [ "$s" = Busy ] && args="--seed 1 --scenes $fixtures --scene Busy"
        # Both the dump and the game's frames are taken once the scene has settled: a splash or a
        # hint that comes in after a few seconds would otherwise be timed by one side only.
        printf 'wait %s\ndump-frame %s\n' "$settle" "$out/dump_$s" >"$out/dump_$s.jls"
        printf 'wait %s\nbench %s\n' "$settle" "$frames" >"$out/bench_$s.jls"
        # shellcheck disable=SC2086
        SDL_AUDIODRIVER=dummy "$bin" --size 1280x720 --mute --gl "$gl" $args --script "$out/dump_$s.jls" >"$out/dump_$s.log" 2>&1 ||
            { echo "peer_bench: $s did not dump:" >&2; tail -3 "$out/dump_$s.log" >&2; continue; }
        game() {
            # shellcheck disable=SC2086
            JL_BENCH_TURNS=$1 SDL_AUDIODRIVER=dummy "$bin" --size 1280x720 --mute --gl "$gl" $args --script "$out/bench_$s.jls" 2>/dev/null |
                grep '"bench"' | tail -1 >>"$out/game_$s.json"
        }
        peer() { JL_BENCH_TURNS=$1 "$peer" "$out/dump_$s" --bench "$frames" --size 1280x720 --gl "$gl" 2>/dev/null | grep '^{"' | tail -1 >>"$out/peer_$s.json"; }
        r=1
        while [ "$r" -le "$rounds" ]; do
            # Both at once, their windows side by side, timing their blocks by turns (JL_BENCH_TURNS):
            # a burst of other load on a shared machine falls on both alike. The game starts when
            # the peer has drawn its first frames and waits for its turn, so that neither start is
            # slowed by the other's; the game's timed block comes first.
            rm -f "$out/to_game" "$out/to_peer"
            mkfifo "$out/to_game" "$out/to_peer"
            exec 3<>"$out/to_game"  # a read-write open waits for nobody
            printf t >&3
            peer "$out/to_peer,$out/to_game" &
            p=$!
            sleep 1.5
            game "$out/to_game,$out/to_peer" &
            g=$!
            wait "$g" "$p"
            exec 3>&-
            echo "$s round $r: load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
            r=$((r + 1))
        done
    done
    exit 0
fi

bin=${1:-build/release/jl_window_bench}
peer=${2:-build/release/jl_sdl_peer}
root=$(pwd)
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "peer_bench: xvfb-run is not installed: skipped" >&2
    exit 77
fi
for b in "$bin" "$peer"; do
    [ -x "$b" ] || { echo "peer_bench: no $b (build the release preset first)" >&2; exit 2; }
done
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
peer=$(cd "$(dirname "$peer")" && pwd)/$(basename "$peer")
# A binary just linked has its pages dirty in the page cache until they are written back, and
# smaps counts them as Private_Dirty of the process that maps them: written out first, they count
# as what they are for a game installed on disk, clean file pages.
sync "$bin" "$peer" 2>/dev/null || sync
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
xvfb-run -a -s "-screen 0 3840x720x24" sh "$0" --inner "$bin" "$peer" "$out" "$root"
python3 - "$out" "$root/assets/scenes/build.json" <<'PY'
import json, os, re, statistics, sys
out = sys.argv[1]
scenes = ["Busy"] + json.load(open(sys.argv[2]))["scenes"]
def rows(kind, s):
    p = os.path.join(out, f"{kind}_{s}.json")
    return [json.loads(l) for l in open(p) if l.strip()] if os.path.exists(p) else []
med = statistics.median
print("figure | value | target")
for s in scenes:
    g, p = rows("game", s), rows("peer", s)
    n = min(len(g), len(p))
    label = "Busy (render fixture)" if s == "Busy" else s
    if n == 0:
        print(f"{label}: the game beside SDL_Renderer | did not run | -")
        continue
    g, p = g[:n], p[:n]
    ratio = med(a["fps"] / b["fps"] for a, b in zip(g, p))
    gl = "/".join(sorted({a["gl"] for a in g} | {b["gl"] for b in p}))
    print(f"frame rate, {label} ({gl}): the game / SDL_Renderer | {ratio:.3f} ({med(a['fps'] for a in g):.1f} / "
          f"{med(b['fps'] for b in p):.1f} fps; clear-only {med(a['clearFps'] for a in g):.0f} / {med(b['clearFps'] for b in p):.0f}; "
          f"{g[0]['drawCalls']} draw calls / {p[0]['draws']} draws) | >= 1.2 {'ok' if ratio >= 1.2 else 'UNDER'}")
    for key, name in (("privateDirtyMB", "Private_Dirty"), ("anonymousMB", "anonymous memory")):
        gv, pv = med(a.get(key, 0) for a in g), med(b.get(key, 0) for b in p)
        print(f"{name}, {label}: the game / SDL_Renderer | {gv:.1f} / {pv:.1f} MB | <= SDL_Renderer's {'ok' if gv <= pv else 'OVER'}")
    gv, pv = med(a.get("pssMB", 0) for a in g), med(b.get("pssMB", 0) for b in p)
    print(f"Pss, {label}: the game / SDL_Renderer | {gv:.1f} / {pv:.1f} MB | measured")
    grss, prss = med(a["peakRssMB"] for a in g), med(b["peakRssMB"] for b in p)
    print(f"peak RSS, {label}: the game / SDL_Renderer | {grss:.1f} / {prss:.1f} MB | measured")
    gp, pp, screen = g[0].get("pixels", 0), p[0].get("pixels", 0), g[0].get("screenPixels", 1)
    share = gp / pp if pp else 0
    print(f"pixels filled per frame, {label}: the game / SDL_Renderer | {gp:,.0f} / {pp:,.0f} ({share:.2f}; "
          f"{gp / screen:.2f} / {pp / screen:.2f} screens) | <= 0.70 {'ok' if share <= 0.7 else 'OVER'}")
    gff, pff = med(a["firstFrameSeconds"] for a in g), med(b["firstFrameSeconds"] for b in p)
    print(f"start to first frame, {label}: the game / SDL_Renderer | {gff:.3f} / {pff:.3f} s | <= 0.3 s {'ok' if gff <= 0.3 else 'OVER'}")
print(f"({n} interleaved rounds a scene, medians)")
PY
