"""The two streamers: a girl (player1) and a boy (player2), each in a default look and three costume
skins. Every part is its own sprite so the rigs in rigs.py can pose it; the geometry constants here
are shared with the rigs, so a part drawn at one place is hung at the same place."""
import math

from PIL import Image, ImageDraw

from draw import Canvas, rgba, darker, lighter, mix, SS

INK = (70, 45, 60, 255)
SKIN = (255, 224, 200)
BLUSH = (255, 130, 150, 110)

# Sprite sizes (pixels = skeleton units) and the points the rigs hang them by.
HEAD = (300, 372)
FACE_C = (150, 230)        # face centre in the head sprite; room above for ears and hats
FACE_R = (116, 106)        # face ellipse radii
BODY = (200, 270)
BODY_FEET = 266            # sprite row of the soles
BODY_NECK = 22             # sprite row where the head sits
SHOULDER = (70, 44)        # x from the middle, sprite row
ARM = (60, 140)
ARM_PIVOT = 18             # sprite row of the shoulder joint
EYES = (180, 80)
EYE_DX = 46
MOUTH = (80, 60)

# Per-look colours: hood/hair, outfit, trim, and what the head wears.
LOOKS = {
    "player1": {
        "default": {"hair": (255, 120, 170), "shirt": (255, 214, 80), "pants": (90, 160, 250), "shoe": (255, 110, 150),
                    "hand": SKIN, "kind": "girl"},
        "p1_cat": {"hood": (255, 160, 70), "inner": (255, 205, 170), "shirt": (255, 160, 70), "belly": (255, 236, 210),
                   "pants": (255, 160, 70), "shoe": (235, 130, 50), "hand": (255, 160, 70), "kind": "cat"},
        "p1_bunny": {"hood": (250, 245, 250), "inner": (255, 170, 200), "shirt": (250, 245, 250), "belly": (255, 205, 225),
                     "pants": (250, 245, 250), "shoe": (255, 170, 200), "hand": (250, 245, 250), "kind": "bunny"},
        "p1_bear": {"hood": (170, 115, 80), "inner": (230, 190, 150), "shirt": (170, 115, 80), "belly": (230, 190, 150),
                    "pants": (170, 115, 80), "shoe": (120, 80, 55), "hand": (170, 115, 80), "kind": "bear"},
    },
    "player2": {
        "default": {"hair": (110, 70, 50), "shirt": (80, 190, 240), "pants": (70, 90, 150), "shoe": (250, 250, 250),
                    "hand": SKIN, "phones": (240, 80, 90), "kind": "boy"},
        "p2_chef": {"hair": (110, 70, 50), "shirt": (252, 252, 252), "pants": (60, 60, 70), "shoe": (60, 60, 70),
                    "hand": SKIN, "scarf": (240, 80, 90), "kind": "chef"},
        "p2_panda": {"hood": (252, 252, 252), "inner": (55, 50, 60), "shirt": (252, 252, 252), "belly": (252, 252, 252),
                     "pants": (55, 50, 60), "shoe": (55, 50, 60), "hand": (55, 50, 60), "kind": "panda"},
        "p2_fox": {"hood": (250, 130, 50), "inner": (255, 245, 235), "shirt": (250, 130, 50), "belly": (255, 245, 235),
                   "pants": (250, 130, 50), "shoe": (90, 60, 50), "hand": (90, 60, 50), "kind": "fox"},
    },
}

def outline(col): return rgba(darker(col, 0.35))

def ear_triangle(c, cx, cy, w, h, lean, col, inner):
    tip = (cx + lean, cy - h)
    c.poly([(cx - w / 2, cy), tip, (cx + w / 2, cy)], rgba(col), outline(col), 4)
    c.poly([(cx - w / 4, cy - 4), (cx + lean * 0.7, cy - h * 0.62), (cx + w / 4, cy - 4)], rgba(inner))

def hood(c, look):
    """An animal hood around the face: ears first, then the hood, then the face opening."""
    fx, fy = FACE_C; rx, ry = FACE_R
    col, inner, kind = look["hood"], look["inner"], look["kind"]
    if kind == "cat":
        ear_triangle(c, fx - 78, fy - 88, 78, 92, -14, col, inner)
        ear_triangle(c, fx + 78, fy - 88, 78, 92, 14, col, inner)
    elif kind == "fox":
        ear_triangle(c, fx - 76, fy - 84, 80, 110, -18, col, inner)
        ear_triangle(c, fx + 76, fy - 84, 80, 110, 18, col, inner)
    elif kind == "bunny":
        for s in (-1, 1):
            x = fx + s * 48
            c.ellipse((x - 28, fy - 222, x + 28, fy - 70), rgba(col), outline((225, 210, 225)), 4)
            c.ellipse((x - 14, fy - 204, x + 14, fy - 90), rgba(inner))
    elif kind in ("bear", "panda"):
        ear = (55, 50, 60) if kind == "panda" else col
        for s in (-1, 1):
            x, y = fx + s * 98, fy - 92
            c.ellipse((x - 38, y - 38, x + 38, y + 38), rgba(ear), outline(ear) if kind == "bear" else rgba(ear), 4)
            if kind == "bear": c.ellipse((x - 20, y - 20, x + 20, y + 20), rgba(inner))
    edge = (225, 210, 225) if kind in ("bunny", "panda") else col
    c.ellipse((fx - rx - 22, fy - ry - 26, fx + rx + 22, fy + ry + 24), rgba(col), outline(edge), 5)
    c.ellipse((fx - rx - 4, fy - ry + 6, fx + rx + 4, fy + ry + 6), rgba(darker(col, 0.12) if kind != "panda" else (235, 235, 240)))

def face_disc(c, dy=0):
    fx, fy = FACE_C; rx, ry = FACE_R
    c.ellipse((fx - rx + 8, fy - ry + 14 + dy, fx + rx - 8, fy + ry + 4 + dy), rgba(SKIN), rgba(darker(SKIN, 0.18)), 3)

def cheeks(c):
    fx, fy = FACE_C
    for s in (-1, 1):
        x = fx + s * 70
        c.ellipse((x - 18, fy + 22, x + 18, fy + 40), BLUSH)

def head(player, skin, look=None):
    look = look or LOOKS[player][skin]
    c = Canvas(*HEAD); fx, fy = FACE_C; rx, ry = FACE_R
    kind = look["kind"]
    if kind == "girl":
        hair = look["hair"]
        for s in (-1, 1):  # pigtails with bows
            x = fx + s * 112
            c.ellipse((x - 32, fy - 10, x + 32, fy + 110), rgba(hair), outline(hair), 4)
            c.poly([(x - 30, fy - 40), (x, fy - 20), (x - 30, fy)], (255, 240, 120, 255), INK, 3)
            c.poly([(x + 30, fy - 40), (x, fy - 20), (x + 30, fy)], (255, 240, 120, 255), INK, 3)
            c.ellipse((x - 10, fy - 30, x + 10, fy - 10), (255, 220, 90, 255))
        c.ellipse((fx - rx - 14, fy - ry - 30, fx + rx + 14, fy + ry - 10), rgba(hair), outline(hair), 4)
        face_disc(c)
        c.d.chord([(fx - rx - 4) * SS, (fy - ry - 24) * SS, (fx + rx + 4) * SS, (fy + ry - 50) * SS], 180, 360, fill=rgba(hair))
        for k in range(3):  # fringe scallops
            x = fx - 62 + k * 62
            c.ellipse((x - 36, fy - 70, x + 36, fy - 22), rgba(hair))
        c.ellipse((fx - 60, fy - ry - 14, fx - 20, fy - ry + 6), rgba(lighter(hair, 0.5), 200))
    elif kind in ("boy", "chef"):
        hair = look["hair"]
        c.ellipse((fx - rx - 6, fy - ry - 16, fx + rx + 6, fy + ry - 30), rgba(hair), outline(hair), 4)
        face_disc(c, 4)
        spikes = [(fx - 100, fy - 28), (fx - 80, fy - 100), (fx - 40, fy - 50), (fx - 10, fy - 118), (fx + 20, fy - 52),
                  (fx + 60, fy - 110), (fx + 80, fy - 46), (fx + 104, fy - 24), (fx + 60, fy - 70), (fx - 60, fy - 70)]
        c.poly(spikes, rgba(hair))
        c.d.chord([(fx - rx) * SS, (fy - ry - 12) * SS, (fx + rx) * SS, (fy + 10) * SS], 180, 360, fill=rgba(hair))
        if kind == "boy":  # streamer headphones
            ph = look["phones"]
            c.arc((fx - rx - 12, fy - ry - 26, fx + rx + 12, fy + ry), 185, 355, rgba(darker(ph, 0.2)), 14)
            for s in (-1, 1):
                x = fx + s * (rx + 6)
                c.rrect((x - 20, fy - 26, x + 20, fy + 40), 16, rgba(ph), outline(ph), 4)
        else:  # chef hat
            hat = (252, 252, 252)
            for x, y, r in [(fx - 58, fy - 140, 48), (fx, fy - 162, 56), (fx + 58, fy - 140, 48)]:
                c.ellipse((x - r, y - r, x + r, y + r), rgba(hat), (200, 200, 215, 255), 4)
            c.rrect((fx - 92, fy - 140, fx + 92, fy - 76), 14, rgba(hat), (200, 200, 215, 255), 4)
            c.line([(fx - 60, fy - 128), (fx - 60, fy - 92)], (215, 215, 228, 255), 4)
            c.line([(fx + 60, fy - 128), (fx + 60, fy - 92)], (215, 215, 228, 255), 4)
    else:
        hood(c, look)
        face_disc(c)
        if kind == "panda":  # eye patches sit behind the eyes slot
            patch = Image.new("RGBA", (120 * SS, 120 * SS), (0, 0, 0, 0))
            ImageDraw.Draw(patch).ellipse([30 * SS, 40 * SS, 90 * SS, 84 * SS], fill=(55, 50, 60, 255))
            for s in (-1, 1):  # tilted down and out, as a panda's are
                p = patch.rotate(-35 * s, resample=Image.BICUBIC)
                x, y = fx + s * EYE_DX - 60, fy - 4 - 60 + 2
                c.img.alpha_composite(p, (int(x * SS), int(y * SS)))
        if kind in ("cat", "fox"):  # whiskers
            for s in (-1, 1):
                for k in (-1, 0, 1):
                    c.line([(fx + s * 66, fy + 36 + k * 8), (fx + s * 100, fy + 30 + k * 14)], (150, 100, 90, 200), 3)
        if kind in ("cat", "bear", "bunny", "panda", "fox"):  # little animal nose
            nose = (255, 120, 150) if kind in ("cat", "bunny") else (80, 55, 50)
            c.ellipse((fx - 9, fy + 30, fx + 9, fy + 42), rgba(nose))
    cheeks(c)
    return c.done()

def body(player, skin, look=None):
    look = look or LOOKS[player][skin]
    w, h = BODY; c = Canvas(w, h); m = w / 2
    shirt, pants, shoe = look["shirt"], look["pants"], look["shoe"]
    # legs and shoes
    for s in (-1, 1):
        x = m + s * 34
        c.rrect((x - 24, 170, x + 24, 246), 14, rgba(pants), outline(pants), 4)
        c.ellipse((x - 34 + s * 4, 228, x + 34 + s * 4, BODY_FEET), rgba(shoe), outline(shoe), 4)
    # torso: a rounded trapezoid
    top, bottom = BODY_NECK + 8, 196
    pts = [(m - 58, top), (m + 58, top), (m + 84, bottom - 20), (m + 80, bottom), (m - 80, bottom), (m - 84, bottom - 20)]
    c.poly(pts, rgba(shirt), outline(shirt), 5)
    c.ellipse((m - 66, top - 10, m + 66, top + 40), rgba(shirt))
    kind = look["kind"]
    if "belly" in look:  # costume tummy and tail
        c.ellipse((m - 52, 70, m + 52, 186), rgba(look["belly"]))
        tail = look["hood"] if kind != "panda" else (55, 50, 60)
        if kind == "fox":
            c.ellipse((m + 56, 130, m + 98, 200), rgba(tail), outline(tail), 4)
            c.ellipse((m + 66, 168, m + 94, 198), (255, 245, 235, 255))
        elif kind in ("cat",):
            c.line([(m + 70, 180), (m + 92, 150), (m + 88, 118)], rgba(darker(tail, 0.1)), 12)
    elif kind == "girl":
        c.poly([(m - 84, 150), (m + 84, 150), (m + 96, 200), (m - 96, 200)], rgba(pants), outline(pants), 4)  # skirt
        star = [(m + (26 if k % 2 == 0 else 11) * math.sin(math.pi * k / 5), 100 - (26 if k % 2 == 0 else 11) * math.cos(math.pi * k / 5)) for k in range(10)]
        c.poly(star, (255, 255, 255, 255))
    elif kind == "boy":
        c.rrect((m - 80, 176, m + 80, 200), 8, rgba(pants))
        c.ellipse((m - 24, 80, m + 24, 128), (255, 255, 255, 255))
        c.poly([(m - 8, 92), (m + 14, 104), (m - 8, 116)], rgba(shirt))  # a play sign
    elif kind == "chef":
        c.poly([(m - 40, top), (m, top + 40), (m + 40, top)], rgba(look["scarf"]))
        for y in (84, 118, 152):
            for s in (-1, 1):
                c.ellipse((m + s * 20 - 6, y - 6, m + s * 20 + 6, y + 6), (200, 200, 215, 255))
    return c.done()

def arm(player, skin, look=None):
    look = look or LOOKS[player][skin]
    w, h = ARM; c = Canvas(w, h); m = w / 2
    sleeve, hand = look["shirt"], look["hand"]
    c.rrect((m - 20, 4, m + 20, 106), 20, rgba(sleeve), outline(sleeve), 4)
    c.ellipse((m - 24, 92, m + 24, 136), rgba(hand), rgba(darker(hand, 0.2)), 4)
    if hand != SKIN:  # paw pads
        pad = (255, 160, 180) if look["kind"] in ("cat", "bunny") else lighter(hand, 0.35)
        c.ellipse((m - 10, 112, m + 10, 128), rgba(pad))
    return c.done()

def eyes(player, mood):
    w, h = EYES; c = Canvas(w, h); m, y = w / 2, h / 2
    for s in (-1, 1):
        x = m + s * EYE_DX
        if mood == "open":
            c.ellipse((x - 15, y - 20, x + 15, y + 20), INK)
            c.ellipse((x - 8, y - 14, x + 2, y - 4), (255, 255, 255, 255))
            c.ellipse((x + 2, y + 4, x + 7, y + 9), (255, 255, 255, 220))
        elif mood == "happy":  # smiling arcs
            c.arc((x - 18, y - 10, x + 18, y + 22), 200, 340, INK, 6)
        elif mood == "blink":
            c.line([(x - 16, y + 4), (x + 16, y + 4)], INK, 6)
        else:  # wide, surprised
            c.ellipse((x - 22, y - 27, x + 22, y + 27), (255, 255, 255, 255), INK, 4)
            c.ellipse((x - 11, y - 12, x + 11, y + 14), INK)
            c.ellipse((x - 6, y - 9, x, y - 3), (255, 255, 255, 255))
        if player == "player2" and mood != "wide":  # brows
            c.line([(x - 16, y - 30), (x + 14, y - 33)], (110, 70, 50, 255), 5)
    return c.done()

def mouth(player, shape):
    w, h = MOUTH; c = Canvas(w, h); m, y = w / 2, h / 2
    if shape == "closed":
        c.arc((m - 20, y - 22, m + 20, y + 10), 25, 155, INK, 5)
    else:
        c.ellipse((m - 22, y - 18, m + 22, y + 24), (150, 40, 60, 255), INK, 4)
        c.ellipse((m - 12, y + 4, m + 12, y + 20), (255, 120, 140, 255))
        if player == "player1": c.rect((m - 10, y - 15, m + 10, y - 9), (255, 255, 255, 255))
    return c.done()

EYE_MOODS = ("open", "happy", "blink", "wide")
MOUTH_SHAPES = ("closed", "open")

def sprites():
    """Every streamer part, by atlas name: looks in player/skin/part, the shared face parts in player/part."""
    out = {}
    for player, looks in LOOKS.items():
        for skin in looks:
            base = player + "/" if skin == "default" else "%s/%s/" % (player, skin)
            out[base + "head"] = (head(player, skin), None)
            out[base + "body"] = (body(player, skin), None)
            out[base + "arm"] = (arm(player, skin), None)
        for mood in EYE_MOODS:
            out["%s/eyes_%s" % (player, mood)] = (eyes(player, mood), None)
        for shape in MOUTH_SHAPES:
            out["%s/mouth_%s" % (player, shape)] = (mouth(player, shape), None)
    return out
