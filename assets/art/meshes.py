"""What each sprite of an atlas page covers, measured once when the atlas is built and kept in the
page's JSON, so the renderer neither scans pixels nor guesses at run time:
  "mesh":   convex polygons [x0, y0, x1, y1, ...] (region pixels from its top-left) outside which
            every sample the GPU takes is transparent: drawing only them looks the same and fills
            less. A nine-slice sprite has one a cell, each inside its cell; a cell with none is
            transparent throughout. Left out when the polygon would save little.
  "opaque": up to three rectangles [x, y, w, h] of region pixels that hold only alpha 255: what is
            drawn under them need not be drawn.
Run by shapes.py as it packs the pages; `python3 meshes.py DIR` measures the pages already in DIR."""
import json, os, re, sys

import numpy as np
from PIL import Image

MARGIN = 1            # texels around the drawn ones that bilinear filtering reaches
MIN_SAVING = 0.08     # a mesh must leave out this share of its cell to be worth its vertices
STRETCH = 8           # how much wider a nine-slice centre is drawn than its texels, for ranking rects
MAX_OPAQUE = 3
MIN_OPAQUE_SHARE = 0.1  # a second or third rectangle must add this share of the first one's area


def clip_polygon(poly, a, b, c):
    """The part of a convex polygon where a*x + b*y <= c."""
    out = []
    for i in range(len(poly)):
        p, q = poly[i], poly[(i + 1) % len(poly)]
        fp, fq = a * p[0] + b * p[1] - c, a * q[0] + b * q[1] - c
        if fp <= 0: out.append(p)
        if (fp < 0 < fq) or (fq < 0 < fp):
            t = fp / (fp - fq)
            out.append((p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t))
    # Corners that the clip made twice are one.
    dedup = []
    for p in out:
        if not dedup or abs(p[0] - dedup[-1][0]) > 1e-9 or abs(p[1] - dedup[-1][1]) > 1e-9: dedup.append(p)
    while len(dedup) > 1 and abs(dedup[0][0] - dedup[-1][0]) < 1e-9 and abs(dedup[0][1] - dedup[-1][1]) < 1e-9: dedup.pop()
    return dedup


def area(poly):
    s = 0.0
    for i in range(len(poly)):
        p, q = poly[i], poly[(i + 1) % len(poly)]
        s += p[0] * q[1] - q[0] * p[1]
    return abs(s) / 2


def cell_mesh(alpha, x0, y0, x1, y1):
    """The octagon (bounds in x, y, x + y and x - y) of the texels that filtering may read drawing the
    cell [x0, x1) x [y0, y1) of `alpha` (the region with MARGIN texels of the page around it, so
    region pixel x is column x + MARGIN), clipped to the cell; None when it saves too little, []
    when nothing in reach is drawn."""
    m = MARGIN
    sub = alpha[y0 - m + m:y1 + m + m, x0 - m + m:x1 + m + m]  # the cell and its margin
    ys, xs = np.nonzero(sub)
    if len(xs) == 0: return []
    xs = xs + (x0 - m)  # region pixels
    ys = ys + (y0 - m)
    lo_x, hi_x = xs.min() - m, xs.max() + 1 + m
    lo_y, hi_y = ys.min() - m, ys.max() + 1 + m
    s, d = xs + ys, xs - ys
    lo_s, hi_s = s.min() - 2 * m, s.max() + 2 + 2 * m
    lo_d, hi_d = d.min() - 1 - 2 * m, d.max() + 1 + 2 * m
    poly = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    for a, b, c in ((-1, 0, -lo_x), (1, 0, hi_x), (0, -1, -lo_y), (0, 1, hi_y),
                    (-1, -1, -lo_s), (1, 1, hi_s), (-1, 1, -lo_d), (1, -1, hi_d)):
        poly = clip_polygon(poly, a, b, c)
        if len(poly) < 3: return []
    whole = (x1 - x0) * (y1 - y0)
    if area(poly) > (1 - MIN_SAVING) * whole: return None
    return [v for p in poly for v in (int(round(p[0])), int(round(p[1])))]


def largest_rect(mask, wx, wy):
    """The rectangle (x, y, w, h) of True cells with the largest weighted area (column weights wx,
    row weights wy), or None."""
    h, w = mask.shape
    heights = np.zeros(w)  # weighted height of the run of True cells ending at this row
    runs = np.zeros(w, int)
    cum = np.concatenate(([0.0], np.cumsum(wx)))
    best, best_area = None, 0.0
    for y in range(h):
        row = mask[y]
        heights = np.where(row, heights + wy[y], 0.0)
        runs = np.where(row, runs + 1, 0)
        stack = []  # (first column, weighted height, run)
        for x in range(w + 1):
            hx = heights[x] if x < w else 0.0
            start = x
            while stack and stack[-1][1] >= hx:
                sx, sh, sr = stack.pop()
                a = (cum[x] - cum[sx]) * sh
                if a > best_area and sr > 0:
                    best_area, best = a, (sx, y - sr + 1, x - sx, sr)
                start = sx
            if x < w and (not stack or stack[-1][1] < hx):
                stack.append((start, hx, runs[x] if hx == heights[x] else 0))
    return best


def opaque_rects(alpha, w, h, border):
    m = MARGIN
    solid = alpha[m:m + h, m:m + w] == 255
    if solid.all(): return [[0, 0, w, h]]
    wx, wy = np.ones(w), np.ones(h)
    if border:
        left, bottom, right, top = border
        wx[left:w - right] = STRETCH
        wy[top:h - bottom] = STRETCH
    rects, first = [], 0.0
    free = solid.copy()
    for _ in range(MAX_OPAQUE):
        r = largest_rect(free, wx, wy)
        if not r: break
        x, y, rw, rh = r
        weighted = wx[x:x + rw].sum() * wy[y:y + rh].sum()
        if rects and weighted < MIN_OPAQUE_SHARE * first: break
        if not rects: first = weighted
        if rw < 4 or rh < 4: break
        rects.append([int(x), int(y), int(rw), int(rh)])
        free[y:y + rh, x:x + rw] = False
    return rects


def measure(page_alpha, rect, border=None):
    """The "mesh" and "opaque" entries of a sprite at `rect` ([x, y, w, h]) of a page whose alpha
    channel is `page_alpha` (rows top to bottom)."""
    x, y, w, h = rect
    m = MARGIN
    ph, pw = page_alpha.shape
    alpha = np.zeros((h + 2 * m, w + 2 * m), np.uint8)
    sx0, sy0, sx1, sy1 = max(0, x - m), max(0, y - m), min(pw, x + w + m), min(ph, y + h + m)
    alpha[sy0 - (y - m):sy1 - (y - m), sx0 - (x - m):sx1 - (x - m)] = page_alpha[sy0:sy1, sx0:sx1]
    out = {}
    if border:
        left, bottom, right, top = border
        cols, rows = [0, left, w - right, w], [0, top, h - bottom, h]
        cells, saved = [], False
        for j in range(3):
            for i in range(3):
                cx0, cx1, cy0, cy1 = cols[i], cols[i + 1], rows[j], rows[j + 1]
                if cx1 <= cx0 or cy1 <= cy0: continue
                poly = cell_mesh(alpha, cx0, cy0, cx1, cy1)
                if poly is None: poly = [cx0, cy0, cx1, cy0, cx1, cy1, cx0, cy1]
                else: saved = True
                if poly: cells.append(poly)
        if saved: out["mesh"] = cells
    else:
        poly = cell_mesh(alpha, 0, 0, w, h)
        if poly is not None: out["mesh"] = [poly] if poly else []
    rects = opaque_rects(alpha, w, h, border)
    if rects: out["opaque"] = rects
    return out


def dump(page, f):
    """A page's JSON as shapes.py has always written it, but with each list of numbers on one line."""
    text = json.dumps(page, indent=1, sort_keys=True)
    f.write(re.sub(r"\[[-0-9.,\s]*\]", lambda m: re.sub(r"\s+", "", m.group(0)).replace(",", ", "), text))


def measure_page(json_path):
    with open(json_path) as f: page = json.load(f)
    img = Image.open(os.path.join(os.path.dirname(json_path), page["image"])).convert("RGBA")
    alpha = np.asarray(img)[:, :, 3]
    for name, s in page["sprites"].items():
        s.pop("mesh", None)
        s.pop("opaque", None)
        s.update(measure(alpha, s["rect"], s.get("border")))
    with open(json_path, "w") as f: dump(page, f)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "assets/atlas"
    for n in sorted(os.listdir(folder)):
        p = os.path.join(folder, n)
        if n.endswith(".json") and os.path.exists(p[:-5] + ".png"):
            measure_page(p)
            print("meshes: %s" % n)
