"""The tea shop's customers, drawn from the streamers' parts so they look like the same world: a
head, a body and arms posed as the rigs pose them, cut off at the waist (they stand behind the
counter), in three moods each: happy (an order served), neutral (waiting), sad (a wrong order)."""
from PIL import Image

from draw import Canvas, SS
import characters as ch
import rigs

# Looks in the streamers' terms; "kind" picks the hair or the hood.
LOOKS = [
    {"hair": (150, 90, 50), "shirt": (255, 170, 120), "pants": (120, 160, 230), "shoe": (255, 120, 150),
     "hand": ch.SKIN, "kind": "girl"},
    {"hood": (140, 190, 255), "inner": (215, 232, 255), "shirt": (140, 190, 255), "belly": (230, 240, 255),
     "pants": (140, 190, 255), "shoe": (90, 130, 200), "hand": (140, 190, 255), "kind": "cat"},
    {"hood": (200, 165, 245), "inner": (255, 205, 232), "shirt": (200, 165, 245), "belly": (245, 232, 255),
     "pants": (200, 165, 245), "shoe": (150, 110, 200), "hand": (200, 165, 245), "kind": "bunny"},
]
MOODS = ("happy", "neutral", "sad")
TOP, BOTTOM, WIDTH = 335, -150, 330   # the part of the figure shown, in rig units (y up): ears to waist
SIZE = (168, 247)                       # the sprite, at the figure's aspect

def sad_eyes():
    w, h = ch.EYES; c = Canvas(w, h); m, y = w / 2, h / 2
    for s in (-1, 1):
        x = m + s * ch.EYE_DX
        c.ellipse((x - 14, y - 14, x + 14, y + 20), ch.INK)
        c.ellipse((x - 7, y - 9, x + 1, y - 1), (255, 255, 255, 255))
        c.line([(x - 18 * s, y - 30), (x + 14 * s, y - 22)], ch.INK, 5)  # brows up in the middle
    c.ellipse((m + ch.EYE_DX + 6, y + 16, m + ch.EYE_DX + 18, y + 34), (120, 190, 255, 230))  # a tear
    return c.done()

def frown():
    w, h = ch.MOUTH; c = Canvas(w, h); m, y = w / 2, h / 2
    c.arc((m - 18, y - 2, m + 18, y + 26), 205, 335, ch.INK, 5)
    return c.done()

def customer(i, mood):
    look = LOOKS[i]
    H = TOP - BOTTOM
    img = Image.new("RGBA", (WIDTH, H), (0, 0, 0, 0))
    def put(part, x, y, angle=0):
        """Pastes a part with its centre at rig point (x, y), turned by angle (counter-clockwise)."""
        if angle: part = part.rotate(angle, resample=Image.BICUBIC, expand=True)
        px, py = WIDTH / 2 + x - part.width / 2, TOP - y - part.height / 2
        img.alpha_composite(part, (int(round(px)), int(round(py)))) if px >= 0 and py >= 0 else paste_clipped(part, px, py)
    def paste_clipped(part, px, py):
        layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
        layer.paste(part, (int(round(px)), int(round(py))), part)
        img.alpha_composite(layer)
    arm = ch.arm(None, None, look)
    neck = rigs.FEET + rigs.NECK
    def put_arm(side):
        # the arm hangs from its shoulder, its centre ARM_Y below, turned outwards a little
        import math
        a = math.radians(rigs.ARM_REST * side)
        sx, sy = side * ch.SHOULDER[0], rigs.FEET + rigs.SHOULDER_Y
        put(arm, sx - rigs.ARM_Y * math.sin(a), sy + rigs.ARM_Y * math.cos(a), rigs.ARM_REST * side)
    put(ch.body(None, None, look), 0, rigs.FEET + rigs.BODY_Y)
    put_arm(-1)
    put(ch.head(None, None, look), 0, neck + rigs.HEAD_Y)
    eyes = {"happy": ch.eyes("player1", "happy"), "neutral": ch.eyes("player1", "open"), "sad": sad_eyes()}[mood]
    mouth = {"happy": ch.mouth("player2", "open"), "neutral": ch.mouth("player2", "closed"), "sad": frown()}[mood]
    put(eyes, 0, neck + rigs.FACE_UP - 4)
    put(mouth, 0, neck + rigs.FACE_UP - 52)
    put_arm(1)
    return img.resize(SIZE, Image.LANCZOS)

def sprites():
    return {"customer%d_%s" % (i + 1, mood): (customer(i, mood), None) for i in range(len(LOOKS)) for mood in MOODS}
