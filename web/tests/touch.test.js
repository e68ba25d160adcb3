// The game on a phone: real touch events in a touch-screen Chromium at a phone's size and pixel
// ratio. A tap does what a click does, a finger drags, and a second finger never moves the pointer.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const h = require("./harness.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

const phone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const fast = "?test&seed=1&timeScale=3";

// Remembers each clip the game asks the page to play, sounds before the unlock included.
function recordSounds() {
  const play = window.JellyPage.audio.play;
  window.soundsAskedFor = [];
  window.JellyPage.audio.play = function (name) {
    window.soundsAskedFor.push(name);
    return play.apply(this, arguments);
  };
}

async function tap(page, ref) {
  const c = await h.centre(page, ref);
  await page.touchscreen.tap(c.x, c.y);
  await h.frames(page, 2);
}

// Fingers through the DevTools protocol (playwright's touchscreen only taps): touchStart and
// touchMove give every finger down, touchEnd the fingers that lift (none: all of them).
async function fingers(cdp, page, type, points) {
  await cdp.send("Input.dispatchTouchEvent", {
    type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })),
  });
  await h.frames(page, 1);
}

const near = (a, b, what) => assert.ok(Math.hypot(a.x - b.x, a.y - b.y) < 3, `${what}: ${JSON.stringify(a)} vs ${JSON.stringify(b)}`);

test("taps agree to the splash's consent panel past the parental gate, reaching the hub, and the first touch unlocks sound", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext(phone);
  const page = await h.openGame(context, env.base, `${fast}&scene=Splash`);
  // The stage's 693 x 390 CSS pixels at ratio 3 would be 2080 x 1170: capped at one pixel a stage unit.
  assert.deepStrictEqual(await page.evaluate(() => [document.getElementById("canvas").width, document.getElementById("canvas").height]),
                         [1919, 1080]);
  await page.evaluate(recordSounds);
  await h.until(page, "/Canvas/Splash/policy.active", true);
  await h.wait(page, 1);  // the panel's opening
  assert.strictEqual(await page.evaluate(() => window.jellyTest.audioUnlocked()), false);
  await tap(page, "/Canvas/Splash/policy/Box/Agree");
  // the adult's answer: the two sums the gate asks
  await h.until(page, "/ParentGate.active", true);
  for (let sum = 0; sum < 2; ++sum)
    for (const key of await h.get(page, "ParentGatePanel.expectedKeys")) await tap(page, "/ParentGate/Box/Keys/" + key);
  await h.until(page, "LoginManager.isLoginButtonClicked", true);
  await page.waitForFunction(() => window.jellyTest.audioUnlocked(), null, { timeout: 5000 });
  assert.ok(await page.evaluate(() => window.soundsAskedFor.includes("sfx_tap")), "the tapped button made no sound");
  await page.waitForFunction(() => window.jellyTest.state().scene === "Home", null, { timeout: 15000 });
  await h.until(page, "/Canvas/Hub/Start.active", true);
  await h.screenshot(page, "touch-hub");
  assert.deepStrictEqual(page.problems, []);
  await context.close();
});

test("a finger drags the fan onto the jelly and cools it; a second finger does not move it", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext(phone);
  await context.addInitScript(() => localStorage.setItem("jellylive:HasClickedStartButton", "i:1"));
  const page = await h.openGame(context, env.base, `${fast}&scene=1`);
  const cdp = await context.newCDPSession(page);

  // the way to the fan, tapped
  await h.until(page, "/Canvas/Loading.active", true);
  await tap(page, "/Canvas/Loading/Play");
  await h.until(page, "/Canvas/Loading.active", false);
  await h.until(page, "/Canvas/Workshop/Bar/Content.childCount", 6);
  await tap(page, "/Canvas/Workshop/Bar/Content/1");
  await h.until(page, "/Canvas/Workshop/MouldTarget.sprite", "mold2");
  await tap(page, "/Canvas/Workshop/OK");
  await h.until(page, "/Canvas/Workshop/Bar/Content.childCount", 12);
  await h.until(page, "/Canvas/Workshop/Bar.active", true);
  await h.wait(page, 1.1);  // the bar's float back up: a second, and its buttons take no tap while it moves
  await tap(page, "/Canvas/Workshop/Bar/Content/2");
  await h.until(page, "GameManager.jellyShapeClorItemData.color", "Cyan");
  await tap(page, "/Canvas/Workshop/BigBottle");
  await h.until(page, "/Canvas/Workshop/JellyWater.active", true);
  await tap(page, "/Canvas/Workshop/JellyWater/Pour");
  await h.until(page, "MakeJellyController.currentStep", "冷却");
  await h.until(page, "/Canvas/Workshop/FanStage.active", true);

  const fan = "/Canvas/Workshop/FanStage/Fan";
  const start = await h.centre(page, fan), food = await h.centre(page, "/Canvas/Workshop/FanStage/Food");
  const half = { x: (start.x + food.x) / 2, y: (start.y + food.y) / 2 };
  await fingers(cdp, page, "touchStart", [{ id: 1, ...start }]);
  for (let i = 1; i <= 4; i++) {
    await fingers(cdp, page, "touchMove", [{ id: 1, x: start.x + (half.x - start.x) * i / 4, y: start.y + (half.y - start.y) * i / 4 }]);
  }
  near(await h.centre(page, fan), half, "the fan under the finger");

  // a second finger lands, moves and lifts: the fan stays with the first
  const second = { id: 2, x: 780, y: 60 };
  await fingers(cdp, page, "touchStart", [{ id: 1, ...half }, second]);
  await fingers(cdp, page, "touchMove", [{ id: 1, ...half }, { ...second, x: 700, y: 300 }]);
  await fingers(cdp, page, "touchMove", [{ id: 1, ...half }, { ...second, x: 600, y: 320 }]);
  near(await h.centre(page, fan), half, "the fan after the second finger moved");
  await fingers(cdp, page, "touchEnd", [{ ...second, x: 600, y: 320 }]);
  assert.strictEqual(await h.get(page, "FanBladeRotation.isRotating"), true, "the second finger let go of the fan");

  // the first finger carries on onto the jelly and holds it there
  await fingers(cdp, page, "touchMove", [{ id: 1, x: food.x, y: food.y }]);
  near(await h.centre(page, fan), food, "the fan on the jelly");
  await h.wait(page, 5.3);
  await fingers(cdp, page, "touchEnd", []);
  await h.until(page, "MakeJellyController.currentStep", "装饰");
  await h.until(page, `${fan}.active`, false);
  assert.deepStrictEqual(page.problems, []);
  await context.close();
});

test("an upright phone shows the stage turned to fill it and taps land through the same turn; turning the phone turns it back with nothing lost", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const upright = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
  const context = await env.browser.newContext(upright);
  await context.addInitScript(() => localStorage.setItem("jellylive:HasClickedStartButton", "i:1"));
  const page = await h.openGame(context, env.base, `${fast}&scene=1`);
  await h.until(page, "/Canvas/Loading.active", true);
  // no cover asks for the phone to be turned
  assert.strictEqual(await page.evaluate(() => document.getElementById("rotate")), null);
  // the stage's width runs down the screen: a wide button is tall on the upright phone
  const ok = await page.evaluate(() => window.jellyTest.rect("/Canvas/Loading/Play"));
  assert.ok(ok.height > ok.width, JSON.stringify(ok));
  await tap(page, "/Canvas/Loading/Play");
  await h.until(page, "/Canvas/Loading.active", false);
  await h.until(page, "/Canvas/Workshop/Bar/Content.childCount", 6);
  await tap(page, "/Canvas/Workshop/Bar/Content/1");
  await h.until(page, "/Canvas/Workshop/MouldTarget.sprite", "mold2");
  await h.screenshot(page, "touch-upright");
  // turned sideways: no reload, the pick kept, taps land as before
  await page.setViewportSize({ width: 844, height: 390 });
  await h.frames(page, 3);
  const wide = await page.evaluate(() => window.jellyTest.rect("/Canvas/Workshop/OK"));
  assert.ok(wide.width > wide.height, JSON.stringify(wide));
  assert.strictEqual(await h.get(page, "/Canvas/Workshop/MouldTarget.sprite"), "mold2");
  await tap(page, "/Canvas/Workshop/OK");
  await h.until(page, "MakeJellyController.currentStep", "选择瓶子");
  assert.deepStrictEqual(page.problems, []);
  await context.close();
});

test("the browser's prefers-reduced-motion is the game's less motion until the drawer's row says otherwise, and it is followed as it changes", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ ...phone, reducedMotion: "reduce" });
  const page = await h.openGame(context, env.base, `${fast}&scene=Home`);
  const row = "/Canvas/DrawerClip/Drawer/Motion.SettingButton.value";
  await h.until(page, row, "1");
  await page.emulateMedia({ reducedMotion: "no-preference" });
  await h.until(page, row, "0");
  await page.emulateMedia({ reducedMotion: "reduce" });
  await h.until(page, row, "1");
  // the parents' choice, kept, wins over the system's
  await page.evaluate(() => window.jellyTest.setPref("ReduceMotion", 0));
  await h.until(page, row, "0");
  assert.deepStrictEqual(page.problems, []);
  await context.close();
});
