"""Screen pieces the scenes need beyond the first atlas: bubbles, popups, meters, the tray, the
streamer room's props, shop frames, the logo. Nothing here carries text: the pictures say it."""
import math

from draw import Canvas, rgba, darker, lighter, shape_points, scaled

PINK, CREAM, PURPLE = (255, 130, 180), (255, 250, 240), (150, 110, 200)
WOOD = (220, 160, 110)

def heart_pts(size, x0=0, y0=0, pad=0):
    return [(x0 + x, y0 + y) for x, y in scaled(shape_points("mold2"), size, pad)]

def star_pts(cx, cy, r_out, r_in, n=5):
    return [(cx + (r_out if k % 2 == 0 else r_in) * math.sin(math.pi * k / n),
             cy - (r_out if k % 2 == 0 else r_in) * math.cos(math.pi * k / n)) for k in range(2 * n)]

def chat_bubble(w=160, h=112):
    c = Canvas(w, h)
    c.poly([(18, 78), (50, 84), (8, 108)], (255, 255, 255, 255), (200, 170, 220, 255), 4)
    c.rrect((4, 4, w - 4, 92), 36, (255, 255, 255, 255), (200, 170, 220, 255), 4)
    c.poly([(20, 80), (48, 82), (12, 102)], (255, 255, 255, 255))
    return c.done()

def cloud(c, circles, fill, edge, width):
    for x, y, r in circles: c.ellipse((x - r - width, y - r - width, x + r + width, y + r + width), rgba(edge))
    for x, y, r in circles: c.ellipse((x - r, y - r, x + r, y + r), rgba(fill))

def popup_request(w=360, h=316):
    c = Canvas(w, h)
    puffs = [(110, 124, 80), (190, 99, 85), (270, 129, 75), (150, 189, 80), (235, 194, 78), (180, 154, 90)]
    cloud(c, puffs, (255, 255, 255), PINK, 5)
    for x, y, r in [(70, 256, 22), (40, 292, 13)]:
        c.ellipse((x - r, y - r, x + r, y + r), (255, 255, 255, 255), rgba(PINK), 4)
    return c.done()

def tray(w=560, h=170):
    c = Canvas(w, h)
    for s in (-1, 1):  # handles
        x = w / 2 + s * (w / 2 - 34)
        c.ellipse((x - 30, 40, x + 30, 110), rgba(darker(PINK, 0.25)))
        c.ellipse((x - 16, 56, x + 16, 94), (0, 0, 0, 0))
    c.ellipse((34, 44, w - 34, h - 6), rgba(darker(PINK, 0.3)))
    c.ellipse((34, 30, w - 34, h - 20), rgba(PINK), rgba(darker(PINK, 0.2)), 5)
    c.ellipse((64, 46, w - 64, h - 36), rgba(lighter(PINK, 0.55)))
    c.arc((80, 52, w - 80, h - 40), 200, 250, (255, 255, 255, 200), 6)
    return c.done()

def heart(full, size=96):
    c = Canvas(size, size)
    pts = heart_pts(size, 0, 2, size * 0.06)
    if full:
        c.poly(pts, (255, 80, 120, 255), (200, 40, 80, 255), 4)
        c.ellipse((size * .24, size * .26, size * .4, size * .4), (255, 255, 255, 200))
    else:
        c.poly(pts, (225, 220, 235, 255), (170, 160, 190, 255), 5)
    return c.done()

def bar(kind, w=96, h=48):
    c = Canvas(w, h)
    if kind == "bg":
        c.rrect((2, 2, w - 2, h - 2), 18, (90, 70, 120, 255), (60, 45, 85, 255), 3)
        c.rrect((6, 6, w - 6, h * .45), 10, (110, 90, 145, 255))
    else:
        col = {"fill": (120, 215, 90), "fill_blue": (90, 190, 255)}[kind]
        c.rrect((2, 2, w - 2, h - 2), 18, rgba(col), rgba(darker(col, 0.25)), 3)
        c.rrect((10, 7, w - 10, h * .42), 8, rgba(lighter(col, 0.5), 200))
    return c.done()

def loading_panel(jelly, w=640, h=360):
    c = Canvas(w, h, blend=True)
    c.rrect((4, 4, w - 4, h - 4), 48, (255, 236, 245, 255), rgba(PINK), 8)
    for k in range(14):  # confetti
        x = w * (0.08 + 0.84 * ((k * 37) % 19) / 19); y = h * (0.1 + 0.75 * ((k * 23) % 13) / 13)
        col = [(255, 200, 80), (120, 200, 255), (160, 220, 140), (220, 170, 255)][k % 4]
        c.poly(star_pts(x, y, 12, 5), rgba(col, 220))
    c.ellipse((w / 2 - 110, 258, w / 2 + 110, 290), (220, 150, 190, 120))
    img = c.done()
    j = jelly("mold2", "pink", 220)
    img.alpha_composite(j, (int(w / 2 - 110), 50))
    d = Canvas(w, h)
    for k in range(3):  # the waiting dots
        x = w / 2 - 50 + 50 * k
        d.ellipse((x - 13, 305, x + 13, 331), rgba([PINK, (255, 190, 90), (120, 200, 255)][k]))
    img.alpha_composite(d.done())
    return img

def desk(w=640, h=200):
    c = Canvas(w, h)
    c.rrect((20, 40, w - 20, h - 4), 16, rgba(darker(WOOD, 0.15)))
    c.rrect((40, 70, w - 40, h - 20), 12, rgba(WOOD))
    c.rrect((3, 8, w - 3, 52), 18, rgba(lighter(WOOD, 0.25)), rgba(darker(WOOD, 0.3)), 4)
    for x in (w * .3, w * .7):
        c.rrect((x - 40, 100, x + 40, 112), 6, rgba(darker(WOOD, 0.3)))
    return c.done()

def mic(w=120, h=240):
    c = Canvas(w, h); m = w / 2
    c.rrect((m - 6, 110, m + 6, h - 20), 4, (120, 120, 140, 255))
    c.ellipse((m - 46, h - 32, m + 46, h - 4), (90, 90, 110, 255))
    c.arc((m - 40, 40, m + 40, 130), 0, 180, (120, 120, 140, 255), 8)
    c.rrect((m - 30, 8, m + 30, 112), 30, (250, 110, 150, 255), (200, 70, 110, 255), 4)
    for y in (36, 56, 76):
        c.line([(m - 22, y), (m + 22, y)], (255, 170, 200, 255), 4)
    return c.done()

def camera(w=200, h=160):
    c = Canvas(w, h)
    c.line([(100, 100), (60, 156)], (110, 110, 130, 255), 8)
    c.line([(100, 100), (140, 156)], (110, 110, 130, 255), 8)
    c.line([(100, 100), (100, 156)], (110, 110, 130, 255), 8)
    c.rrect((28, 24, 172, 104), 18, (80, 170, 240, 255), (50, 120, 190, 255), 4)
    c.rrect((60, 10, 110, 30), 8, (50, 120, 190, 255))
    c.ellipse((70, 34, 130, 94), (60, 60, 80, 255), (230, 240, 255, 255), 6)
    c.ellipse((86, 46, 100, 60), (255, 255, 255, 200))
    c.ellipse((146, 32, 160, 46), (255, 80, 90, 255))
    return c.done()

def ring_light(size=240):
    c = Canvas(size, size + 80); m = size / 2
    c.rrect((m - 6, size - 20, m + 6, size + 70), 4, (120, 120, 140, 255))
    c.ellipse((m - 50, size + 60, m + 50, size + 78), (90, 90, 110, 255))
    c.ellipse((8, 8, size - 8, size - 8), (255, 250, 225, 255), (220, 210, 180, 255), 6)
    c.ellipse((48, 48, size - 48, size - 48), (0, 0, 0, 0))
    c.ellipse((48, 48, size - 48, size - 48), None, (220, 210, 180, 255), 4)
    return c.done()

def plant(w=200, h=220):
    c = Canvas(w, h); m = w / 2
    for a, l in [(-0.7, 100), (-0.25, 120), (0.25, 115), (0.7, 96), (0, 126)]:
        x, y = m + l * math.sin(a), 150 - l * math.cos(a)
        c.poly([(m - 6, 150), (x - 18, y + 10), (x, y - 12), (x + 18, y + 10), (m + 6, 150)], (100, 200, 110, 255), (60, 150, 80, 255), 3)
    c.poly([(m - 46, 140), (m + 46, 140), (m + 34, h - 4), (m - 34, h - 4)], (255, 160, 120, 255), (210, 110, 80, 255), 4)
    c.rrect((m - 52, 130, m + 52, 156), 8, (255, 180, 140, 255), (210, 110, 80, 255), 4)
    return c.done()

def shelf(jelly, w=320, h=200):
    c = Canvas(w, h)
    for y in (90, 184):
        c.rrect((3, y, w - 3, y + 14), 6, rgba(darker(WOOD, 0.1)), rgba(darker(WOOD, 0.35)), 3)
    img = c.done()
    for k, (mold, col) in enumerate([("mold2", "pink"), ("mold3", "yellow"), ("mold1", "blue"),
                                      ("mold4", "green"), ("mold6", "purple"), ("mold5", "orange")]):
        j = jelly(mold, col, 84)
        img.alpha_composite(j, (14 + (k % 3) * 104, 8 + (k // 3) * 94))
    return img

def live_light(w=160, h=80):
    c = Canvas(w, h)
    c.rrect((4, 4, w - 4, h - 4), 30, (240, 60, 80, 255), (180, 30, 50, 255), 4)
    c.ellipse((24, 22, 60, 58), (255, 255, 255, 255))
    for k in range(3):
        x = 80 + k * 22
        c.arc((x - 20, 16, x + 20, 64), -50, 50, (255, 220, 225, 255), 5)
    return c.done()

def no_money(w=420, h=320):
    c = Canvas(w, h)
    c.rrect((4, 4, w - 4, h - 4), 44, rgba(CREAM), (240, 180, 150, 255), 6)
    # an open, empty purse
    c.rrect((100, 120, 300, 270), 40, (200, 130, 80, 255), (150, 90, 50, 255), 5)
    c.ellipse((110, 100, 290, 150), (120, 70, 40, 255), (150, 90, 50, 255), 5)
    c.ellipse((176, 160, 224, 208), (240, 190, 80, 255), (150, 90, 50, 255), 4)
    # a coin flying off, and the cross
    c.ellipse((280, 40, 360, 120), (255, 205, 60, 255), (215, 150, 30, 255), 5)
    c.poly(star_pts(320, 80, 20, 9), (240, 170, 40, 255))
    c.ellipse((40, 30, 130, 120), (240, 70, 80, 255), (190, 40, 50, 255), 4)
    c.line([(64, 54), (106, 96)], (255, 255, 255, 255), 12)
    c.line([(106, 54), (64, 96)], (255, 255, 255, 255), 12)
    return c.done()

def item_frame(selected, size=160):
    c = Canvas(size, size)
    edge = (255, 190, 40) if selected else (200, 170, 220)
    if selected: c.rrect((0, 0, size, size), 48, (255, 230, 120, 150))
    c.rrect((6, 6, size - 6, size - 6), 40, (255, 255, 255, 255), rgba(edge), 8 if selected else 5)
    c.rrect((18, 18, size - 18, size * .45), 26, (245, 238, 255, 255))
    return c.done()

def logo(size=512):
    c = Canvas(size, size); s = size
    for k, (x, y, r) in enumerate([(.12, .2, .06), (.86, .16, .05), (.9, .62, .04), (.08, .7, .045), (.5, .05, .035)]):
        c.poly(star_pts(s * x, s * y, s * r, s * r * 0.42), (255, 215, 80, 255))
    c.ellipse((s * .16, s * .8, s * .84, s * .94), (200, 120, 170, 90))
    pts = [(s * (.5 + .36 * math.cos(t)), s * (.56 + .33 * math.sin(t)) if math.sin(t) < 0 else s * (.56 + .3 * math.sin(t)))
           for t in [2 * math.pi * i / 120 for i in range(120)]]
    c.poly(pts, rgba(PINK), rgba(darker(PINK, 0.3)), s * .02)
    c.ellipse((s * .26, s * .3, s * .42, s * .4), (255, 255, 255, 190))
    c.ellipse((s * .34, s * .42, s * .66, s * .74), (255, 255, 255, 255), rgba(darker(PINK, 0.2)), s * .012)
    c.poly([(s * .45, s * .5), (s * .6, s * .58), (s * .45, s * .66)], (255, 100, 150, 255))
    for sx in (-1, 1):
        c.ellipse((s * (.5 + sx * .24) - s * .05, s * .62, s * (.5 + sx * .24) + s * .05, s * .68), (255, 90, 140, 130))
    return c.done()

def policy_panel(w=192, h=192):
    c = Canvas(w, h)
    c.rrect((4, 4, w - 4, h - 4), 44, rgba(CREAM), (140, 180, 240, 255), 6)
    c.rrect((10, 10, w - 10, 74), 36, (140, 180, 240, 255))
    c.rect((10, 50, w - 10, 74), (140, 180, 240, 255))
    return c.done()

USES = {  # what each piece is for, for the atlas README
    "chat_bubble": "live comment bubble, nine-sliced; its tail sits in the bottom-left corner",
    "popup_request": "viewer-request thought cloud; put the wished jelly and topping over its middle",
    "tray": "the live-stream tray the jellies sit on",
    "heart_full": "heart meter, a filled heart", "heart_empty": "heart meter, an empty heart",
    "bar_bg": "progress or cooling bar, the track (nine-sliced)",
    "bar_fill": "progress bar fill, green (nine-sliced)", "bar_fill_blue": "cooling bar fill, blue (nine-sliced)",
    "loading_panel": "loading panel picture (a jelly and waiting dots)",
    "prop_desk": "streamer room: the desk", "prop_mic": "streamer room: microphone on a stand",
    "prop_camera": "streamer room: camera on a tripod", "prop_ring_light": "streamer room: ring light on a stand",
    "prop_plant": "streamer room: potted plant", "prop_shelf": "streamer room: shelf of jellies",
    "prop_live_light": "streamer room: the red on-air light",
    "popup_no_money": "not-enough-money popup picture (empty purse, a coin, a cross)",
    "shop_item_frame": "skin-shop item frame (nine-sliced)",
    "shop_item_frame_selected": "skin-shop item frame, picked (nine-sliced, golden edge)",
    "logo_splash": "splash logo: a jelly with a play-button face",
    "panel_policy": "policy panel, nine-sliced, with a blue header band in its top border",
}

def sprites(jelly):
    """Atlas entries (image, nine-slice border or None); `jelly` draws a jelly picture."""
    return {
        "chat_bubble": (chat_bubble(), [48, 40, 48, 48]),
        "popup_request": (popup_request(), None),
        "tray": (tray(), None),
        "heart_full": (heart(True), None),
        "heart_empty": (heart(False), None),
        "bar_bg": (bar("bg"), [22, 20, 22, 20]),
        "bar_fill": (bar("fill"), [22, 20, 22, 20]),
        "bar_fill_blue": (bar("fill_blue"), [22, 20, 22, 20]),
        "loading_panel": (loading_panel(jelly), None),
        "prop_desk": (desk(), None),
        "prop_mic": (mic(), None),
        "prop_camera": (camera(), None),
        "prop_ring_light": (ring_light(), None),
        "prop_plant": (plant(), None),
        "prop_shelf": (shelf(jelly), None),
        "prop_live_light": (live_light(), None),
        "popup_no_money": (no_money(), None),
        "shop_item_frame": (item_frame(False), [48, 48, 48, 48]),
        "shop_item_frame_selected": (item_frame(True), [48, 48, 48, 48]),
        "logo_splash": (logo(), None),
        "panel_policy": (policy_panel(), [56, 56, 56, 84]),
    }
