// The settings store on localStorage, as the browser keeps it: across a reload at once, and with
// two tabs of the game open at the same time.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const h = require("./harness.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

const demo = "?test&scenes=/fixtures/scenes/render&scene=Demo";

test("a value written just before a reload is there after it", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext();
  const page = await h.openGame(context, env.base, demo);
  assert.strictEqual(await page.evaluate(() => window.jellyTest.setPref("CurrentCoins", 4321)), true);
  await page.reload();  // at once: no frame, no save in between
  await page.waitForFunction(() => window.jellyFirstFrameMs !== undefined);
  assert.strictEqual(await page.evaluate(() => window.jellyTest.pref("CurrentCoins")), 4321);
  assert.strictEqual(await page.evaluate(() => localStorage.getItem("jellylive:CurrentCoins")), "i:4321");
  await context.close();
});

test("two tabs at once: each key holds the last write of either tab, nothing corrupt or half-written", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext();
  const a = await h.openGame(context, env.base, demo);
  const b = await h.openGame(context, env.base, demo);
  const writes = [];
  for (let i = 0; i < 40; i++) {
    // Own keys, and one key both tabs fight over, written from both at the same moment.
    writes.push(a.evaluate((n) => window.jellyTest.setPref("A" + n, n) && window.jellyTest.setPref("Shared", n), i));
    writes.push(b.evaluate((n) => window.jellyTest.setPref("B" + n, 1000 + n) && window.jellyTest.setPref("Shared", 1000 + n), i));
  }
  assert.ok((await Promise.all(writes)).every(Boolean), "a write was refused");
  // Each tab hears of the other's writes.
  await a.waitForFunction(() => window.jellyTest.pref("B39") === 1039);
  await b.waitForFunction(() => window.jellyTest.pref("A39") === 39);

  const c = await h.openGame(context, env.base, demo);  // a third tab reads what landed
  for (let i = 0; i < 40; i++) {
    assert.strictEqual(await c.evaluate((k) => window.jellyTest.pref(k), "A" + i), i);
    assert.strictEqual(await c.evaluate((k) => window.jellyTest.pref(k), "B" + i), 1000 + i);
  }
  const shared = await c.evaluate(() => window.jellyTest.pref("Shared"));
  assert.ok(shared === 39 || shared === 1039, `Shared is ${shared}, not one tab's last write`);
  const stray = await c.evaluate(() => Object.keys(localStorage).filter((k) => !k.startsWith("jellylive:")));
  assert.deepStrictEqual(stray, [], "journals or corrupt entries left behind");
  await context.close();
});
