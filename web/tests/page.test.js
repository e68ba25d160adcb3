// The page: it loads, shows the first frame of the game's first scene, and says clearly when the
// browser lacks WebGL or WebAssembly.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const h = require("./harness.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

test("the game's first scene loads and shows its first frame", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await h.openGame(context, env.base, "?test&seed=1");
  assert.ok(await page.evaluate(() => window.jellyFirstFrameMs > 0), "no first frame");
  const state = await page.evaluate(() => window.jellyTest.state());
  assert.strictEqual(state.scene, "Splash");
  assert.ok(state.drawCalls > 0, "the first frame drew nothing");
  assert.strictEqual(await page.isVisible("#loading"), false);
  assert.strictEqual(await page.isVisible("#problem"), false);
  assert.deepStrictEqual(page.problems, []);
  await h.screenshot(page, "splash");
  await context.close();
});

test("the font is no part of the first frame: fetched after it, then drawn; a scene with text waits for it", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await h.openGame(context, env.base, "?test&seed=1");
  await page.waitForFunction(() => window.jellyTest.state().font, null, { timeout: 20000 });
  const fetched = await page.evaluate(() => performance.getEntriesByType("resource")
    .filter((e) => /fonts\/game[.][0-9a-f]{10}[.]otf$/.test(e.name)).map((e) => e.startTime));
  assert.strictEqual(fetched.length, 1, "the font was fetched " + fetched.length + " times");
  assert.ok(fetched[0] >= await page.evaluate(() => window.jellyFirstFrameMs), "the font was fetched before the first frame");
  assert.deepStrictEqual(page.problems, []);
  await context.close();

  const elsewhere = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const home = await h.openGame(elsewhere, env.base, "?test&seed=1&scene=Home");
  assert.strictEqual((await home.evaluate(() => window.jellyTest.state())).font, true, "Home's first frame had no font");
  assert.deepStrictEqual(home.problems, []);
  await elsewhere.close();
});

test("the canvas covers the stage only, centred, its pixels capped at one per stage unit", async (t) => {
  if (env.skip) return t.skip(env.skip);
  // backing: the canvas's pixels; box: where it sits on the page (CSS pixels).
  const cases = [
    { viewport: { width: 800, height: 600 }, deviceScaleFactor: 2, box: [0, 75, 800, 450], backing: [1600, 900] },
    { viewport: { width: 1200, height: 400 }, deviceScaleFactor: 1, box: [244, 0, 711, 400], backing: [711, 400] },
    // A phone at ratio 3: 2532 x 1170 device pixels, the stage gets 1919 x 1080 of them.
    { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, box: [75, 0, 693, 390], backing: [1919, 1080] },
    // The same phone held upright: the stage stands (the game draws it a quarter turn).
    { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, box: [0, 75, 390, 693], backing: [1080, 1919] },
    // A small window on a ratio-1 screen is never made coarser than its own pixels.
    { viewport: { width: 480, height: 270 }, deviceScaleFactor: 1, box: [0, 0, 480, 270], backing: [480, 270] },
  ];
  for (const c of cases) {
    const name = `${c.viewport.width}x${c.viewport.height}@${c.deviceScaleFactor}`;
    const context = await env.browser.newContext({ viewport: c.viewport, deviceScaleFactor: c.deviceScaleFactor });
    const page = await h.openGame(context, env.base, "?test&scenes=/fixtures/scenes/render&scene=Demo");
    const got = await page.evaluate(() => {
      const el = document.getElementById("canvas"), r = el.getBoundingClientRect();
      return { backing: [el.width, el.height], box: [r.left, r.top, r.width, r.height].map(Math.round) };
    });
    assert.deepStrictEqual(got, { backing: c.backing, box: c.box }, name);
    if (c.viewport.width > c.viewport.height) {
      // The stage fills the canvas: no bars of the game's own inside it.
      const r = await page.evaluate(() => window.jellyTest.rect("/Canvas"));
      const [x, y, w, hgt] = c.box;
      assert.ok(Math.abs(r.x - x) < 2 && Math.abs(r.y - y) < 2 && Math.abs(r.width - w) < 2 && Math.abs(r.height - hgt) < 2,
                `${name}: ${JSON.stringify(r)}`);
    }
    assert.deepStrictEqual(page.problems, [], name);
    await h.screenshot(page, `demo-${name}`);
    await context.close();
  }
});

test("a browser without WebGL or WebAssembly gets a clear message instead of the game", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const cases = [
    { name: "WebGL", init: () => { HTMLCanvasElement.prototype.getContext = () => null; } },
    { name: "WebAssembly", init: () => { delete window.WebAssembly; } },
  ];
  for (const c of cases) {
    const context = await env.browser.newContext();
    await context.addInitScript(c.init);
    const page = await h.openGame(context, env.base, "");
    const text = await page.textContent("#problem");
    assert.ok(await page.isVisible("#problem"), c.name);
    assert.ok(text.includes(c.name), `${c.name}: ${text}`);
    assert.strictEqual(await page.evaluate(() => window.jellyFirstFrameMs), undefined);
    await context.close();
  }
});

test("sound stays off without errors until the first gesture, which starts the music asked for before", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await h.openGame(context, env.base, "?test&seed=1&scene=Home");
  await h.frames(page, 10);
  assert.strictEqual(await page.evaluate(() => window.jellyTest.audioUnlocked()), false);
  assert.ok(await page.evaluate(() => Object.keys(window.JellyPage.audio.waiting).length > 0), "no music asked for");
  await page.mouse.click(5, 700);  // a tap on an empty spot
  await page.waitForFunction(() => window.jellyTest.audioUnlocked());
  await page.waitForFunction(() => Object.keys(window.JellyPage.audio.playing).length > 0);
  assert.deepStrictEqual(page.problems, []);
  await context.close();
});
