// The whole game scene played with real pointer events, as a child plays it: a mould, a bottle,
// the pour, the fan held on the jelly, three taps, a topping, three jellies fed to the streamer and
// the finished card's coins. Shared by the tests that need a play-through (online and offline).
"use strict";
const assert = require("node:assert");
const h = require("./harness.js");

// An init script: the start button's flag, as the home screen leaves it, on the first load only.
function startFlag() {
  if (!sessionStorage.getItem("started")) {
    sessionStorage.setItem("started", "1");
    localStorage.setItem("jellylive:HasClickedStartButton", "i:1");
  }
}

// From scene 1's loading card to the live stream's start, a jelly made on the way.
async function toLiveStream(page, shots) {
  await h.until(page, "/Canvas/Loading.active", true);
  await h.click(page, "/Canvas/Loading/Play");
  await h.until(page, "/Canvas/Loading.active", false);
  assert.strictEqual(await h.get(page, "CoinManager.currentCoins"), 1000);

  // mould, OK, bottle, the big bottle, pour
  await h.until(page, "/Canvas/Workshop/Bar/Content.childCount", 6);
  await h.click(page, "/Canvas/Workshop/Bar/Content/1");
  await h.until(page, "/Canvas/Workshop/MouldTarget.sprite", "mold2");
  if (shots) await h.screenshot(page, `${shots}-workshop`);
  await h.click(page, "/Canvas/Workshop/OK");
  await h.until(page, "MakeJellyController.currentStep", "选择瓶子");
  await h.until(page, "/Canvas/Workshop/Bar/Content.childCount", 12);
  await h.until(page, "/Canvas/Workshop/Bar.active", true);
  await h.wait(page, 1.1);  // the bar's float back up: a second, and its buttons take no tap while it moves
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
  await h.wait(page, 1.1);
  await h.click(page, "/Canvas/Workshop/Bar/Content/1");
  await h.until(page, "/Canvas/Workshop/Holder/Jelly/Topping.sprite", "topping2");
  await h.click(page, "/Canvas/Workshop/OK");
  await h.until(page, "/Canvas/Complete.active", true);
  if (shots) await h.screenshot(page, `${shots}-complete`);

  await h.until(page, "/Canvas/Live.active", true);
}

// From scene 1's loading card to the coins paid at the end; `shots` names the screenshots (none
// when empty). Starts with 1000 coins and ends with 1500.
async function playGame(page, t, shots) {
  await toLiveStream(page, shots);
  // the live stream: three jellies dragged onto the streamer, three bites each
  assert.deepStrictEqual(await h.get(page, "GameManager.jellyData.JellySprite"), "jelly_mold2_cyan");
  await h.wait(page, 2.6);  // the request popup closes
  if (shots) await h.screenshot(page, `${shots}-live`);
  const heap = await page.evaluate(() => ({ ...window.jellyTest.state(), memory: window.jellyTest.heapBytes() }));
  t.diagnostic(`wasm heap in the live stream: ${heap.memory / 1048576} MB (malloc high-water ${(heap.heapTop / 1048576).toFixed(1)} MB)`);
  for (const jelly of ["Jelly0", "Jelly1", "Jelly2"]) {
    await h.drag(page, `/Canvas/Live/Tray/${jelly}`, "/Canvas/Live/Stage/Player1/Target");
    // The drop is the first bite; the next may already have come on a slow machine (game time runs on).
    const bites = await h.get(page, `/Canvas/Live/Tray/${jelly}.JellyCtrl.interactionCount`);
    assert.ok(bites >= 1 && bites <= 3, `${jelly}: ${bites} bites just after the drop`);
    await h.wait(page, 7);  // three bites and the streamer's reaction, before the next jelly
    assert.strictEqual(await h.get(page, `/Canvas/Live/Tray/${jelly}.active`), false, jelly);
  }
  await h.until(page, "/Canvas/Finished.active", true, 20000);
  await h.click(page, "/Canvas/Finished/Collect");
  await h.until(page, "CoinManager.currentCoins", 1500);
  if (shots) await h.screenshot(page, `${shots}-finished`);
}

module.exports = { playGame, toLiveStream, startFlag };
