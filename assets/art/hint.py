"""The helping hand that shows a child what to do next: a white glove pointing up with its index
finger. Its fingertip sits at (48, 6) of the 128x160 picture: a scene puts the pivot there
(0.375, 0.96) so the hand's position is where it presses."""
from draw import Canvas

INK, GLOVE, SHADE, CUFF = (70, 50, 90, 255), (255, 255, 255, 255), (225, 220, 240, 255), (255, 200, 90, 255)

def hand(w=128, h=160):
    c = Canvas(w, h)
    lw = 5
    # Curled fingers, then the palm, then the pointing finger over them.
    for x0 in (58, 80, 100):
        c.rrect((x0, 62, x0 + 24, 104), 12, GLOVE, INK, lw)
    c.rrect((22, 74, 118, 138), 30, GLOVE, INK, lw)
    c.rrect((36, 4, 62, 96), 13, GLOVE, INK, lw)
    c.rrect((40, 70, 58, 92), 8, GLOVE)  # the finger runs into the palm without a seam
    c.rrect((8, 86, 44, 118), 16, GLOVE, INK, lw)  # thumb
    c.rrect((26, 98, 46, 114), 8, GLOVE)
    c.line([(72, 112), (104, 112)], SHADE, 4)
    c.rrect((30, 132, 112, 156), 10, CUFF, INK, lw)
    return c.done()

USES = {"hint_hand": "the helping hand (fingertip at pivot 0.375, 0.96): shows the next tap or drag"}

def sprites():
    return {"hint_hand": (hand(), None)}
