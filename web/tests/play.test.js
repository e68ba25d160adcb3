// The game played in the browser with real pointer events on the canvas, the way a child plays it
// (time runs three times as fast, so the tests stay short): a whole play-through of the game scene
// whose coins are still there after a reload, the tea shop won, and a screenshot of every scene.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const h = require("./harness.js");
const { playGame, startFlag } = require("./playthrough.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

const fast = "?test&seed=1&timeScale=3";

test("each scene draws (screenshots for review)", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  for (const scene of ["Splash", "Policy", "Home", "1", "TeaShop"]) {
    const page = await h.openGame(context, env.base, `${fast}&scene=${scene}`);
    await h.wait(page, 3.5);  // past the splash's consent panel and the opening tweens
    const state = await page.evaluate(() => window.jellyTest.state());
    assert.strictEqual(state.scene, scene);
    assert.ok(state.drawCalls > 0, `${scene} drew nothing`);
    assert.deepStrictEqual(page.problems, [], scene);
    await h.screenshot(page, `scene-${scene}`);
    await page.close();
  }
  await context.close();
});

test("a whole play-through with the pointer; the coins it paid are there after a reload", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  await context.addInitScript(startFlag);
  const page = await h.openGame(context, env.base, `${fast}&scene=1`);
  await playGame(page, t, "game");

  await page.reload();
  await page.waitForFunction(() => window.jellyFirstFrameMs !== undefined);
  assert.strictEqual(await page.evaluate(() => window.jellyTest.pref("CurrentCoins")), 1500);
  await h.until(page, "CoinManager.currentCoins", 1500);
  assert.deepStrictEqual(page.problems, []);
  await context.close();
});

test("the tea shop is won with eight right orders", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  // At twice the speed: each click costs real time, and a customer does not wait for ever.
  const page = await h.openGame(context, env.base, "?test&seed=1&timeScale=2&scene=TeaShop");
  await h.frames(page, 1);
  await h.click(page, "/Canvas/Start/Play");
  const button = { ingredient_tea: "Ingredient0", ingredient_milk: "Ingredient1", ingredient_pearl: "Ingredient2" };
  for (let n = 1; n <= 8; n++) {
    await h.until(page, "/Canvas/Bubble.active", true, 20000);
    await h.until(page, "PartTimeController.canClick", true);
    if (n === 1) await h.screenshot(page, "teashop-order");
    for (let i = 0; i < 3; i++) {
      const sprite = await h.get(page, `/Canvas/Bubble/Order${i}.sprite`);
      assert.ok(button[sprite], `order ${n}: unknown ingredient ${sprite}`);
      await h.click(page, `/Canvas/Bar/${button[sprite]}`);
    }
    await h.until(page, "/Canvas/Score/Count.text", `${n}/8`);
    await h.until(page, "/Canvas/Bubble.active", false, 20000);
  }
  await h.until(page, "/Canvas/Finish.active", true, 20000);
  await h.screenshot(page, "teashop-won");
  assert.deepStrictEqual(page.problems, []);
  await context.close();
});
