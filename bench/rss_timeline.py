#!/usr/bin/env python3
"""Where a process's resident memory goes while it starts, and what is resident at its peak.

    bench/rss_timeline.py [--every SECONDS] [--at SECONDS] -- COMMAND [ARGS...]

Runs COMMAND (with SDL_AUDIODRIVER=dummy unless set) and reads /proc/PID/status every few
milliseconds: prints a line whenever VmRSS moved by more than 1.5 MB (or half a second went by),
with VmHWM and the anonymous, file and shared parts, then the mappings resident at the highest
VmRSS seen (or at --at SECONDS), summed by what they map ([heap], [anon], each library). Under
Xvfb, e.g.:

    xvfb-run -a -s "-screen 0 1280x720x24" bench/rss_timeline.py -- build/release/jellylive \\
        --size 1280x720 --mute --seed 1 --scene Home --frames 120

The figures are Linux's own; a sample every 5 ms can miss a peak that lasts less.
"""
import argparse
import os
import re
import subprocess
import sys
import time


def read(pid, name):
    try:
        with open(f"/proc/{pid}/{name}") as f:
            return f.read()
    except OSError:
        return None


def status_kb(text):
    return {k: int(v.split()[0]) for k, v in re.findall(r"^(Vm\w+|Rss\w+):\s+(.*)$", text, re.M)}


def by_mapping(smaps):
    total, big, cur = {}, [], None
    for line in smaps.splitlines():
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            parts = line.split(None, 5)
            cur = [parts[5] if len(parts) > 5 else "[anon]", parts[0], 0]
            big.append(cur)
        elif line.startswith("Rss:") and cur:
            cur[2] = int(line.split()[1])
            total[cur[0]] = total.get(cur[0], 0) + cur[2]
    return total, [b for b in big if b[0] in ("[anon]", "[heap]") and b[2] >= 1024]


def main():
    ap = argparse.ArgumentParser(usage=__doc__)
    ap.add_argument("--every", type=float, default=0.005)
    ap.add_argument("--at", type=float, default=None, help="take the mappings at this age instead of at the peak")
    ap.add_argument("command", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    cmd = a.command[1:] if a.command[:1] == ["--"] else a.command
    if not cmd:
        ap.error("no command")
    env = dict(os.environ)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    t0 = time.monotonic()
    peak, snap, last = 0, None, None
    while p.poll() is None:
        text = read(p.pid, "status")
        if text is None:
            break
        s = status_kb(text)
        if "VmRSS" not in s:
            break
        t = time.monotonic() - t0
        if last is None or abs(s["VmRSS"] - last[1]) > 1500 or int(t * 2) != int(last[0] * 2):
            print(f"{t:7.3f} s  rss {s['VmRSS'] / 1024:6.1f}  hwm {s['VmHWM'] / 1024:6.1f}  anon {s.get('RssAnon', 0) / 1024:6.1f}"
                  f"  file {s.get('RssFile', 0) / 1024:6.1f}  shmem {s.get('RssShmem', 0) / 1024:5.1f} MB")
            last = (t, s["VmRSS"])
        take = (a.at is None and s["VmRSS"] > peak) or (a.at is not None and snap is None and t >= a.at)
        if take:
            sm = read(p.pid, "smaps")
            if sm:
                peak, snap = s["VmRSS"], (t, sm)
        time.sleep(a.every)
    out = p.stdout.read().decode(errors="replace").splitlines()
    p.wait()
    for line in out:
        if line.startswith("{"):
            print(line)
    if snap:
        t, sm = snap
        total, big = by_mapping(sm)
        print(f"resident at {t:.3f} s ({'peak' if a.at is None else 'asked'}): {sum(total.values()) / 1024:.1f} MB")
        for name, kb in sorted(total.items(), key=lambda kv: -kv[1])[:20]:
            print(f"  {kb / 1024:7.2f} MB  {name}")
        print("  blocks of 1 MB or more in [heap] and [anon]:")
        for name, rng, kb in sorted(big, key=lambda b: -b[2]):
            print(f"  {kb / 1024:7.2f} MB  {name} {rng}")
    return p.returncode


if __name__ == "__main__":
    sys.exit(main())
