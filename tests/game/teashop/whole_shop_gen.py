#!/usr/bin/env python3
# Usage: whole_shop_gen.py JELLYLIVE OUT.jls
# Plays a whole tea shop through the driver interactively and writes the script it played, with the
# orders it read as expectations, so the script replays the same shop under the same seed.
import json, os, subprocess, sys
ARGS = "--scenes tests/fixtures/scenes/teashop --scene TeaShop --seed 7 --now 2024-02-04T10:00:00+08:00"
drv = subprocess.Popen([sys.argv[1], "--headless", *ARGS.split(), "--script", "-"], stdin=subprocess.PIPE,
                       stdout=subprocess.PIPE, text=True, cwd=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
out = ["# args: " + ARGS,
       "# A whole tea shop: eight correct orders read from the order bubble, a wrong one after the fourth,",
       "# the praise at four, 8/8, the finish panel 2 s after the first frame that sees 8, no ninth customer."]
def send(cmd, record=True):
    drv.stdin.write(cmd + "\necho __sync__\n"); drv.stdin.flush()
    lines = []
    while True:
        l = drv.stdout.readline()
        if not l: raise SystemExit("driver ended")
        if l.strip() == '{"echo":"__sync__"}': break
        lines.append(json.loads(l))
    for x in lines:
        if "error" in x or "expect" in x: raise SystemExit(f"{cmd}: {x}")
    if record: out.append(cmd)
    return lines
def get(ref): return send("get " + ref, record=False)[0]["value"]
def comment(t): out.append("# " + t)
ING = ["pearl", "milk", "mango"]
def wait_for_order():
    n = 0
    while not get("PartTimeController.canClick"):
        send("frames 1", record=False); n += 1
    out.append(f"frames {n}")
    send("expect PartTimeController.canClick == true")
    send("expect /Canvas/Bubble.active == true")
    order = [get(f"PartTimeController.requestTeaSlots[{i}].sprite") for i in range(3)]
    for i, s in enumerate(order):
        send(f"expect PartTimeController.requestTeaSlots[{i}].sprite == {s}")
    return [ING.index(s) for s in order]
def wait_departure():
    n = 0
    while get("PartTimeController.isCoroutineComplete"):
        send("frames 1", record=False); n += 1
    out.append(f"frames {n}")
    for c in ["expect /Canvas/Yes.active == false", "expect /Canvas/No.active == false",
              "expect /Canvas/Slot0.active == false", "expect /Canvas/Cup.active == true",
              "expect /Canvas/Cup.alpha == 1", "expect /Canvas/Bubble.active == false",
              "expect /Canvas/Customer.worldPosition == [800,100,0]"]:
        send(c)

send("frames 1")
send("expect /Canvas/Count.text == 0/8")
send("expect /Canvas/Finish.active == false")
comment("before the shop opens a tap does not count")
send("click /Canvas/Ingredient0")
send("expect PartTimeController.slotIndex == 0")
send("expect /Canvas/Slot0.active == false")
send("click /Canvas/Open")
served = 0
wrong_done = False
while served < 8:
    comment(f"customer {served + (1 if wrong_done else 0) + 1}: taps during the walk-in are refused")
    send("frames 150")
    send("expect PartTimeController.canClick == false")
    send("expect /Canvas/Bubble.active == false")
    face = get("/Canvas/Customer.sprite")
    who = face.split("_")[0]
    send(f"expect /Canvas/Customer.sprite == {who}_wait")
    send("click /Canvas/Ingredient2")
    send("expect PartTimeController.slotIndex == 0")
    send("expect /Canvas/Slot0.active == false")
    order = wait_for_order()
    if served == 4 and not wrong_done:
        wrong_done = True
        taps = [(order[0] + 1) % 3] + order[1:]
        comment("a wrong order: cross, the sad face, the warning, the score unchanged")
        for t in taps: send(f"click /Canvas/Ingredient{t}")
        send("expect /Canvas/No.active == true")
        send("expect /Canvas/Yes.active == false")
        send(f"expect /Canvas/Customer.sprite == {who}_sad")
        send(f"expect /Canvas/Bubble/Face.sprite == {who}_sad")
        send("expect /Canvas/Tip.active == true")
        send("expect /Canvas/Tip/TipText.text == """)
        send("expect /Canvas/Count.text == 4/8")
        send("expect PartTimeController.currentCount == 4")
        send("click /Canvas/Ingredient0")
        send("expect PartTimeController.slotIndex == 0")
        wait_departure()
        continue
    for t in order: send(f"click /Canvas/Ingredient{t}")
    served += 1
    send("expect /Canvas/Yes.active == true")
    send(f"expect /Canvas/Count.text == {served}/8")
    send(f"expect /Canvas/Customer.sprite == {who}_happy")
    send(f"expect /Canvas/Bubble/Face.sprite == {who}_happy")
    if served == 4:
        comment("the praise comes in the next frame, once")
        send("expect /Canvas/Tip.active == false")
        send("frames 1")
        send("expect /Canvas/Tip.active == true")
        send("expect /Canvas/Tip/TipText.text == 你太棒啦")
    if served == 8:
        comment("the next frame is the first to see 8: the finish panel comes 120 frames (2 s) after it")
        send("frames 120")
        send("expect /Canvas/Finish.active == false")
        send("frames 1")
        send("expect /Canvas/Finish.active == true")
        comment("the eighth customer still leaves; nobody comes after")
        send("wait 10")
        for c in ["expect /Canvas/Count.text == 8/8", "expect PartTimeController.canClick == false",
                  "expect PartTimeController.isCoroutineComplete == false", "expect /Canvas/Bubble.active == false",
                  "expect /Canvas/Yes.active == false", "expect /Canvas/Customer.worldPosition == [800,100,0]",
                  "expect /Canvas/Tip/TipText.text == """, "expect /Canvas/Finish.active == true"]:
            send(c)
        break
    wait_departure()
drv.stdin.close(); drv.wait()
open(sys.argv[2], "w").write("\n".join(out) + "\n")
