"""Skeleton data for the streamers, the workshop jelly and the bottle, written as the JSON that
src/skeleton/skeleton_data.h reads. Bone positions come from the part geometry in characters.py, so
the drawn joints and the bones stay together."""
import math

from draw import COLOURS
import characters as ch

MOLDS = ["mold%d" % i for i in range(1, 7)]

def keys(pairs, curve=None):
    out = []
    for t, v in pairs:
        k = {"time": round(t, 3), "value": v}
        if curve: k["curve"] = curve
        out.append(k)
    return out

def rot(bone, *pairs): return {"type": "rotate", "bone": bone, "keys": keys(pairs)}
def move(bone, *pairs): return {"type": "translate", "bone": bone, "keys": keys([(t, [x, y]) for t, (x, y) in pairs])}
def scale(bone, *pairs): return {"type": "scale", "bone": bone, "keys": keys([(t, [x, y]) for t, (x, y) in pairs])}
def show(slot, *pairs): return {"type": "attachment", "slot": slot, "keys": keys(pairs)}

def event(*pairs): return {"type": "event", "keys": keys(pairs)}
def anim(name, duration, *timelines): return {"name": name, "duration": duration, "timelines": list(timelines)}

# ---------------------------------------------------------------- streamers

HW, HH = ch.HEAD
FACE_UP = 115                  # face centre above the neck
HEAD_Y = FACE_UP + (ch.FACE_C[1] - HH / 2)
BW, BH = ch.BODY
BODY_Y = BH / 2 - (BH - ch.BODY_FEET)          # sprite centre above the soles
NECK = BODY_Y + BH / 2 - ch.BODY_NECK - 4
SHOULDER_Y = BODY_Y + BH / 2 - ch.SHOULDER[1]
ARM_Y = -(ch.ARM[1] / 2 - ch.ARM_PIVOT)
ARM_REST = 12                  # arms hang a little outwards
FEET = -255                    # the rig stands centred on its origin

def streamer_bones():
    return [
        {"name": "root"},
        {"name": "hips", "parent": "root", "y": FEET},
        {"name": "body", "parent": "hips"},
        {"name": "head", "parent": "body", "y": NECK},
        {"name": "arm_l", "parent": "body", "x": -ch.SHOULDER[0], "y": SHOULDER_Y, "rotation": -ARM_REST},
        {"name": "arm_r", "parent": "body", "x": ch.SHOULDER[0], "y": SHOULDER_Y, "rotation": ARM_REST},
        {"name": "mouth", "parent": "head", "y": FACE_UP - 52},
        {"name": "eyes", "parent": "head", "y": FACE_UP - 4},
    ]

SLOTS = [  # draw order, back first: the eating hand comes in front of the face
    {"name": "body", "bone": "body", "attachment": "body"},
    {"name": "arm_l", "bone": "arm_l", "attachment": "arm_l"},
    {"name": "head", "bone": "head", "attachment": "head"},
    {"name": "eyes", "bone": "eyes", "attachment": "eyes_open"},
    {"name": "mouth", "bone": "mouth", "attachment": "mouth_closed"},
    {"name": "arm_r", "bone": "arm_r", "attachment": "arm_r"},
]

def streamer_skin(player, skin):
    base = player + "/" if skin == "default" else "%s/%s/" % (player, skin)
    aw, ah = ch.ARM
    att = [
        {"slot": "body", "name": "body", "region": base + "body", "y": BODY_Y, "width": BW, "height": BH},
        {"slot": "arm_l", "name": "arm_l", "region": base + "arm", "y": ARM_Y, "width": aw, "height": ah},
        {"slot": "head", "name": "head", "region": base + "head", "y": HEAD_Y, "width": HW, "height": HH},
        {"slot": "arm_r", "name": "arm_r", "region": base + "arm", "y": ARM_Y, "width": aw, "height": ah},
    ]
    ew, eh = ch.EYES
    for mood in ch.EYE_MOODS:
        att.append({"slot": "eyes", "name": "eyes_" + mood, "region": "%s/eyes_%s" % (player, mood), "width": ew, "height": eh})
    mw, mh = ch.MOUTH
    for shape in ch.MOUTH_SHAPES:
        att.append({"slot": "mouth", "name": "mouth_" + shape, "region": "%s/mouth_%s" % (player, shape), "width": mw, "height": mh})
    return {"name": skin, "attachments": att}

def idle(blink_at):
    return anim("idle", 2.0,
                scale("body", (0, (1, 1)), (1.0, (0.98, 1.03)), (2.0, (1, 1))),
                rot("head", (0, 0), (0.5, 3), (1.5, -3), (2.0, 0)),
                rot("arm_l", (0, 0), (1.0, -5), (2.0, 0)),
                rot("arm_r", (0, 0), (1.0, 5), (2.0, 0)),
                show("eyes", (0, "eyes_open"), (blink_at, "eyes_blink"), (blink_at + 0.14, "eyes_open")),
                show("mouth", (0, "mouth_closed")))

def chew(name, duration, bites, hand_up):
    """Hand to mouth, then the mouth opens and shuts `bites` times while the head nods."""
    t0, t1 = 0.2 * duration / 1.2, duration - 0.3 * duration / 1.2
    step = (t1 - t0) / (2 * bites)
    mouth, head, squash = [(0, "mouth_open")], [(0, 0)], [(0, (1, 1))]
    for i in range(2 * bites):
        t = t0 + step * (i + 1)
        mouth.append((t, "mouth_closed" if i % 2 == 0 else "mouth_open"))
        head.append((t, -6 if i % 2 == 0 else 4))
        squash.append((t, (1.04, 0.97) if i % 2 == 0 else (1, 1)))
    mouth.append((t1 + step, "mouth_closed"))
    head.append((duration, 0)); squash.append((duration, (1, 1)))
    return anim(name, duration,
                rot("arm_r", (0, 0), (t0, hand_up), (t1, hand_up), (duration, 0)),
                rot("arm_l", (0, 0), (t0, 10), (t1, 10), (duration, 0)),
                rot("head", *head), scale("body", *squash),
                show("mouth", *mouth),
                show("eyes", (0, "eyes_open"), (t0 + step, "eyes_happy"), (t1 + step, "eyes_open")),
                event((t0 + step, "sfx_bite")))  # the crunch as the mouth first shuts

def cheer(name, duration, hops, arms_up):
    """Hops with both arms up and happy eyes."""
    seg = duration * 0.8 / (2 * hops)
    hop, squash = [(0, (0, 0))], [(0, (1, 1))]
    for i in range(hops):
        hop += [(seg * (2 * i + 1), (0, 40)), (seg * (2 * i + 2), (0, 0))]
        squash += [(seg * (2 * i + 1), (0.96, 1.05)), (seg * (2 * i + 2), (1.06, 0.94))]
    hop.append((duration, (0, 0))); squash.append((duration, (1, 1)))
    end = duration - 0.05
    return anim(name, duration,
                move("hips", *hop), scale("body", *squash),
                rot("arm_l", (0, 0), (seg, -arms_up), (end - 0.15, -arms_up), (duration, 0)),
                rot("arm_r", (0, 0), (seg, arms_up), (end - 0.15, arms_up), (duration, 0)),
                show("eyes", (0, "eyes_happy"), (end, "eyes_open")),
                show("mouth", (0, "mouth_open"), (end, "mouth_closed")))

def startle(name, duration):
    """A jump back with wide eyes and open arms."""
    end = duration - 0.05
    return anim(name, duration,
                move("hips", (0, (0, 0)), (0.1, (0, 24)), (0.3, (0, 0)), (duration, (0, 0))),
                scale("body", (0, (1, 1)), (0.1, (0.94, 1.08)), (0.45, (0.98, 1.03)), (duration, (1, 1))),
                rot("head", (0, 0), (0.1, 8), (0.5, 8), (duration, 0)),
                rot("arm_l", (0, 0), (0.1, -75), (end - 0.15, -75), (duration, 0)),
                rot("arm_r", (0, 0), (0.1, 75), (end - 0.15, 75), (duration, 0)),
                show("eyes", (0, "eyes_wide"), (end, "eyes_open")),
                show("mouth", (0, "mouth_open"), (end, "mouth_closed")))

def waiting(name, beckon):
    """The looping wait for a jelly: a little bounce, mouth open, arms reaching."""
    a, b = beckon
    return anim(name, 1.0,
                move("hips", (0, (0, 0)), (0.25, (0, 12)), (0.5, (0, 0)), (0.75, (0, 12)), (1.0, (0, 0))),
                rot("arm_l", (0, -a), (0.25, -b), (0.5, -a), (0.75, -b), (1.0, -a)),
                rot("arm_r", (0, a), (0.25, b), (0.5, a), (0.75, b), (1.0, a)),
                rot("head", (0, 4), (0.5, -4), (1.0, 4)),
                show("eyes", (0, "eyes_open")),
                show("mouth", (0, "mouth_open"), (0.5, "mouth_closed"), (0.6, "mouth_open")))

def sway(name, duration):
    """Side to side with arms out and happy eyes."""
    q = duration / 4
    end = duration - 0.05
    return anim(name, duration,
                rot("body", (0, 0), (q, 6), (3 * q, -6), (duration, 0)),
                rot("head", (0, 0), (q, 8), (3 * q, -8), (duration, 0)),
                rot("arm_l", (0, 0), (q, -100), (3 * q, -60), (end - 0.1, -80), (duration, 0)),
                rot("arm_r", (0, 0), (q, 60), (3 * q, 100), (end - 0.1, 80), (duration, 0)),
                show("eyes", (0, "eyes_happy"), (end, "eyes_open")),
                show("mouth", (0, "mouth_open"), (end, "mouth_closed")))

HAND_TO_MOUTH = -127           # arm_r swing from its rest to just under the mouth

def streamer(player):
    skins = [streamer_skin(player, s) for s in ch.LOOKS[player]]
    if player == "player1":
        anims = [waiting("ready_to_eat", (30, 60)), chew("eat8", 1.2, 3, HAND_TO_MOUTH),
                 cheer("happy", 1.0, 2, 140), startle("suprise", 0.8), idle(1.55)]
    else:
        anims = [waiting("before-eat", (-20, 10)), chew("eating", 1.5, 4, HAND_TO_MOUTH),
                 cheer("happyface-1", 1.0, 2, 150), sway("happyface2", 0.9), idle(1.35)]
    return {"name": player, "bones": streamer_bones(), "slots": SLOTS, "skins": skins, "animations": anims}

# ---------------------------------------------------------------- workshop jelly and bottle

JELLY = 160
BOTTLE = (96, 160)
STREAM = (24, 170)
STREAM_OUT, STREAM_IN = 0.45, 0.75  # the bottle's stream leaves its lip, and is full length (in the mould)

def jelly():
    """One slot that shows a mould, a jelly in its mould or a bottle, by skin."""
    half = JELLY / 2
    def skin(name, region, w=JELLY, h=JELLY):
        return {"name": name, "attachments": [{"slot": "body", "name": "body", "region": region, "y": h / 2, "width": w, "height": h}]}
    skins = [skin("default", "mold1")]
    for m in MOLDS:
        skins.append(skin("%s/%s" % (m, m), m))
        for col in COLOURS:
            skins.append(skin("%s/%s-%s" % (m, m, col), "jelly_%s_%s" % (m, col)))
    for col in COLOURS:
        skins.append(skin("color/" + col, "bottle_" + col, *BOTTLE))
    return {"name": "jelly",
            "bones": [{"name": "root"}, {"name": "wobble", "parent": "root", "y": -half}],
            "slots": [{"name": "body", "bone": "wobble", "attachment": "body"}],
            "skins": skins,
            "animations": [anim("wobble", 0.8,
                                scale("wobble", (0, (1, 1)), (0.2, (1.08, 0.92)), (0.4, (0.95, 1.06)), (0.6, (1.02, 0.98)), (0.8, (1, 1)))),
                           # empty until the bottle's stream reaches the mould (bottle "pour"), then
                           # rising from the mould's floor while it is poured, and settling
                           anim("fill", 2.0,
                                scale("wobble", (0, (1, 0)), (STREAM_IN, (1, 0)), (1.7, (1, 1.04)), (1.85, (1.03, 0.97)), (2.0, (1, 1)))),
                           # a little shiver, one per tap on the mould
                           anim("shake", 0.3,
                                rot("wobble", (0, 0), (0.07, 6), (0.15, -6), (0.22, 3), (0.3, 0)))]}

POUR_TILT = -110

def bottle():
    """A bottle that tips over to its right and pours a stream of its colour."""
    bw, bh = BOTTLE
    sw, sh = STREAM
    neck = (bh / 2 - 6)
    a = math.radians(POUR_TILT)
    lift = 20
    lip = (-neck * math.sin(a), neck * math.cos(a) + lift)  # the neck's place when tipped
    def skin(name, col):
        return {"name": name, "attachments": [
            {"slot": "bottle", "name": "bottle", "region": "bottle_" + col, "width": bw, "height": bh},
            {"slot": "stream", "name": "stream", "region": "stream_" + col, "y": -sh / 2, "width": sw, "height": sh}]}
    skins = [skin("default", "pink")] + [skin("color/" + col, col) for col in COLOURS]
    return {"name": "bottle",
            "bones": [{"name": "root"}, {"name": "bottle", "parent": "root"},
                      {"name": "stream", "parent": "root", "x": round(lip[0], 1), "y": round(lip[1], 1)}],
            "slots": [{"name": "stream", "bone": "stream", "attachment": None},
                      {"name": "bottle", "bone": "bottle", "attachment": "bottle"}],
            "skins": skins,
            "animations": [
                anim("pour", 2.4,
                     rot("bottle", (0, 0), (0.5, POUR_TILT), (1.9, POUR_TILT), (2.4, 0)),
                     move("bottle", (0, (0, 0)), (0.5, (0, lift)), (1.9, (0, lift)), (2.4, (0, 0))),
                     scale("stream", (STREAM_OUT, (1, 0.05)), (STREAM_IN, (1, 1)), (1.7, (1, 1)), (1.9, (1, 0.05))),
                     show("stream", (0, None), (STREAM_OUT, "stream"), (1.9, None))),
                anim("idle", 1.0, rot("bottle", (0, 0)))]}

def all_rigs():
    return {"player1": streamer("player1"), "player2": streamer("player2"), "jelly": jelly(), "bottle": bottle()}
