// The settings store on localStorage, as the browser keeps it: across a reload at once, with a
// second tab of the game (one tab plays, the other offers to take over), and with a tab killed in
// the middle of a batch and reopened at once.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const h = require("./harness.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

const demo = "?test&scenes=/fixtures/scenes/render&scene=Demo";

// A tab that does not play yet: it waits for the notice that the game is open elsewhere.
async function openWaiting(context) {
  const page = await context.newPage();
  await page.goto(env.base + "index.html" + demo);
  await page.waitForFunction(() => window.jellyTest.elsewhereShown(), null, { timeout: 15000 });
  return page;
}

const pref = (page, key) => page.evaluate((k) => window.jellyTest.pref(k), key);
const stored = (page, key) => page.evaluate((k) => localStorage.getItem("jellylive:" + k), key);

test("a value written just before a reload is there after it", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext();
  const page = await h.openGame(context, env.base, demo);
  assert.strictEqual(await page.evaluate(() => window.jellyTest.setPref("CurrentCoins", 4321)), true);
  await page.reload();  // at once: no frame, no save in between
  await page.waitForFunction(() => window.jellyFirstFrameMs !== undefined);
  assert.strictEqual(await pref(page, "CurrentCoins"), 4321);
  assert.match(await stored(page, "CurrentCoins"), /^c:[0-9a-f]{8}:i:4321$/, "stored with its checksum");
  await context.close();
});

test("a second tab says the game is open elsewhere; taking over stops the first tab's writes", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext();
  const a = await h.openGame(context, env.base, demo);
  assert.ok(await a.evaluate(() => window.jellyTest.setPref("CurrentCoins", 1000)));
  const b = await openWaiting(context);
  assert.deepStrictEqual(await b.evaluate(() => window.jellyTest.state()), { error: "not running" }, "the second tab plays");
  await h.screenshot(b, "store-open-elsewhere");

  await b.click("#takeover");
  await b.waitForFunction(() => window.jellyFirstFrameMs !== undefined, null, { timeout: 30000 });
  await a.waitForFunction(() => window.jellyTest.elsewhereShown(), null, { timeout: 10000 });
  // The second tab buys; the first tab's stale view would put the coins back.
  assert.ok(await b.evaluate(() => window.jellyTest.batch({ CurrentCoins: 500, p1_cat: 1 })));
  assert.strictEqual(await a.evaluate(() => window.jellyTest.setPref("CurrentCoins", 1000)), false);
  assert.strictEqual(await a.evaluate(() => window.jellyTest.batch({ CurrentCoins: 900, p1_bunny: 1 })), false);
  assert.match(await stored(b, "CurrentCoins"), /:i:500$/);
  assert.strictEqual(await stored(b, "p1_bunny"), null);
  assert.strictEqual(await pref(b, "p1_cat"), 1);
  const lines = await a.evaluate(() => window.jellyTest.log());
  assert.ok(lines.some((l) => l.log === "error" && /another tab/.test(l.text)), "the first tab does not say why it stopped saving");

  // A tab that waits starts by itself once the playing tab closes.
  const c = await openWaiting(context);
  await b.close();
  await c.waitForFunction(() => window.jellyFirstFrameMs !== undefined, null, { timeout: 30000 });
  assert.strictEqual(await pref(c, "CurrentCoins"), 500);
  await context.close();
});

test("a tab killed in the middle of a batch and reopened at once has the batch whole or not at all", async (t) => {
  if (env.skip) return t.skip(env.skip);
  // Writes of a batch of two: the journal, the coins, the item; then the journal goes.
  for (const [dieAt, what] of [[1, "after the journal"], [2, "after the coins"], [3, "before the journal went"]]) {
    const context = await env.browser.newContext();
    const a = await h.openGame(context, env.base, demo);
    assert.ok(await a.evaluate(() => window.jellyTest.setPref("CurrentCoins", 1000)));
    assert.ok(await a.evaluate((n) => window.jellyTest.dieAfter(n), dieAt));
    await assert.rejects(a.evaluate(() => window.jellyTest.batch({ CurrentCoins: 500, p1_cat: 1 })), what);
    await a.close();
    const b = await h.openGame(context, env.base, demo);  // at once, well within 10 s
    assert.strictEqual(await pref(b, "CurrentCoins"), 1000, what);
    assert.strictEqual(await pref(b, "p1_cat"), null, what);
    const left = await b.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("jellylive~batch")));
    assert.deepStrictEqual(left, [], what);
    // The real purchase after it stays, through the next reload too.
    assert.ok(await b.evaluate(() => window.jellyTest.batch({ CurrentCoins: 400, p1_cat: 1 })));
    await b.reload();
    await b.waitForFunction(() => window.jellyFirstFrameMs !== undefined);
    assert.strictEqual(await pref(b, "CurrentCoins"), 400, what);
    assert.strictEqual(await pref(b, "p1_cat"), 1, what);
    await context.close();
  }
});

// The durable copy in IndexedDB, as a test reads and changes it behind the game's back.
function durableRecord(page, change) {
  return page.evaluate((how) => new Promise((resolve, reject) => {
    const req = indexedDB.open("jellylive-store", 1);
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const tx = req.result.transaction("world", how ? "readwrite" : "readonly");
      const store = tx.objectStore("world");
      if (how === "delete") store.delete("world");
      const get = store.get("world");
      tx.oncomplete = () => resolve(get.result === undefined ? null : JSON.parse(get.result));
      tx.onerror = () => reject(tx.error);
    };
  }), change || null);
}
const flipCoins = (page) => page.evaluate(() => {
  const v = localStorage.getItem("jellylive:CurrentCoins");
  localStorage.setItem("jellylive:CurrentCoins", v.slice(0, -1) + (v.slice(-1) === "1" ? "2" : "1"));
});
async function reload(page) {
  await page.reload();
  await page.waitForFunction(() => window.jellyFirstFrameMs !== undefined);
}

test("a damaged balance comes back from the durable copy with what it bought; both damaged, the parent is told", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext();
  const page = await h.openGame(context, env.base, demo);
  assert.ok(await page.evaluate(() => window.jellyTest.setPref("CurrentCoins", 1800)));
  assert.ok(await page.evaluate(() => window.jellyTest.batch({ CurrentCoins: 800, p1_cat: 1 })));
  await page.waitForFunction(() => window.jellyTest.state().frames > 0);
  const copy = await durableRecord(page);
  assert.strictEqual(copy.entries.p1_cat, await stored(page, "p1_cat"), "the copy holds the purchase");
  await flipCoins(page);
  await reload(page);
  assert.strictEqual(await pref(page, "CurrentCoins"), 800);
  assert.strictEqual(await pref(page, "p1_cat"), 1);
  assert.strictEqual(await page.evaluate(() => window.jellyTest.notice()), "");

  // No copy to take: the balance reads as its default, and the parent sees why.
  await durableRecord(page, "delete");
  await flipCoins(page);
  await reload(page);
  assert.strictEqual(await pref(page, "CurrentCoins"), null);
  assert.strictEqual(await pref(page, "p1_cat"), 1);
  assert.match(await page.evaluate(() => window.jellyTest.notice()), /损坏/);
  await h.screenshot(page, "store-damaged-notice");
  await h.click(page, "/Canvas");  // a tap anywhere closes it
  assert.strictEqual(await page.evaluate(() => window.jellyTest.notice()), "");
  await context.close();
});

test("clearing the saved game empties localStorage and the durable copy, and nothing comes back", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext();
  const page = await h.openGame(context, env.base, demo);
  assert.ok(await page.evaluate(() => window.jellyTest.batch({ CurrentCoins: 800, p1_cat: 1 })));
  await flipCoins(page);  // an entry moved aside at the next start is kept values too
  await reload(page);
  assert.ok(await page.evaluate(() => window.jellyTest.clearStore()));
  await page.waitForFunction(() => window.jellyTest.state().frames > 0);
  const left = await page.evaluate(() => Object.keys(localStorage).filter((k) => /^jellylive[:~](?!owner|seq)/.test(k)));
  assert.deepStrictEqual(left, []);
  assert.deepStrictEqual((await durableRecord(page)).entries, {});
  await reload(page);
  assert.strictEqual(await pref(page, "CurrentCoins"), null);
  assert.strictEqual(await pref(page, "p1_cat"), null);
  await context.close();
});
