"""The game's art as simple vector shapes (polygons, ellipses, rounded rectangles), drawn 4x larger
and scaled down for smooth edges, then packed into atlas pages. Run through scripts/make-art."""
import json, math, os, sys
from PIL import Image, ImageChops, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw import *  # noqa: E402,F403
import characters, customers, extras, hint, meshes, rigs  # noqa: E402

def jelly_canvas(kind, colour, size):
    c = Canvas(size, size)
    pts = scaled(shape_points(kind), size, size * 0.04)
    base = COLOURS[colour]
    if colour == "rainbow":
        c.poly(pts, rgba(base))
        band = size / len(RAINBOW)
        mask = Image.new("L", c.img.size, 0); ImageDraw.Draw(mask).polygon(c.P(pts), fill=255)
        stripes = Image.new("RGBA", c.img.size)
        sd = ImageDraw.Draw(stripes)
        for i, col in enumerate(RAINBOW):
            sd.rectangle([0, i * band * SS, size * SS, (i + 1) * band * SS], fill=rgba(col))
        c.img.paste(stripes, (0, 0), mask)
    else:
        c.poly(pts, rgba(base))
    if colour == "galaxy":
        for i in range(14):
            x = size * (0.2 + 0.6 * ((i * 37) % 17) / 17); y = size * (0.25 + 0.55 * ((i * 53) % 13) / 13)
            r = size * (0.012 + 0.01 * (i % 3))
            c.ellipse((x - r, y - r, x + r, y + r), (255, 255, 230, 230))
    c.line(pts + pts[:1], rgba(darker(base, 0.3)), size * 0.03)
    c.ellipse((size * 0.26, size * 0.22, size * 0.46, size * 0.34), (255, 255, 255, 170))
    ink = (255, 255, 255, 255) if colour in ("black", "galaxy") else (70, 40, 60, 255)
    face(c, size * 0.5, size * 0.55, size * 0.6, "happy", ink)
    return c

def jelly(kind, colour, size=160): return jelly_canvas(kind, colour, size).done()

# Where the bites go: directions from the jelly's middle (screen angles, y down) and the bite size,
# both in the unit box; each bite sits on the outline so every shape loses the same share.
BITES = [(-25, 0.19), (-155, 0.18), (50, 0.19)]

def bite_centre(kind, angle):
    pts = scaled(shape_points(kind, 360), 1, 0.04)
    cx, cy = 0.5, 0.52
    a = math.radians(angle)
    def off(p):
        d = math.atan2(p[1] - cy, p[0] - cx) - a
        return abs(math.atan2(math.sin(d), math.cos(d)))
    px, py = min(pts, key=off)
    return px + 0.04 * math.cos(a), py + 0.04 * math.sin(a)

def bitten(kind, colour, n, size=120):
    """The jelly with its first n bites taken out; the cut shows the lighter inside of the jelly."""
    c = jelly_canvas(kind, colour, size)
    W = size * SS
    hole = Image.new("L", (W, W), 0); rim = Image.new("L", (W, W), 0)
    dh, dr = ImageDraw.Draw(hole), ImageDraw.Draw(rim)
    for angle, r in BITES[:n]:
        bx, by = bite_centre(kind, angle)
        # three tooth marks fanned round the bite's centre, pointing at the jelly's middle
        ang = math.atan2(0.52 - by, 0.5 - bx)
        for k in (-1, 0, 1):
            a = ang + k * 0.75
            x, y = bx + r * 0.45 * math.cos(a), by + r * 0.45 * math.sin(a)
            rr = r * (0.62 if k == 0 else 0.5)
            box = lambda e: [(x - rr - e) * W, (y - rr - e) * W, (x + rr + e) * W, (y + rr + e) * W]
            dr.ellipse(box(0.045), fill=255)
            dh.ellipse(box(0), fill=255)
    base = COLOURS[colour]
    inside = lighter(base, 0.55) if colour not in ("milk",) else darker(base, 0.12)
    img = c.img
    alpha = img.getchannel("A")
    rim_only = ImageChops.subtract(rim, hole)
    flesh = Image.new("RGBA", img.size, rgba(inside))
    img.paste(flesh, (0, 0), ImageChops.multiply(rim_only, alpha.point(lambda v: 255 if v > 128 else 0)))
    img.putalpha(ImageChops.subtract(img.getchannel("A"), hole))
    return c.done()

def stream(colour, w=24, h=170):
    """The liquid falling from a tipped bottle."""
    c = Canvas(w, h)
    if colour == "rainbow":
        band = w / len(RAINBOW)
        for i, col in enumerate(RAINBOW[1:5]):
            c.rect((w * 0.15 + i * w * 0.7 / 4, 0, w * 0.15 + (i + 1) * w * 0.7 / 4, h - w / 2), rgba(col))
        c.ellipse((w * 0.1, h - w, w * 0.9, h - 1), rgba(RAINBOW[3]))
    else:
        base = COLOURS[colour]
        c.rrect((w * 0.18, 0, w * 0.82, h - 2), w * 0.3, rgba(base))
        c.ellipse((w * 0.05, h - w * 0.95, w * 0.95, h - 1), rgba(base))
        c.rect((w * 0.32, 4, w * 0.44, h - w), rgba(lighter(base, 0.5), 180))
    return c.done()

def mold(kind, size=160):
    """The empty mould. Its outline is the jelly's (jelly_canvas) and its rim is drawn inside it, so
    the jelly poured in covers the mould whole, even a starfish's thin arms."""
    c = Canvas(size, size)
    pts = scaled(shape_points(kind), size, size * 0.04)
    c.poly(pts, (200, 215, 235, 255))
    inner = scaled(shape_points(kind), size, size * 0.12)
    c.poly(inner, (165, 185, 215, 255))
    c.line(pts + pts[:1], (120, 140, 180, 255), size * 0.05)
    c.ellipse((size * 0.28, size * 0.24, size * 0.42, size * 0.32), (255, 255, 255, 180))
    inside = Image.new("L", c.img.size, 0)
    ImageDraw.Draw(inside).polygon(c.P(pts), fill=255)
    c.img.putalpha(ImageChops.multiply(c.img.getchannel("A"), inside))
    return c.done()

def blink(size=96):
    c = Canvas(size, size)
    s = size / 2
    pts = []
    for i in range(16):
        r = s * (0.95 if i % 2 == 0 else 0.22)
        t = math.pi * i / 8
        pts.append((s + r * math.sin(t), s - r * math.cos(t)))
    c.poly(pts, (255, 255, 255, 235))
    c.ellipse((s - s * 0.25, s - s * 0.25, s + s * 0.25, s + s * 0.25), (255, 255, 240, 255))
    return c.done()

def topping(i, size=96):
    c = Canvas(size, size); s = size
    if i == 1:  # strawberry
        c.poly([(s * .5, s * .92), (s * .12, s * .42), (s * .25, s * .25), (s * .75, s * .25), (s * .88, s * .42)], (240, 60, 80, 255))
        c.ellipse((s * .12, s * .22, s * .88, s * .6), (240, 60, 80, 255))
        for x, y in [(.35, .4), (.55, .38), (.45, .55), (.62, .56), (.5, .72), (.32, .56)]:
            c.ellipse((s * x - 3, s * y - 3, s * x + 3, s * y + 3), (255, 230, 120, 255))
        c.poly([(s * .3, s * .22), (s * .5, s * .08), (s * .7, s * .22), (s * .5, s * .3)], (80, 180, 80, 255))
    elif i == 2:  # cherry
        c.line([(s * .35, s * .6), (s * .55, s * .12), (s * .7, s * .55)], (90, 150, 60, 255), s * .05)
        c.ellipse((s * .12, s * .5, s * .52, s * .9), (220, 30, 60, 255))
        c.ellipse((s * .5, s * .45, s * .9, s * .85), (230, 40, 70, 255))
        c.ellipse((s * .2, s * .56, s * .3, s * .66), (255, 255, 255, 200))
    elif i == 3:  # star candy
        pts = [(s * .5 + s * (.45 if k % 2 == 0 else .2) * math.sin(math.pi * k / 5),
                s * .52 - s * (.45 if k % 2 == 0 else .2) * math.cos(math.pi * k / 5)) for k in range(10)]
        c.poly(pts, (255, 210, 50, 255), (230, 150, 20, 255), s * .03)
    elif i == 4:  # heart candy
        pts = scaled(shape_points("mold2"), s, s * .08)
        c.poly(pts, (255, 110, 170, 255), (210, 60, 120, 255), s * .03)
    elif i == 5:  # mint leaves
        c.ellipse((s * .1, s * .3, s * .55, s * .7), (90, 200, 120, 255))
        c.ellipse((s * .45, s * .3, s * .9, s * .7), (70, 180, 100, 255))
        c.line([(s * .15, s * .5), (s * .85, s * .5)], (40, 120, 60, 255), s * .03)
    else:  # sprinkles
        cols = [(255, 90, 90), (80, 160, 255), (255, 220, 70), (110, 210, 100), (200, 120, 240)]
        for k in range(12):
            x = s * (.15 + .7 * ((k * 7) % 11) / 11); y = s * (.15 + .7 * ((k * 5) % 12) / 12)
            a = k * 0.9
            c.line([(x, y), (x + s * .12 * math.cos(a), y + s * .12 * math.sin(a))], rgba(cols[k % 5]), s * .06)
    return c.done()

def bottle(colour, w=96, h=160):
    c = Canvas(w, h); base = COLOURS[colour]
    c.rrect((w * .3, h * .02, w * .7, h * .16), w * .06, (230, 90, 120, 255))
    c.rect((w * .36, h * .14, w * .64, h * .28), (225, 235, 245, 255))
    c.rrect((w * .1, h * .25, w * .9, h * .97), w * .2, (225, 235, 245, 255), (150, 170, 200, 255), w * .03)
    if colour == "rainbow":
        band = (h * .66) / len(RAINBOW)
        for i, col in enumerate(RAINBOW):
            c.rect((w * .16, h * .33 + i * band, w * .84, h * .33 + (i + 1) * band), rgba(col))
    else:
        c.rrect((w * .16, h * .38, w * .84, h * .93), w * .16, rgba(base))
    c.rect((w * .22, h * .42, w * .32, h * .8), (255, 255, 255, 140))
    colour_mark(c, colour, w * .56, h * .66, w * .26)
    return c.done()

def mark(colour, size=64):
    """A colour's mark alone, shown beside a wished jelly so it matches its bottle without colour."""
    c = Canvas(size, size)
    colour_mark(c, colour, size / 2, size / 2, size * .46)
    return c.done()

def fan(size=200):
    c = Canvas(size, size); s = size
    c.rrect((s * .38, s * .55, s * .62, s * .92), s * .05, (120, 170, 230, 255))
    c.rrect((s * .2, s * .86, s * .8, s * .98), s * .05, (90, 140, 210, 255))
    c.ellipse((s * .06, s * .06, s * .94, s * .94), (220, 235, 255, 120), (120, 170, 230, 255), s * .04)
    for k in range(8):
        a = math.pi * k / 8
        c.line([(s * .5 + s * .44 * math.cos(a), s * .5 + s * .44 * math.sin(a)),
                (s * .5 - s * .44 * math.cos(a), s * .5 - s * .44 * math.sin(a))], (150, 190, 240, 200), s * .015)
    return c.done()

def fan_blade(size=160):
    c = Canvas(size, size); s = size
    for k in range(4):
        a = math.pi / 2 * k
        pts = []
        for j in range(24):
            t = j / 23
            r = s * .46 * t
            w = math.sin(math.pi * t) * 0.55
            pts.append((s * .5 + r * math.cos(a + w * .0), s * .5 + r * math.sin(a + w * .0)))
        blade = [(s * .5, s * .5)]
        for j in range(25):
            t = a - 0.45 + 0.9 * j / 24
            blade.append((s * .5 + s * .46 * math.cos(t), s * .5 + s * .46 * math.sin(t)))
        c.poly(blade, (255, 200, 90, 255) if k % 2 else (255, 150, 170, 255))
    c.ellipse((s * .4, s * .4, s * .6, s * .6), (250, 250, 250, 255), (200, 200, 210, 255), s * .02)
    return c.done()

def window(c, box, curtain):
    """A window onto a sunny sky, with a cross frame and curtains tied back."""
    x0, y0, x1, y1 = box
    c.rrect(box, 12, (170, 220, 255, 255), (220, 180, 150, 255), 5)
    cx, cy, r = x0 + (x1 - x0) * .35, y0 + (y1 - y0) * .42, (x1 - x0) * .09
    for dx, rr in [(0, r), (r * 1.1, r * 1.25), (r * 2.2, r)]:
        c.ellipse((cx + dx - rr, cy - rr * .7, cx + dx + rr, cy + rr * .7), (255, 255, 255, 235))
    c.rect((x0 + 4, y0 + (y1 - y0) * .74, x1 - 4, y1 - 4), (150, 215, 130, 255))
    mx, my = (x0 + x1) / 2, (y0 + y1) / 2
    c.rect((mx - 3, y0 + 4, mx + 3, y1 - 4), (255, 250, 240, 255))
    c.rect((x0 + 4, my - 3, x1 - 4, my + 3), (255, 250, 240, 255))
    for side in (0, 1):
        xa = x0 - 8 if side == 0 else x1 - (x1 - x0) * .22
        xb = x0 + (x1 - x0) * .22 if side == 0 else x1 + 8
        c.poly([(xa, y0 - 6), (xb, y0 - 6), ((xa + xb) / 2 + (6 if side == 0 else -6), my + 10), (xa if side == 0 else xb, y1 + 4)], rgba(curtain, 255))
    c.rrect((x0 - 14, y0 - 12, x1 + 14, y0 + 2), 6, rgba(darker(curtain, 0.2)))

def background(kind, w=960, h=540):
    c = Canvas(w, h, blend=True)
    tops = {"workshop": ((255, 236, 210), (255, 214, 180)), "live": ((120, 90, 200), (230, 120, 200)),
            "teashop": ((210, 245, 225), (170, 225, 200)), "home": ((150, 215, 255), (220, 245, 255))}[kind]
    for y in range(h):
        col = mix(tops[0], tops[1], y / h)
        c.rect((0, y, w, y + 1), rgba(col))
    if kind == "workshop":
        for x in range(0, w, 80):
            c.rect((x, 0, x + 40, h * .62), (255, 226, 196, 255))
        c.rect((0, h * .62, w, h * .66), (200, 140, 100, 255))
        c.rect((0, h * .66, w, h), (230, 170, 120, 255))
        for x in range(0, w, 120):
            c.rect((x, h * .66, x + 4, h), (210, 150, 105, 255))
        window(c, (w * .06, h * .12, w * .26, h * .42), (255, 150, 180))
        window(c, (w * .74, h * .12, w * .94, h * .42), (255, 150, 180))
    elif kind == "live":
        for k in range(7):
            x = w * (k + .5) / 7
            c.poly([(x, 0), (x - w * .08, h * .75), (x + w * .08, h * .75)], (255, 255, 255, 26))
        c.rect((0, h * .75, w, h), (90, 60, 150, 255))
        c.rrect((w * .2, h * .7, w * .8, h * .8), 20, (255, 160, 210, 255))
        for k in range(16):
            x = w * ((k * 37) % 100) / 100; y = h * ((k * 23) % 60) / 100
            pts = scaled(shape_points("mold2", 24), 28)
            c.poly([(x + px, y + py) for px, py in pts], (255, 200, 230, 90))
    elif kind == "teashop":
        for k in range(12):
            col = (255, 140, 160, 255) if k % 2 == 0 else (255, 255, 255, 255)
            c.rect((w * k / 12, 0, w * (k + 1) / 12, h * .12), col)
            c.ellipse((w * k / 12, h * .08, w * (k + 1) / 12, h * .16), col)
        c.rect((0, h * .6, w, h), (180, 130, 90, 255))
        c.rect((0, h * .6, w, h * .64), (150, 100, 70, 255))
        window(c, (w * .08, h * .2, w * .3, h * .5), (120, 200, 150))
        window(c, (w * .7, h * .2, w * .92, h * .5), (120, 200, 150))
    else:
        c.ellipse((w * .78, h * .06, w * .92, h * .3), (255, 230, 110, 255))
        c.ellipse((-w * .2, h * .55, w * .6, h * 1.4), (130, 210, 120, 255))
        c.ellipse((w * .35, h * .6, w * 1.25, h * 1.5), (110, 195, 105, 255))
        for x, y in [(.15, .15), (.45, .1), (.6, .25)]:
            for dx, r in [(0, .05), (.05, .065), (.1, .05)]:
                c.ellipse((w * (x + dx) - w * r, h * y - w * r * .7, w * (x + dx) + w * r, h * y + w * r * .7), (255, 255, 255, 230))
    c.img.putalpha(255)  # a background is opaque; its see-through shapes were blended in
    return c.done()

def button(col, w=160, h=96, r=40):
    c = Canvas(w, h)
    c.rrect((2, 6, w - 2, h - 2), r, rgba(darker(col, 0.3)))
    c.rrect((2, 2, w - 2, h - 8), r, rgba(col))
    c.rrect((r * .5, 8, w - r * .5, h * .38), r * .4, rgba(lighter(col, 0.45), 160))
    return c.done()

def panel(fill, edge, w=128, h=128, r=36):
    c = Canvas(w, h)
    c.rrect((2, 2, w - 2, h - 2), r, rgba(fill), rgba(edge), 6)
    return c.done()

def coin(size=96):
    c = Canvas(size, size); s = size
    c.ellipse((s * .04, s * .06, s * .96, s * .98), (215, 150, 30, 255))
    c.ellipse((s * .04, s * .02, s * .96, s * .92), (255, 205, 60, 255))
    c.ellipse((s * .16, s * .14, s * .84, s * .8), (255, 225, 110, 255))
    pts = [(s * .5 + s * (.25 if k % 2 == 0 else .11) * math.sin(math.pi * k / 5),
            s * .48 - s * (.25 if k % 2 == 0 else .11) * math.cos(math.pi * k / 5)) for k in range(10)]
    c.poly(pts, (240, 170, 40, 255))
    return c.done()

def save_failed(w=260, h=180):
    """The gentle "could not save": a coin beside its box, the way between them dashed and crossed
    softly, on a pale cloud. No red, no words."""
    c = Canvas(w, h)
    c.rrect((4, 8, w - 4, h - 4), 48, (200, 215, 240, 255))
    c.rrect((4, 4, w - 4, h - 10), 48, (240, 246, 255, 255), (170, 190, 230, 255), 4)
    coin_mark(c, w * .2, h * .5, h * .17)
    # the box: a chest with its lid up
    bx0, bx1, by0, by1 = w * .62, w * .88, h * .46, h * .76
    c.rrect((bx0, by0, bx1, by1), 8, (225, 160, 95, 255), (170, 110, 60, 255), 3)
    c.rect((bx0 + 3, by0 + (by1 - by0) * .35, bx1 - 3, by0 + (by1 - by0) * .48), (190, 125, 70, 255))
    c.poly([(bx0 - 2, by0 - 2), (bx1 + 2, by0 - 2), (bx1 - 6, h * .3), (bx0 + 6, h * .3)], (240, 185, 120, 255),
           (170, 110, 60, 255), 3)
    # the way from the coin to the box, in soft dashes, with a rounded cross in its middle
    for k in range(5):
        x = w * .33 + k * w * .055
        y = h * .5 - math.sin(math.pi * (k + .5) / 5) * h * .16
        c.ellipse((x - 4, y - 4, x + 4, y + 4), (160, 175, 210, 255))
    cx, cy, r = w * .46, h * .22, h * .09
    c.ellipse((cx - r * 1.4, cy - r * 1.4, cx + r * 1.4, cy + r * 1.4), (255, 225, 190, 255), (235, 160, 110, 255), 3)
    c.line([(cx - r * .6, cy - r * .6), (cx + r * .6, cy + r * .6)], (225, 130, 80, 255), 6)
    c.line([(cx - r * .6, cy + r * .6), (cx + r * .6, cy - r * .6)], (225, 130, 80, 255), 6)
    return c.done()

def day_tile(state, size=128):
    c = Canvas(size, size); s = size
    fill = {"open": (255, 250, 235), "done": (200, 235, 190), "today": (255, 225, 130)}[state]
    c.rrect((3, 3, s - 3, s - 3), s * .18, rgba(fill), (230, 170, 120, 255), 5)
    if state == "done":
        c.line([(s * .28, s * .52), (s * .44, s * .68), (s * .74, s * .34)], (80, 170, 80, 255), s * .08)
    return c.done()

def coin_mark(c, x, y, r):
    c.ellipse((x - r, y - r * .92, x + r, y + r * 1.08), (215, 150, 30, 255))
    c.ellipse((x - r, y - r, x + r, y + r * .92), (255, 205, 60, 255), (215, 150, 30, 255), max(1, r * .12))
    c.ellipse((x - r * .55, y - r * .6, x - r * .15, y - r * .25), (255, 240, 170, 220))

def star_mark(c, x, y, r):
    pts = [(x + (r if k % 2 == 0 else r * .45) * math.sin(math.pi * k / 5),
            y - (r if k % 2 == 0 else r * .45) * math.cos(math.pi * k / 5)) for k in range(10)]
    c.poly(pts, (255, 210, 50, 255), (230, 150, 20, 255), max(1, r * .12))

def prize_marks(c, mark, cx, cy, n, r):
    """n marks in a little heap around (cx, cy): one, two side by side, a pyramid of three, a square of four."""
    spots = {1: [(0, 0)], 2: [(-.55, 0), (.55, 0)], 3: [(-.55, .45), (.55, .45), (0, -.45)],
             4: [(-.55, .5), (.55, .5), (-.55, -.5), (.55, -.5)]}[n]
    for dx, dy in spots: mark(c, cx + dx * r * 1.9, cy + dy * r * 1.9, r)

def wheel(cols, size=360, prizes=None, mark=None, offset=0):
    """A prize wheel of len(cols) segments clockwise from the top (the first one `offset` degrees
    earlier), each showing `prizes[k]` marks (coins or stars) so a child sees what it pays."""
    c = Canvas(size, size); s = size; n = len(cols)
    c.ellipse((2, 2, s - 2, s - 2), (255, 255, 255, 255))
    for k in range(n):
        c.d.pieslice([s * .05 * SS, s * .05 * SS, s * .95 * SS, s * .95 * SS], 360 * k / n - 90 - offset, 360 * (k + 1) / n - 90 - offset, fill=rgba(cols[k]))
    for k in range(n if prizes else 0):
        a = math.radians(360 * (k + .5) / n - 90 - offset)
        cx, cy = s * .5 + s * .3 * math.cos(a), s * .5 + s * .3 * math.sin(a)
        prize_marks(c, mark, cx, cy, prizes[k], s * (.05 if prizes[k] > 1 else .07))
    c.ellipse((2, 2, s - 2, s - 2), None, (240, 160, 60, 255), s * .035)
    for k in range(n):
        a = 2 * math.pi * k / n
        x, y = s * .5 + s * .47 * math.cos(a), s * .5 + s * .47 * math.sin(a)
        c.ellipse((x - s * .015, y - s * .015, x + s * .015, y + s * .015), (255, 250, 220, 255))
    c.ellipse((s * .42, s * .42, s * .58, s * .58), (255, 200, 70, 255), (220, 140, 40, 255), s * .01)
    return c.done()

# The lucky wheel pays 100, 200 or 500 coins at random, whatever the segment under the pointer, so
# every segment shows the same heap of coins (a bigger heap on one would promise what it may not
# pay). The raffle's slot r pays RAFFLE_STARS[r] stars and stops with slot r under the pointer, so
# its slots are centred 45 degrees apart from the top and each shows a heap as big as its prize.
LUCKY_COINS = [3] * 8
RAFFLE_STARS = [35, 40, 20, 5, 10, 25, 30, 15]
def star_heap(n): return 1 if n <= 15 else 2 if n <= 25 else 3 if n <= 35 else 4

def pointer(w=64, h=96):
    c = Canvas(w, h)
    c.poly([(w * .1, h * .05), (w * .9, h * .05), (w * .5, h * .95)], (240, 70, 80, 255), (180, 40, 50, 255), w * .05)
    return c.done()

AVATAR_COLS = [(255, 180, 200), (160, 210, 255), (255, 220, 150), (180, 235, 180), (220, 190, 255), (255, 200, 160), (170, 230, 230), (240, 240, 160)]
def avatar(i, size=96):
    c = Canvas(size, size); s = size; col = AVATAR_COLS[i]
    c.ellipse((2, 2, s - 2, s - 2), rgba(col), rgba(darker(col, .2)), 3)
    c.ellipse((s * .22, s * .22, s * .78, s * .8), (255, 230, 210, 255))
    hair = darker(col, .45)
    c.d.chord([s * .2 * SS, s * .14 * SS, s * .8 * SS, s * .6 * SS], 180, 360, fill=rgba(hair))
    face(c, s * .5, s * .52, s * .5, "happy")
    return c.done()

def ingredient(kind, size=96):
    c = Canvas(size, size); s = size
    if kind == "milk":
        c.poly([(s * .25, s * .3), (s * .5, s * .1), (s * .75, s * .3)], (120, 170, 240, 255))
        c.rect((s * .25, s * .3, s * .75, s * .92), (250, 250, 255, 255))
        c.rect((s * .25, s * .5, s * .75, s * .7), (120, 170, 240, 255))
    elif kind == "tea":
        c.ellipse((s * .15, s * .2, s * .85, s * .8), (110, 180, 90, 255))
        c.line([(s * .2, s * .75), (s * .8, s * .25)], (70, 130, 60, 255), s * .04)
    else:  # pearls
        for x, y in [(.3, .62), (.55, .65), (.42, .42), (.68, .44), (.5, .8), (.25, .82), (.75, .8)]:
            c.ellipse((s * x - s * .12, s * y - s * .12, s * x + s * .12, s * y + s * .12), (70, 45, 40, 255))
            c.ellipse((s * x - s * .06, s * y - s * .08, s * x - s * .01, s * y - s * .03), (200, 170, 160, 200))
    return c.done()

def cup(w=120, h=160):
    c = Canvas(w, h)
    c.line([(w * .62, h * .03), (w * .5, h * .5)], (255, 120, 150, 255), w * .07)
    c.poly([(w * .1, h * .18), (w * .9, h * .18), (w * .78, h * .97), (w * .22, h * .97)], (235, 245, 255, 210), (160, 180, 210, 255), w * .025)
    c.poly([(w * .15, h * .45), (w * .85, h * .45), (w * .78, h * .93), (w * .22, h * .93)], (225, 190, 150, 255))
    c.rrect((w * .06, h * .14, w * .94, h * .22), 6, (255, 140, 170, 255))
    return c.done()

def icon(kind, size=96):
    c = Canvas(size, size); s = size
    c.ellipse((2, 2, s - 2, s - 2), (255, 255, 255, 235), (200, 170, 220, 255), 4)
    ink = (120, 80, 160, 255)
    if kind.startswith("sound"):
        c.poly([(s * .22, s * .4), (s * .36, s * .4), (s * .52, s * .24), (s * .52, s * .76), (s * .36, s * .6), (s * .22, s * .6)], ink)
        if kind == "sound_on":
            c.arc((s * .44, s * .32, s * .68, s * .68), -50, 50, ink, s * .05)
            c.arc((s * .44, s * .2, s * .8, s * .8), -50, 50, ink, s * .05)
        else:
            c.line([(s * .6, s * .38), (s * .78, s * .62)], (230, 80, 90, 255), s * .06)
            c.line([(s * .78, s * .38), (s * .6, s * .62)], (230, 80, 90, 255), s * .06)
    elif kind.startswith("music"):
        for x, y in ((.34, .68), (.64, .6)):
            c.ellipse((s * (x - .1), s * (y - .07), s * (x + .08), s * (y + .07)), ink)
            c.line([(s * (x + .065), s * (y - .02)), (s * (x + .065), s * (y - .4))], ink, s * .05)
        c.poly([(s * .385, s * .27), (s * .73, s * .19), (s * .73, s * .29), (s * .385, s * .37)], ink)
        if kind == "music_off":
            c.line([(s * .22, s * .22), (s * .78, s * .78)], (230, 80, 90, 255), s * .08)
    elif kind == "retry":
        c.arc((s * .24, s * .24, s * .76, s * .76), 300, 600 - 40, (80, 160, 240, 255), s * .09)
        c.poly([(s * .5, s * .12), (s * .68, s * .25), (s * .5, s * .38)], (80, 160, 240, 255))
    elif kind == "close":
        c.line([(s * .32, s * .32), (s * .68, s * .68)], ink, s * .09); c.line([(s * .68, s * .32), (s * .32, s * .68)], ink, s * .09)
    elif kind == "play":
        c.poly([(s * .38, s * .28), (s * .74, s * .5), (s * .38, s * .72)], (80, 190, 100, 255))
    elif kind == "home":
        c.poly([(s * .2, s * .5), (s * .5, s * .22), (s * .8, s * .5)], ink); c.rect((s * .3, s * .5, s * .7, s * .76), ink)
    elif kind == "back":
        c.poly([(s * .62, s * .24), (s * .3, s * .5), (s * .62, s * .76)], ink)
    elif kind == "check":
        c.line([(s * .26, s * .52), (s * .44, s * .7), (s * .74, s * .32)], (80, 180, 90, 255), s * .09)
    elif kind == "lock":
        c.arc((s * .32, s * .2, s * .68, s * .56), 180, 360, ink, s * .07); c.rrect((s * .26, s * .42, s * .74, s * .78), 6, ink)
    elif kind == "ad":
        c.rrect((s * .2, s * .3, s * .8, s * .7), 8, ink); c.poly([(s * .42, s * .38), (s * .62, s * .5), (s * .42, s * .62)], (255, 255, 255, 255))
    elif kind == "shop":
        c.rect((s * .22, s * .42, s * .78, s * .76), ink)
        for k in range(4):
            c.d.chord([(s * (.22 + .14 * k)) * SS, s * .3 * SS, (s * (.36 + .14 * k)) * SS, s * .5 * SS], 0, 180, fill=(255, 140, 170, 255))
    elif kind == "heart":
        c.poly(scaled(shape_points("mold2"), s * .6, 0) and [(x + s * .2, y + s * .2) for x, y in scaled(shape_points("mold2"), s * .6, 0)], (255, 90, 130, 255))
    elif kind == "document":  # the policy: a page with a folded corner and lines of text
        c.poly([(s * .28, s * .18), (s * .6, s * .18), (s * .74, s * .32), (s * .74, s * .82), (s * .28, s * .82)], (255, 255, 255, 255), ink, s * .05)
        c.poly([(s * .6, s * .18), (s * .6, s * .32), (s * .74, s * .32)], ink)
        for y in (.44, .56, .68):
            c.line([(s * .36, s * y), (s * .66, s * y)], ink, s * .045)
    elif kind == "bin":  # clear data: a waste bin with its lid
        red = (230, 90, 100, 255)
        c.line([(s * .22, s * .28), (s * .78, s * .28)], red, s * .07)
        c.rect((s * .42, s * .18, s * .58, s * .26), red)
        c.poly([(s * .28, s * .34), (s * .72, s * .34), (s * .66, s * .82), (s * .34, s * .82)], red)
        for x in (.42, .5, .58):
            c.line([(s * x, s * .42), (s * x, s * .74)], (255, 255, 255, 255), s * .035)
    elif kind == "globe":  # the language: a globe with its meridians and parallels
        blue = (80, 150, 230, 255)
        c.ellipse((s * .2, s * .2, s * .8, s * .8), None, blue, s * .05)
        c.ellipse((s * .38, s * .2, s * .62, s * .8), None, blue, s * .045)
        c.line([(s * .5, s * .2), (s * .5, s * .8)], blue, s * .045)
        c.line([(s * .2, s * .5), (s * .8, s * .5)], blue, s * .045)
        c.arc((s * .26, s * .1, s * .74, s * .42), 20, 160, blue, s * .04)
        c.arc((s * .26, s * .58, s * .74, s * .9), 200, 340, blue, s * .04)
    elif kind == "clock":  # the play-time limit: a clock face at ten past ten
        c.ellipse((s * .2, s * .2, s * .8, s * .8), (255, 255, 255, 255), ink, s * .06)
        c.line([(s * .5, s * .5), (s * .5, s * .3)], ink, s * .06)
        c.line([(s * .5, s * .5), (s * .64, s * .58)], ink, s * .06)
        c.ellipse((s * .46, s * .46, s * .54, s * .54), ink)
    elif kind == "grownup":  # for grown-ups: a tall figure holding a small one by the hand
        skin, big, small = (255, 215, 185, 255), (90, 120, 200, 255), (255, 140, 170, 255)
        c.ellipse((s * .25, s * .14, s * .43, s * .32), skin)
        c.rrect((s * .22, s * .34, s * .46, s * .66), 6, big)
        c.rect((s * .25, s * .64, s * .31, s * .86), big); c.rect((s * .37, s * .64, s * .43, s * .86), big)
        c.ellipse((s * .58, s * .4, s * .72, s * .54), skin)
        c.rrect((s * .56, s * .56, s * .74, s * .74), 5, small)
        c.rect((s * .58, s * .72, s * .63, s * .86), small); c.rect((s * .67, s * .72, s * .72, s * .86), small)
        c.line([(s * .46, s * .5), (s * .56, s * .62)], skin, s * .04)
    elif kind == "star":
        c.poly([(s * .5 + s * (.32 if k % 2 == 0 else .14) * math.sin(math.pi * k / 5), s * .52 - s * (.32 if k % 2 == 0 else .14) * math.cos(math.pi * k / 5)) for k in range(10)], (255, 200, 50, 255))
    return c.done()

# ---------------------------------------------------------------- sprites and packing

def sprites():
    # Everything but the backgrounds shares one page, so a scene's sprites batch into few draw calls.
    pages = {"backgrounds": {}, "jelly": {}, "ui": {}}
    for k in ("workshop", "live", "teashop", "home"):
        pages["backgrounds"]["bg_" + k] = (background(k), None)
    for m in range(1, 7):
        kind = "mold%d" % m
        pages["jelly"][kind] = (mold(kind), None)
        for col in COLOURS:
            pages["jelly"]["jelly_%s_%s" % (kind, col)] = (jelly(kind, col), None)
        pages["jelly"]["topping%d" % m] = (topping(m), None)
    pages["jelly"]["blink"] = (blink(), None)
    for col in COLOURS:
        pages["jelly"]["bottle_" + col] = (bottle(col), None)
        pages["jelly"]["mark_" + col] = (mark(col), None)
    ui = pages["ui"]
    ui["fan"] = (fan(), None)
    ui["fan_blade"] = (fan_blade(), None)
    for name, col in [("green", (110, 205, 100)), ("pink", (255, 130, 180)), ("blue", (90, 160, 250)),
                      ("yellow", (255, 200, 60)), ("orange", (255, 150, 70)), ("grey", (185, 185, 200))]:
        ui["btn_" + name] = (button(col), [40, 40, 40, 40])
    ui["btn_round"] = (button((255, 130, 180), 96, 96, 46), [46, 46, 46, 46])
    ui["panel"] = (panel((255, 250, 240), (240, 180, 150)), [44, 44, 44, 44])
    ui["panel_blue"] = (panel((225, 240, 255), (140, 180, 240)), [44, 44, 44, 44])
    ui["panel_dark"] = (panel((70, 50, 100), (150, 110, 200)), [44, 44, 44, 44])
    ui["coin"] = (coin(), None)
    ui["save_failed"] = (save_failed(), None)
    for st in ("open", "done", "today"):
        ui["day_tile" + ("" if st == "open" else "_" + st)] = (day_tile(st), None)
    ui["wheel_lucky"] = (wheel([(255, 130, 170), (255, 210, 90), (120, 200, 255), (140, 220, 130)] * 2,
                               prizes=LUCKY_COINS, mark=coin_mark), None)
    ui["wheel_raffle"] = (wheel([(200, 150, 255), (255, 170, 110), (110, 220, 210), (255, 140, 170)] * 2,
                                prizes=[star_heap(n) for n in RAFFLE_STARS], mark=star_mark, offset=22.5), None)
    ui["wheel_pointer"] = (pointer(), None)
    for i in range(8):
        ui["avatar%d" % (i + 1)] = (avatar(i), None)
    for k in ("milk", "tea", "pearl"):
        ui["ingredient_" + k] = (ingredient(k), None)
    ui["cup"] = (cup(), None)
    for k in ("sound_on", "sound_off", "music_on", "music_off", "retry", "close", "play", "home", "back", "check",
              "lock", "ad", "shop", "heart", "star", "document", "bin", "globe", "clock", "grownup"):
        ui["icon_" + k] = (icon(k), None)
    sprites_page = dict(pages["jelly"])
    sprites_page.update(pages["ui"])
    # The streamers and later additions; the bite frames at tray size on a page of their own.
    rigs_page = characters.sprites()
    for col in COLOURS:
        rigs_page["stream_" + col] = (stream(col, *rigs.STREAM), None)
    rigs_page.update(extras.sprites(jelly))
    rigs_page.update(customers.sprites())
    rigs_page.update(hint.sprites())
    bites = {}
    for m in range(1, 7):
        for col in COLOURS:
            for n in (1, 2, 3):
                bites["jelly_mold%d_%s_bite%d" % (m, col, n)] = (bitten("mold%d" % m, col, n), None)
    return {"backgrounds": pages["backgrounds"], "sprites": sprites_page, "characters": rigs_page, "bites": bites}

def pack(items, width, pad=2):
    """Skyline packing, tallest first: each sprite goes where its top lands highest (lowest y), then
    leftmost; returns positions and the page height."""
    order = sorted(items, key=lambda n: (-items[n][0].height, -items[n][0].width, n))
    sky = [(0, width, pad)]  # segments (x, width, y of the first free row)
    sky[0] = (pad + 6, width - pad - 6, pad)  # the white patch sits in the top-left corner
    sky.insert(0, (0, pad + 6, pad + 6))
    pos, height = {}, 0
    for n in order:
        w, h = items[n][0].width + pad, items[n][0].height + pad
        best = None
        for i in range(len(sky)):
            x = sky[i][0]
            if x + w > width: break
            y, j, cover = 0, i, 0
            while cover < w:  # the segments this sprite would sit on
                y = max(y, sky[j][2]); cover += sky[j][1]; j += 1
                if j == len(sky) and cover < w: y = None; break
            if y is None: break
            if best is None or (y, x) < best[:2]: best = (y, x, i)
        y, x, i = best
        pos[n] = (x, y)
        height = max(height, y + h)
        # the new segment replaces what it covers; the rest of the last covered segment remains
        new, end = [(x, w, y + h)], x + w
        rest = []
        for sx, sw, sy in sky[i:]:
            if sx + sw <= end: continue
            if sx < end: rest.append((end, sx + sw - end, sy))
            else: rest.append((sx, sw, sy))
        sky = sky[:i] + new + rest
        merged = []
        for seg in sky:  # neighbours at the same height join
            if merged and merged[-1][2] == seg[2]:
                merged[-1] = (merged[-1][0], merged[-1][1] + seg[1], seg[2])
            else:
                merged.append(seg)
        sky = merged
    return pos, height + pad

def main(out):
    os.makedirs(out, exist_ok=True)
    names = []
    for page, items in sprites().items():
        width = 1936 if page == "backgrounds" else 2048
        pos, height = pack(items, width)
        width = max(x + items[n][0].width for n, (x, _) in pos.items()) + 2  # no empty columns
        if height > 2048: sys.exit("make-art: page %s is %d high, over the 2048 every GL ES 2 device takes" % (page, height))
        img = Image.new("RGBA", (width, height), (0, 0, 0, 0))
        img.paste((255, 255, 255, 255), (2, 2, 6, 6))  # the white patch for plain rectangles
        regions = {}
        for n, (im, border) in sorted(items.items()):
            x, y = pos[n]
            img.paste(im, (x, y))
            regions[n] = {"rect": [x, y, im.width, im.height]}
            if border: regions[n]["border"] = border
            names.append((n, page, im.width, im.height))
        alpha = meshes.np.asarray(img)[:, :, 3]
        for n, r in regions.items(): r.update(meshes.measure(alpha, r["rect"], r.get("border")))
        img.save(os.path.join(out, page + ".png"), optimize=True)
        with open(os.path.join(out, page + ".json"), "w") as f:
            meshes.dump({"image": page + ".png", "white": [2, 2, 4, 4], "sprites": regions}, f)
        print("make-art: %s.png %dx%d, %d sprites" % (page, width, height, len(items)))
    sprite_names = sorted(n for n, *_ in names)
    with open(os.path.join(out, "assets.json"), "w") as f:
        json.dump({"sprites": sprite_names}, f, indent=1)
    root = os.path.dirname(os.path.abspath(out))
    skel_dir = os.path.join(root, "skeletons")
    os.makedirs(skel_dir, exist_ok=True)
    made = rigs.all_rigs()
    for name, data in made.items():
        missing = sorted({a["region"] for sk in data["skins"] for a in sk["attachments"]} - set(sprite_names))
        if missing: sys.exit("make-art: skeleton %s names sprites that are not drawn: %s" % (name, ", ".join(missing)))
        with open(os.path.join(skel_dir, name + ".json"), "w") as f:
            json.dump(data, f, indent=1, ensure_ascii=False)
            f.write("\n")
    # The game's scene folder: every sprite, every sound and every skeleton.
    sounds = os.path.join(root, "sounds")
    clips = sorted(os.path.splitext(n)[0] for n in os.listdir(sounds) if n.endswith((".wav", ".ogg"))) if os.path.isdir(sounds) else []
    scenes = os.path.join(root, "scenes")
    os.makedirs(scenes, exist_ok=True)
    with open(os.path.join(scenes, "assets.json"), "w") as f:
        json.dump({"sprites": sprite_names, "clips": clips,
                   "skeletons": {n: "../skeletons/%s.json" % n for n in made}}, f, indent=1)
        f.write("\n")
    with open(os.path.join(out, "README.md"), "w") as f:
        f.write("# Sprite atlases\n\nBuilt by `scripts/make-art` from `assets/art/shapes.py`; do not edit by hand.\n"
                "Scenes name sprites by these names (`assets.json` here lists them for a scene folder).\n"
                "Sprites with a border are nine-sliced: stretch them to any size and the corners stay round.\n"
                "Jelly colours: " + ", ".join(COLOURS) + ". Moulds: mold1 round, mold2 heart, mold3 star, "
                "mold4 flower, mold5 rounded square, mold6 drop.\n\n")
        f.write("Bite frames: `jelly_moldN_<colour>_bite1..3` have one, two and three bites taken out of "
                "`jelly_moldN_<colour>` (which serves as frame 0), drawn at tray size with the same framing.\n\n"
                "## Screen pieces\n\n")
        for n, use in list(extras.USES.items()) + list(hint.USES.items()):
            f.write("- `%s`: %s\n" % (n, use))
        f.write("\n## Skeletons (`assets/skeletons/`, listed in `assets/scenes/assets.json`)\n\n"
                "Streamers stand centred on their origin, about 520 units tall and 300 wide.\n\n")
        for name, data in made.items():
            f.write("- **%s**: skins %s; animations %s\n" % (
                name, ", ".join("`%s`" % sk["name"] for sk in data["skins"][:8]) +
                (" and %d more" % (len(data["skins"]) - 8) if len(data["skins"]) > 8 else ""),
                ", ".join("`%s` (%g s)" % (a["name"], a["duration"]) for a in data["animations"])))
        f.write("\n## Sprites\n\n| sprite | page | size |\n|---|---|---|\n")
        for n, page, w, h in sorted(names):
            f.write("| %s | %s | %dx%d |\n" % (n, page, w, h))

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/atlas")
