"""Drawing helpers the art modules share: a supersampled canvas, colours and the mould outlines."""
import math
from PIL import Image, ImageDraw

SS = 4  # supersampling

COLOURS = {  # the jelly colours the scenes offer, by skin word
    "black": (70, 64, 90), "blue": (70, 140, 255), "cyan": (60, 215, 235), "galaxy": (90, 60, 170),
    "green": (90, 210, 100), "milk": (250, 244, 228), "orange": (255, 150, 50), "pink": (255, 130, 190),
    "purple": (175, 100, 230), "rainbow": (255, 90, 90), "red": (240, 70, 80), "yellow": (255, 215, 60),
}
RAINBOW = [(255, 90, 90), (255, 160, 60), (255, 220, 70), (110, 210, 100), (80, 160, 255), (170, 110, 230)]

def rgba(c, a=255): return (c[0], c[1], c[2], a)
def mix(c, d, t): return tuple(int(c[i] + (d[i] - c[i]) * t) for i in range(3))
def darker(c, t=0.35): return mix(c, (30, 20, 40), t)
def lighter(c, t=0.5): return mix(c, (255, 255, 255), t)

class Canvas:
    def __init__(self, w, h, blend=False):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
        # Backgrounds blend their see-through shapes over what is below; sprites keep exact edges.
        self.d = ImageDraw.Draw(self.img, "RGBA") if blend else ImageDraw.Draw(self.img)
    def P(self, pts): return [(x * SS, y * SS) for x, y in pts]
    def poly(self, pts, fill, outline=None, width=0):
        self.d.polygon(self.P(pts), fill=fill)
        if outline and width: self.d.line(self.P(pts + pts[:1]), fill=outline, width=int(width * SS), joint="curve")
    def ellipse(self, box, fill, outline=None, width=0):
        self.d.ellipse([v * SS for v in box], fill=fill, outline=outline, width=int(width * SS))
    def rrect(self, box, r, fill, outline=None, width=0):
        self.d.rounded_rectangle([v * SS for v in box], radius=r * SS, fill=fill, outline=outline, width=int(width * SS))
    def rect(self, box, fill): self.d.rectangle([v * SS for v in box], fill=fill)
    def line(self, pts, fill, width): self.d.line(self.P(pts), fill=fill, width=int(width * SS), joint="curve")
    def arc(self, box, a0, a1, fill, width): self.d.arc([v * SS for v in box], a0, a1, fill=fill, width=int(width * SS))
    def done(self): return self.img.resize((self.w, self.h), Image.LANCZOS)

# ---------------------------------------------------------------- colour marks
# Each colour carries a shape of its own as well, so a child who cannot tell two colours apart can
# still match a bottle to the wish: drawn dark on a white disc centred at (cx, cy), radius r.
MARKS = {"black": "dot", "blue": "square", "cyan": "triangle", "galaxy": "star", "green": "plus",
         "milk": "ring", "orange": "diamond", "pink": "heart", "purple": "moon", "rainbow": "arch",
         "red": "cross", "yellow": "hexagon"}

def colour_mark(c, colour, cx, cy, r, ink=(60, 48, 80, 255)):
    c.ellipse((cx - r, cy - r, cx + r, cy + r), (255, 255, 255, 240), ink, r * 0.1)
    k = r * 0.58
    def ring(n, rad, start=-math.pi / 2):
        return [(cx + rad * math.cos(start + 2 * math.pi * i / n), cy + rad * math.sin(start + 2 * math.pi * i / n)) for i in range(n)]
    m = MARKS[colour]
    if m == "dot": c.ellipse((cx - k * .8, cy - k * .8, cx + k * .8, cy + k * .8), ink)
    elif m == "square": c.rect((cx - k * .75, cy - k * .75, cx + k * .75, cy + k * .75), ink)
    elif m == "triangle": c.poly(ring(3, k * 1.05, -math.pi / 2), ink)
    elif m == "diamond": c.poly(ring(4, k, -math.pi / 2), ink)
    elif m == "hexagon": c.poly(ring(6, k), ink)
    elif m == "star":
        pts = []
        for i in range(10):
            rad = k * (1.05 if i % 2 == 0 else 0.45); a = -math.pi / 2 + math.pi * i / 5
            pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a)))
        c.poly(pts, ink)
    elif m == "plus":
        c.rect((cx - k * .28, cy - k, cx + k * .28, cy + k), ink); c.rect((cx - k, cy - k * .28, cx + k, cy + k * .28), ink)
    elif m == "cross":
        c.line([(cx - k * .75, cy - k * .75), (cx + k * .75, cy + k * .75)], ink, k * .5)
        c.line([(cx - k * .75, cy + k * .75), (cx + k * .75, cy - k * .75)], ink, k * .5)
    elif m == "ring": c.ellipse((cx - k * .8, cy - k * .8, cx + k * .8, cy + k * .8), None, ink, k * .35)
    elif m == "moon":
        c.ellipse((cx - k * .85, cy - k * .85, cx + k * .85, cy + k * .85), ink)
        c.ellipse((cx - k * .35, cy - k * 1.0, cx + k * 1.1, cy + k * .55), (255, 255, 255, 255))
    elif m == "heart":
        pts = []
        for i in range(48):
            t = 2 * math.pi * i / 48
            x = 16 * math.sin(t) ** 3; y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
            pts.append((cx + x / 17 * k, cy - y / 17 * k - k * .1))
        c.poly(pts, ink)
    elif m == "arch": c.arc((cx - k, cy - k * .6, cx + k, cy + k * 1.4), 180, 360, ink, k * .45)

# ---------------------------------------------------------------- shapes in a unit box (0..1)

def shape_points(kind, n=96):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        if kind == "mold1":  # round
            r = 0.46; pts.append((0.5 + r * math.cos(t), 0.52 + r * math.sin(t)))
        elif kind == "mold2":  # heart
            x = 16 * math.sin(t) ** 3
            y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
            pts.append((0.5 + x / 36, 0.47 - y / 36))
        elif kind == "mold3":  # star, rounded
            k = 5; r = 0.47 * (0.72 + 0.28 * math.cos(k * t)) ** 1.6
            pts.append((0.5 + r * math.sin(t), 0.54 - r * math.cos(t)))
        elif kind == "mold4":  # flower
            r = 0.36 + 0.1 * math.cos(6 * t)
            pts.append((0.5 + r * math.cos(t), 0.52 + r * math.sin(t)))
        elif kind == "mold5":  # rounded square
            c, s = math.cos(t), math.sin(t); p = 6
            r = 0.46 / (abs(c) ** p + abs(s) ** p) ** (1 / p)
            pts.append((0.5 + r * c, 0.52 + r * s))
        elif kind == "mold6":  # drop
            r = 0.40 * (1 + 0.25 * math.sin(t)) if math.sin(t) > 0 else 0.40
            x = 0.5 + 0.40 * math.cos(t) * (0.55 + 0.45 * (1 + math.sin(t)) / 2)
            y = 0.58 + (0.38 * math.sin(t) if math.sin(t) > 0 else 0.52 * math.sin(t))
            pts.append((x, y))
    return pts

def scaled(pts, size, pad=0.0):
    return [(pad + x * (size - 2 * pad), pad + y * (size - 2 * pad)) for x, y in pts]

def face(c, cx, cy, s, mood="happy", ink=(60, 40, 60, 255)):
    e = s * 0.07
    c.ellipse((cx - s * 0.2 - e, cy - e, cx - s * 0.2 + e, cy + e), ink)
    c.ellipse((cx + s * 0.2 - e, cy - e, cx + s * 0.2 + e, cy + e), ink)
    m = s * 0.16
    if mood == "happy":
        c.arc((cx - m, cy - m * 0.6, cx + m, cy + m * 1.1), 20, 160, ink, s * 0.04)
    elif mood == "neutral":
        c.line([(cx - m * 0.7, cy + m * 0.6), (cx + m * 0.7, cy + m * 0.6)], ink, s * 0.04)
    else:
        c.arc((cx - m, cy + m * 0.5, cx + m, cy + m * 2.0), 200, 340, ink, s * 0.04)
    c.ellipse((cx - s * 0.33 - e, cy + e * 1.2, cx - s * 0.33 + e * 1.4, cy + e * 2.4), (255, 120, 150, 120))
    c.ellipse((cx + s * 0.33 - e * 1.4, cy + e * 1.2, cx + s * 0.33 + e, cy + e * 2.4), (255, 120, 150, 120))
