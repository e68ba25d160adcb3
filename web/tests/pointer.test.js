// The page's pointer rules without a browser.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { PointerFilter } = require("../pointer.js");

const kinds = (events) => events.map((e) => `${e.kind}@${e.x},${e.y}`);

test("a tap that wobbles under the threshold stays a tap; past it, a drag that ends where it lifts", () => {
  const cases = [
    { name: "still tap", steps: [["down", 1, 10, 10], ["up", 1, 10, 10]], want: ["down@10,10", "up@10,10"] },
    { name: "wobble", steps: [["down", 1, 10, 10], ["move", 1, 13, 13], ["up", 1, 14, 13]], want: ["down@10,10", "up@14,13"] },
    { name: "drag", steps: [["down", 1, 10, 10], ["move", 1, 20, 10], ["move", 1, 21, 10], ["up", 1, 40, 10]],
      want: ["down@10,10", "move@20,10", "move@21,10", "move@40,10", "up@40,10"] },
    { name: "move without a press", steps: [["move", 1, 50, 50]], want: [] },
  ];
  for (const c of cases) {
    const f = new PointerFilter(6);
    const out = c.steps.flatMap(([k, id, x, y]) => f[k](id, x, y));
    assert.deepStrictEqual(kinds(out), c.want, c.name);
  }
});

test("the first finger drives the pointer; the others are ignored until it lifts", () => {
  const f = new PointerFilter(6);
  const out = [
    ...f.down(1, 10, 10),
    ...f.down(2, 300, 300),  // a second finger
    ...f.move(2, 400, 400),
    ...f.up(2, 400, 400),
    ...f.move(1, 30, 10),
    ...f.up(1, 30, 10),
    ...f.down(2, 50, 50),    // free again
  ];
  assert.deepStrictEqual(kinds(out), ["down@10,10", "move@30,10", "move@30,10", "up@30,10", "down@50,50"]);
});

test("a cancelled press ends where the pointer last was, and only for its own finger", () => {
  const f = new PointerFilter(6);
  f.down(1, 10, 10);
  f.move(1, 40, 10);
  assert.deepStrictEqual(f.cancel(2), []);
  assert.deepStrictEqual(kinds(f.cancel(1)), ["move@40,10", "up@40,10"]);
  assert.strictEqual(f.pressed(), false);
});
