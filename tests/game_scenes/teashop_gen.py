#!/usr/bin/env python3
# Usage: tests/game_scenes/teashop_gen.py JELLYLIVE
# Plays the game's tea shop through the driver as a player would (reading each order off the bubble)
# and writes the teashop_*.jls scripts it played, with what it saw as expectations, so each script
# replays the same shop under the same seed. Run it again after changing assets/scenes/TeaShop.json.
import json, os, subprocess, sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
ARGS = "--scenes assets/scenes --scene TeaShop --seed 1"
ING = ["ingredient_tea", "ingredient_milk", "ingredient_pearl"]
BTN = [f"/Canvas/Bar/Ingredient{i}" for i in range(3)]


class Play:
    def __init__(self, name, about):
        self.name = name
        self.out = ["# args: " + ARGS] + ["# " + line for line in about]
        self.drv = subprocess.Popen([sys.argv[1], "--headless", *ARGS.split(), "--script", "-"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    text=True, cwd=ROOT)

    def send(self, cmd, record=True):
        self.drv.stdin.write(cmd + "\necho __sync__\n")
        self.drv.stdin.flush()
        lines = []
        while True:
            line = self.drv.stdout.readline()
            if not line:
                raise SystemExit(f"{self.name}: driver ended at {cmd}")
            if line.strip() == '{"echo":"__sync__"}':
                break
            lines.append(json.loads(line))
        for x in lines:
            if "error" in x or "expect" in x:
                raise SystemExit(f"{self.name}: {cmd}: {x}")
        if record:
            self.out.append(cmd)
        return lines

    def get(self, ref):
        return self.send("get " + ref, record=False)[0]["value"]

    def expect(self, ref, value, op="=="):
        text = value if isinstance(value, str) else json.dumps(value, separators=(",", ":"))
        self.send(f"expect {ref} {op} {text}")

    def tap_point(self, ref, hit):
        """A tap at the point where ref is, which `hit` covers."""
        c = self.get(ref + ".corners")
        x, y = (c[0][0] + c[2][0]) / 2, (c[0][1] + c[2][1]) / 2
        got = self.send(f"tap {x:g},{y:g}")[0]["hit"]
        assert got == hit, got

    def note(self, text):
        self.out.append("# " + text)

    def until(self, ref, value):
        n = 0
        while self.get(ref) != value:
            self.send("frames 1", record=False)
            n += 1
            if n > 3600:
                raise SystemExit(f"{self.name}: {ref} never became {value}")
        if n:
            self.out.append(f"frames {n}")

    def save(self):
        self.drv.stdin.close()
        if self.drv.wait() != 0:
            raise SystemExit(f"{self.name}: driver failed")
        with open(os.path.join(ROOT, "tests", "game_scenes", self.name + ".jls"), "w", encoding="utf-8") as f:
            f.write("\n".join(self.out) + "\n")

    # ---- a player's moves

    def open_shop(self):
        self.send("frames 1")
        self.send("tap /Canvas/Start/Play")

    def arrive(self, refused_tap=True):
        """Waits for the next customer at the counter; returns the order as ingredient indices."""
        self.until("PartTimeController.isCoroutineComplete", True)
        self.send("wait 1")
        face = self.get("/Canvas/Customer.sprite")
        assert face.endswith("_neutral"), face
        self.expect("/Canvas/Customer.sprite", face)
        self.expect("/Canvas/Bubble.active", False)
        if refused_tap:
            self.note("a tap while the customer walks in does not count")
            self.send("tap " + BTN[0])
            self.expect("PartTimeController.slotIndex", 0)
            self.expect("/Canvas/Tray/Slot0.active", False)
        self.until("PartTimeController.canClick", True)
        self.expect("/Canvas/Bubble.active", True)
        self.expect("/Canvas/Bubble/Face.sprite", face)
        self.expect("/Canvas/Customer.worldPosition", [470, 90, 0])
        self.expect("/Canvas/Customer.rotation", 0)
        order = [self.get(f"/Canvas/Bubble/Order{i}.sprite") for i in range(3)]
        for i, s in enumerate(order):
            self.expect(f"/Canvas/Bubble/Order{i}.sprite", s)
        self.face = face[: -len("_neutral")]
        return [ING.index(s) for s in order]

    def tap(self, taps):
        for t in taps:
            self.send("tap " + BTN[t])

    def judged(self, count, right):
        """The marks, the score and the faces after the check of an order."""
        self.expect("/Canvas/Yes.active", right)
        self.expect("/Canvas/No.active", not right)
        self.expect("/Canvas/Score/Count.text", f"{count}/8")
        face = self.face + ("_happy" if right else "_sad")
        self.expect("/Canvas/Customer.sprite", face)
        self.expect("/Canvas/Bubble/Face.sprite", face)
        if not right:
            self.expect("/Canvas/Tip.active", True)
            self.expect("/Canvas/Tip/Text.text", '""')
            self.expect("/Canvas/Tip/Picture.sprite", "icon_retry")
            self.expect("/Canvas/Cup.alpha", 1)

    def leave(self):
        """Waits until the customer has gone and the counter is cleared."""
        self.until("PartTimeController.isCoroutineComplete", False)
        for ref, v in [("/Canvas/Yes.active", False), ("/Canvas/No.active", False),
                       ("/Canvas/Tray/Slot0.active", False), ("/Canvas/Tray/Slot2.active", False),
                       ("/Canvas/Cup.active", True), ("/Canvas/Cup.alpha", 1), ("/Canvas/Cup.worldPosition", [-640, -200, 0]),
                       ("/Canvas/Bubble.active", False), ("/Canvas/Customer.worldPosition", [1200, 90, 0]),
                       ("/Canvas/Heart/Mask.size", [130, 130])]:
            self.expect(ref, v)

    def close_tip(self):
        self.send("tap /Canvas/Tip")
        self.expect("/Canvas/Tip.active", False)


def wrong_taps(order):
    """The right ingredients in another order, or one wrong ingredient when all three are the same."""
    if len(set(order)) > 1:
        rotated = order[1:] + order[:1]
        return rotated
    return [(order[0] + 1) % 3] + order[1:]


def play_open():
    p = Play("teashop_open", [
        "The shop before and after it opens: the closed shop refuses taps, the play button opens it, the",
        "customer walks in (the heart stays full: the shop has no time limit), a served order floats the",
        "cup away, a fourth tap does not count, the customer leaves and the counter, the cup and the heart",
        "are back; the music button mutes."])
    p.send("frames 1")
    for ref, v in [("/Canvas/Score/Count.text", "0/8"), ("/Canvas/Finish.active", False), ("/Canvas/Start.active", True),
                   ("/Canvas/Tip.active", False), ("/Canvas/Bubble.active", False),
                   ("/Canvas/CoinBar/Amount.text", "1000"), ("/Canvas/Music.AudioSource.isPlaying", True),
                   ("/Canvas/Heart/Mask.size", [130, 130])]:
        p.expect(ref, v)
    p.note("the shop is closed: its shade takes a tap on the bar, and no customer comes")
    p.tap_point(BTN[0], "/Canvas/Start/Shade")
    p.expect("PartTimeController.slotIndex", 0)
    p.expect("/Canvas/Tray/Slot0.active", False)
    p.send("wait 5")
    p.expect("/Canvas/Customer.worldPosition", [1200, 90, 0])
    p.expect("/Canvas/Bubble.active", False)
    p.note("the play button opens the shop; the heart stays full")
    p.send("tap /Canvas/Start/Play")
    p.send("wait 0.5")
    p.expect("/Canvas/Start.active", False)
    p.expect("/Canvas/Heart/Mask.size", [130, 130])
    order = p.arrive()
    p.expect("/Canvas/Heart/Mask.size", [130, 130])
    p.note("the player taps the order; the cup floats up and fades")
    p.tap(order)
    p.judged(1, True)
    for i in range(3):
        p.expect(f"/Canvas/Tray/Slot{i}.sprite", ING[order[i]])
    p.send("wait 0.5")
    p.expect("/Canvas/Cup.worldPosition", [-640, -200, 0], "!=")
    p.note("a tap after the check does not count")
    p.send("tap " + BTN[(order[0] + 1) % 3])
    p.expect("PartTimeController.slotIndex", 0)
    p.expect(f"/Canvas/Tray/Slot0.sprite", ING[order[0]])
    p.send("wait 0.6")
    p.expect("/Canvas/Cup.active", False)
    p.leave()
    p.note("the heart stays full for the next customer")
    p.arrive(refused_tap=False)
    p.expect("/Canvas/Heart/Mask.size", [130, 130])
    p.note("the music button stops the music and shows the muted icon")
    p.send("tap /Canvas/Mute")
    p.expect("/Canvas/Music.AudioSource.isPlaying", False)
    p.expect("/Canvas/Mute/Icon.sprite", "icon_music_off")
    p.save()


def play_wrong():
    p = Play("teashop_wrong_orders", [
        "Wrong orders: the right ingredients in another order, then one wrong ingredient at the end, each",
        "marks a cross, saddens the customer and shows the warning, which a tap closes; the score stays 0/8",
        "and the game goes on; the next right order scores 1/8."])
    p.open_shop()
    order = p.arrive()
    p.note("the right ingredients in another order")
    p.tap(wrong_taps(order))
    p.judged(0, False)
    p.close_tip()
    p.leave()
    order = p.arrive()
    p.note("the first two right, the last one wrong")
    p.tap(order[:2] + [(order[2] + 1) % 3])
    p.judged(0, False)
    p.leave()
    p.note("the warning stays up until it is tapped")
    p.expect("/Canvas/Tip.active", True)
    p.close_tip()
    order = p.arrive()
    p.tap(order)
    p.judged(1, True)
    p.leave()
    p.save()


def serve_all(p):
    """Eight right orders in a row, to the finish panel."""
    for served in range(1, 9):
        p.tap(p.arrive(refused_tap=False))
        p.judged(served, True)
        if served == 4:
            p.send("frames 1")
            p.close_tip()
        if served < 8:
            p.leave()
    p.until("/Canvas/Finish.active", True)


CELEBRATION = "/Canvas/Celebration.CelebrationEffect"


def play_win():
    p = Play("teashop_win", [
        "A whole shop: eight right orders with a wrong one after the fourth; the praise at four, the warning",
        "after the wrong one, 8/8, the eighth order celebrated, the finish panel 2 s after the first frame",
        "that sees 8 with a second burst, no ninth customer, no coins paid, and the finish panel's home",
        "button goes back to Home."])
    p.open_shop()
    served = 0
    wrong_done = False
    while served < 8:
        order = p.arrive(refused_tap=False)
        if served == 4 and not wrong_done:
            p.note("a wrong order after the fourth: the praise gives way to the warning")
            p.tap(wrong_taps(order))
            p.judged(served, False)
            wrong_done = True
            p.leave()
            p.close_tip()
            continue
        p.tap(order)
        served += 1
        p.judged(served, True)
        if served == 4:
            p.send("frames 1")
            p.expect("/Canvas/Tip.active", True)
            p.expect("/Canvas/Tip/Text.text", "你太棒啦")
            p.expect("/Canvas/Tip/Picture.sprite", "icon_star")
            p.close_tip()
        if served < 8:
            p.leave()
    p.note("the eighth order bursts into sparkles; no coin flies (the shop pays none)")
    p.expect(CELEBRATION + ".isPlaying", True)
    p.expect(CELEBRATION + ".pieceCount", 16)
    p.note("the eighth customer still leaves; the finish panel comes 2 s after the first frame at 8")
    p.send("frames 1")
    p.expect("/Canvas/Finish.active", False)
    p.send("wait 1.9")
    p.expect("/Canvas/Finish.active", False)
    p.expect(CELEBRATION + ".isPlaying", False)
    p.send("wait 0.2")
    p.expect("/Canvas/Finish.active", True)
    p.expect(CELEBRATION + ".isPlaying", True)
    p.expect("/Canvas/Finish/Card/Replay.active", True)
    p.expect("/Canvas/Finish/Card/Home.active", True)
    p.leave()
    p.note("no ninth customer comes and the shop pays nothing")
    p.send("wait 6")
    p.expect("/Canvas/Bubble.active", False)
    p.expect("PartTimeController.canClick", False)
    p.expect("/Canvas/Customer.worldPosition", [1200, 90, 0])
    p.expect("/Canvas/Score/Count.text", "8/8")
    p.expect("CoinManager.currentCoins", 1000)
    p.expect("/Canvas/CoinBar/Amount.text", "1000")
    p.send("tap /Canvas/Finish/Card/Home")
    p.expect("PartTimeController", "null")
    p.expect("CoinManager.currentCoins", 1000)
    p.save()


def play_replay():
    p = Play("teashop_replay", [
        "The finish panel's replay: after eight orders the shop starts again from 0/8 behind its play",
        "button, with the finish panel gone and nothing left over from the last round, and plays as before."])
    p.open_shop()
    serve_all(p)
    p.send("tap /Canvas/Finish/Card/Replay")
    p.send("frames 1")  # the new shop's first frame
    for ref, v in [("/Canvas/Score/Count.text", "0/8"), ("/Canvas/Finish.active", False),
                   ("/Canvas/Start.active", True), ("/Canvas/Tip.active", False),
                   ("/Canvas/Customer.worldPosition", [1200, 90, 0]), ("CoinManager.currentCoins", 1000),
                   ("PartTimeController.currentCount", 0), (CELEBRATION + ".isPlaying", False)]:
        p.expect(ref, v)
    p.note("a new round: the first order counts 1/8 and the finish panel stays away")
    p.send("tap /Canvas/Start/Play")
    p.tap(p.arrive(refused_tap=False))
    p.judged(1, True)
    p.send("wait 3")
    p.expect("/Canvas/Finish.active", False)
    p.save()


def play_home():
    p = Play("teashop_home", [
        "The top bar's home button leaves the shop for Home in the middle of a visit, and the balance",
        "the coin bar showed stays with the wallet."])
    p.note("a balance carried in from earlier scenes shows on the coin bar")
    p.send("frames 1")
    p.send("call CoinManager.AddCoins 250")
    p.expect("/Canvas/CoinBar/Amount.text", "1250")
    p.send("tap /Canvas/Start/Play")
    p.arrive(refused_tap=False)
    p.tap([0])
    p.expect("PartTimeController.slotIndex", 1)
    p.send("tap /Canvas/Home")
    p.expect("PartTimeController", "null")
    p.expect("CoinManager.currentCoins", 1250)
    p.save()


if __name__ == "__main__":
    for play in (play_open, play_wrong, play_win, play_replay, play_home):
        play()
