// The game played in the browser with real pointer events on the canvas, the way a child plays it
// (time runs three times as fast, so the tests stay short): a whole play-through of the game scene
// whose coins are still there after a reload, the tea shop won, and a screenshot of every scene.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const h = require("./harness.js");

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
  await context.addInitScript(() => {
    if (!sessionStorage.getItem("started")) {  // the start button's flag, as the home screen leaves it
      sessionStorage.setItem("started", "1");
      localStorage.setItem("jellylive:HasClickedStartButton", "i:1");
    }
  });
  const page = await h.openGame(context, env.base, `${fast}&scene=1`);
  await h.until(page, "/Canvas/Loading.active", true);
  await h.click(page, "/Canvas/Loading/Play");
  await h.until(page, "/Canvas/Loading.active", false);
  assert.strictEqual(await h.get(page, "CoinManager.currentCoins"), 1000);

  // mould, OK, bottle, the big bottle, pour
  await h.until(page, "/Canvas/Workshop/Bar/Content.childCount", 6);
  await h.click(page, "/Canvas/Workshop/Bar/Content/1");
  await h.until(page, "/Canvas/Workshop/MouldTarget.sprite", "mold2");
  await h.screenshot(page, "game-workshop");
  await h.click(page, "/Canvas/Workshop/OK");
  await h.until(page, "MakeJellyController.currentStep", "选择瓶子");
  await h.until(page, "/Canvas/Workshop/Bar/Content.childCount", 12);
  await h.until(page, "/Canvas/Workshop/Bar.active", true);
  await h.wait(page, 0.6);  // the bar's float back up
  await h.click(page, "/Canvas/Workshop/Bar/Content/2");
  await h.until(page, "GameManager.jellyShapeClorItemData.color", "Cyan");
  await h.click(page, "/Canvas/Workshop/BigBottle");
  await h.until(page, "/Canvas/Workshop/JellyWater.active", true);
  await h.click(page, "/Canvas/Workshop/JellyWater/Pour");
  await h.until(page, "MakeJellyController.currentStep", "冷却");
  await h.until(page, "/Canvas/Workshop/FanStage.active", true);

  // the fan held on the jelly for five seconds, then three taps and a topping
  await h.hold(page, "/Canvas/Workshop/FanStage/Fan", "/Canvas/Workshop/FanStage/Food", 5.3);
  await h.until(page, "MakeJellyController.currentStep", "装饰");
  await h.until(page, "/Canvas/Workshop/MouldTarget.rotation", 180);
  for (let i = 0; i < 3; i++) await h.click(page, "/Canvas/Workshop/MouldTarget");
  await h.until(page, "/Canvas/Workshop/MouldTarget.active", false);
  await h.until(page, "/Canvas/Workshop/Bar/Content.childCount", 6);
  await h.until(page, "/Canvas/Workshop/Bar.active", true);
  await h.wait(page, 0.6);
  await h.click(page, "/Canvas/Workshop/Bar/Content/1");
  await h.until(page, "/Canvas/Workshop/Holder/Jelly/Topping.sprite", "topping2");
  await h.click(page, "/Canvas/Workshop/OK");
  await h.until(page, "/Canvas/Complete.active", true);
  await h.screenshot(page, "game-complete");

  // the live stream: three jellies dragged onto the streamer, three bites each
  await h.until(page, "/Canvas/Live.active", true);
  assert.deepStrictEqual(await h.get(page, "GameManager.jellyData.JellySprite"), "jelly_mold2_cyan");
  await h.wait(page, 2.6);  // the request popup closes
  await h.screenshot(page, "game-live");
  const heap = await page.evaluate(() => ({ ...window.jellyTest.state(), memory: window.jellyTest.heapBytes() }));
  t.diagnostic(`wasm heap in the live stream: ${heap.memory / 1048576} MB (malloc high-water ${(heap.heapTop / 1048576).toFixed(1)} MB)`);
  for (const jelly of ["Jelly0", "Jelly1", "Jelly2"]) {
    await h.drag(page, `/Canvas/Live/Tray/${jelly}`, "/Canvas/Live/Stage/Player1/Target");
    assert.strictEqual(await h.get(page, `/Canvas/Live/Tray/${jelly}.JellyCtrl.interactionCount`), 1, jelly);
    await h.wait(page, 7);  // three bites and the streamer's reaction, before the next jelly
    assert.strictEqual(await h.get(page, `/Canvas/Live/Tray/${jelly}.active`), false, jelly);
  }
  await h.until(page, "/Canvas/Finished.active", true, 20000);
  await h.click(page, "/Canvas/Finished/Collect");
  await h.until(page, "CoinManager.currentCoins", 1500);
  await h.screenshot(page, "game-finished");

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
