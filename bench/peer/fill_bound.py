#!/usr/bin/python3
"""The least a renderer can fill and still draw a dumped frame (jl_window_bench's dump-frame, as the
peer bench makes it) as it looks: every pixel of each sprite whose texel is not transparent and that
no later opaque pixel (texel and colour alpha 255) covers. It counts one sample a pixel at its centre
(nearest texel, no filtering margin), so a real frame that looks the same fills at least this much.
    bench/peer/fill_bound.py DUMP_DIR...
Prints, per dump, the screens its sprites fill whole (what the peer fills), the bound, and the two
halves of it: with per-pixel hiding alone and with exact meshes alone. Needs numpy and PIL."""
import json, os, sys

import numpy as np
from PIL import Image


def bound(folder):
    d = json.load(open(os.path.join(folder, "frame.json")))
    W, H = d["width"], d["height"]
    vp = d["viewport"]
    texs = {}
    sprites, clip = [], None
    for c in d["commands"]:
        if "sprite" in c: sprites.append((c, clip))
        elif "scissor" in c: clip = c["scissor"]
    covered = np.zeros((H, W), bool)
    tot = {"whole": 0, "bound": 0, "hiding": 0, "meshes": 0}
    for c, clip in reversed(sprites):  # from the top down
        v = c["vertices"]
        xs, ys = [p[0] for p in v], [p[1] for p in v]
        cx0, cy0, cx1, cy1 = vp[0], vp[1], vp[0] + vp[2], vp[1] + vp[3]
        if clip: cx0, cy0, cx1, cy1 = max(cx0, clip[0]), max(cy0, clip[1]), min(cx1, clip[0] + clip[2]), min(cy1, clip[1] + clip[3])
        px0, px1 = max(int(np.floor(min(xs))), cx0), min(int(np.ceil(max(xs))), cx1)
        py0, py1 = max(int(np.floor(min(ys))), cy0), min(int(np.ceil(max(ys))), cy1)
        if px1 <= px0 or py1 <= py0: continue
        gx, gy = np.meshgrid(np.arange(px0, px1) + 0.5, np.arange(py0, py1) + 0.5)
        # Corners bottom-left, top-left, top-right, bottom-right; a sprite is a parallelogram.
        tl, tr, bl = np.array(v[1][:2]), np.array(v[2][:2]), np.array(v[0][:2])
        e1, e2 = tr - tl, bl - tl
        det = e1[0] * e2[1] - e1[1] * e2[0]
        if abs(det) < 1e-9: continue
        dx, dy = gx - tl[0], gy - tl[1]
        s = (dx * e2[1] - dy * e2[0]) / det
        t = (e1[0] * dy - e1[1] * dx) / det
        inside = (s >= 0) & (s < 1) & (t >= 0) & (t < 1)
        if c["sprite"] == 0:
            a = np.full(s.shape, 255, np.uint8)
        else:
            key = str(c["sprite"])
            if key not in texs: texs[key] = np.asarray(Image.open(d["textures"][key]).convert("RGBA"))[:, :, 3]
            tx = texs[key]
            th, tw = tx.shape
            u = v[1][2] + s * (v[2][2] - v[1][2])
            w = v[1][3] + t * (v[0][3] - v[1][3])
            a = tx[np.clip((w * th).astype(int), 0, th - 1), np.clip((u * tw).astype(int), 0, tw - 1)]
        cov = covered[py0:py1, px0:px1]
        tot["whole"] += inside.sum()
        tot["bound"] += (inside & (a > 0) & ~cov).sum()
        tot["meshes"] += (inside & (a > 0)).sum()
        tot["hiding"] += (inside & ~cov).sum()
        if (v[0][4] >> 24) & 255 == 255: covered[py0:py1, px0:px1] |= inside & (a == 255)
    return {k: n / (W * H) for k, n in tot.items()}


if __name__ == "__main__":
    for f in sys.argv[1:]:
        b = bound(f)
        print("%s: whole %.2f screens; bound %.2f (%.2f of whole); per-pixel hiding alone %.2f (%.2f), exact meshes alone %.2f (%.2f)" % (
            os.path.basename(os.path.normpath(f)), b["whole"], b["bound"], b["bound"] / b["whole"], b["hiding"], b["hiding"] / b["whole"],
            b["meshes"], b["meshes"] / b["whole"]))
