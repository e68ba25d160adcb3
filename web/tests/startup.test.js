// The start as a first visit sees it: the first frame waits only for the atlas page its scene
// draws; the other pages come after it and go into their textures a band at a time while the game
// plays on. A page that is late or never comes leaves the game playing.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const h = require("./harness.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

// The atlas pages the first frame does not wait for (the splash's own page is "first").
const later = /\/atlas\/(?!first[.])[^/]*[.]webp$/;

// Colours of the canvas at points given as fractions of it (the test mode keeps the drawing buffer).
function colours(page, points) {
  return page.evaluate((points) => {
    const c = document.getElementById("canvas");
    const copy = document.createElement("canvas");
    copy.width = c.width;
    copy.height = c.height;
    const g = copy.getContext("2d");
    g.drawImage(c, 0, 0);
    return points.map(([x, y]) => Array.from(g.getImageData(Math.floor(x * c.width), Math.floor(y * c.height), 1, 1).data));
  }, points);
}
const distance = (a, b) => Math.max(...a.slice(0, 3).map((v, i) => Math.abs(v - b[i])));

// The splash's consent panel opens whatever the pages do; the point is inside its frame, where
// nothing else is drawn.
async function panelPoint(page) {
  await h.until(page, "/Canvas/Splash/policy.active", true);
  await h.wait(page, 1);  // its opening
  return page.evaluate(() => {
    const r = window.jellyTest.rect("/Canvas/Splash/policy/Box"), box = document.getElementById("canvas").getBoundingClientRect();
    return [(r.x + r.width * 0.06 - box.left) / box.width, (r.y + r.height * 0.5 - box.top) / box.height];
  });
}

test("pages that come after the first frame: a panel opened before its page draws once it comes, and what was drawn stays as it was", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 960, height: 540 } });
  let release;
  const held = new Promise((r) => { release = r; });
  await context.route(later, async (route) => {
    await held;
    await route.continue();
  });
  const page = await h.openGame(context, env.base, "?test&seed=1");
  const state = await page.evaluate(() => window.jellyTest.state());
  assert.strictEqual(state.scene, "Splash");
  assert.deepStrictEqual((await page.evaluate(() => window.jellyTest.atlas())).waiting,
                         ["backgrounds.png", "bites.png", "characters.png", "sprites.png"]);

  const inPanel = await panelPoint(page);
  // The sky and the hill, left of the panel: drawn from the splash's page.
  const scene = [[0.03, 0.1], [0.03, 0.95]];
  const before = await colours(page, [inPanel, ...scene]);
  release();
  await page.waitForFunction(() => window.jellyTest.atlas().waiting.length === 0, null, { timeout: 30000 });
  await h.frames(page, 3);
  const after = await colours(page, [inPanel, ...scene]);
  assert.ok(distance(before[0], after[0]) > 60, `the panel did not appear: ${before[0]} then ${after[0]}`);
  // Filling the other textures leaves the game's own texture binding as it was: the splash keeps
  // drawing from its page.
  for (let i = 1; i < after.length; i++)
    assert.ok(distance(before[i], after[i]) <= 8, `the scene changed at ${scene[i - 1]}: ${before[i]} then ${after[i]}`);
  assert.deepStrictEqual((await page.evaluate(() => window.jellyTest.atlas())).failed, []);
  assert.deepStrictEqual(page.problems, []);
  await context.close();
});

test("a page that cannot be fetched after the first frame: the game plays on without it and says which", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 960, height: 540 } });
  await context.route(/\/atlas\/sprites[.][^/]*webp$/, (route) => route.fulfill({ status: 404, body: "gone" }));
  await context.addInitScript(() => {
    window.warnings = [];
    const warn = console.warn;
    console.warn = function (text) { window.warnings.push(String(text)); return warn.apply(this, arguments); };
  });
  const page = await h.openGame(context, env.base, "?test&seed=1");
  assert.strictEqual(await page.isVisible("#problem"), false);
  await page.waitForFunction(() => window.jellyTest.atlas().failed.length > 0, null, { timeout: 30000 });
  await page.waitForFunction(() => window.jellyTest.atlas().waiting.length === 1, null, { timeout: 30000 });
  const atlas = await page.evaluate(() => window.jellyTest.atlas());
  assert.deepStrictEqual(atlas, { waiting: ["sprites.png"], failed: ["sprites.png"] });
  const warnings = await page.evaluate(() => window.warnings);
  assert.ok(warnings.some((w) => /atlas page sprites[.]png: .*HTTP 404/.test(w)), warnings.join("\n"));
  // Still playing: the consent panel opens and its frames go on.
  await panelPoint(page);
  const frames = (await page.evaluate(() => window.jellyTest.state())).frames;
  await h.frames(page, 5);
  assert.ok((await page.evaluate(() => window.jellyTest.state())).frames >= frames + 5);
  // The browser's own line for the answer is the only error.
  assert.deepStrictEqual(page.problems.filter((p) => !/^Failed to load resource: .* 404/.test(p)), []);
  await context.close();
});
