// The parents' side in the browser: clear data past the gate empties localStorage (every value and
// every copy) and the game starts as on a first start; the page and the game speak the browser's
// language, or the one the address asks for.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const h = require("./harness.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

// What the store holds for the game: every key but the tab's claim and the commit counter.
const gameKeys = (page) => page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("jellylive") && k !== "jellylive~owner" && k !== "jellylive~seq"));

test("clear data past the gate empties localStorage and the game starts as on a first start", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await h.openGame(context, env.base, "?test&seed=1&scene=Home");
  assert.ok(await page.evaluate(() => window.jellyTest.setPref("CurrentCoins", 4321)));
  assert.ok(await page.evaluate(() => window.jellyTest.setPref("PolicyConsent", 1)));
  await h.until(page, "/AdMore/签到.active", true);
  await h.click(page, "/AdMore/签到/Close");
  await h.frames(page, 30);
  await h.click(page, "/Canvas/Hub/DrawerOpen");
  await h.until(page, "/ParentGate.active", true);
  for (let sum = 0; sum < 2; ++sum)
    for (const key of await h.get(page, "ParentGatePanel.expectedKeys")) await h.click(page, "/ParentGate/Box/Keys/" + key);
  await h.frames(page, 40);
  assert.ok((await gameKeys(page)).length > 0);
  await h.click(page, "/Canvas/DrawerClip/Drawer/CleanData");
  await h.click(page, "/ParentGate/Box/Yes");
  await page.waitForFunction(() => window.jellyTest.state().scene === "Splash", null, { timeout: 15000 });
  assert.deepStrictEqual(await gameKeys(page), [], "every value and copy gone");
  assert.strictEqual(await h.get(page, "/GameDataNotice/Box/Text.Text.text"), "游戏数据已清除");
  await h.until(page, "/Canvas/Splash/policy.active", true);  // the consent asked again
  // And after a reload nothing comes back.
  await page.reload();
  await page.waitForFunction(() => window.jellyFirstFrameMs !== undefined, null, { timeout: 30000 });
  assert.strictEqual(await page.evaluate(() => window.jellyTest.pref("CurrentCoins")), null);
  assert.strictEqual(await page.evaluate(() => window.jellyTest.pref("PolicyConsent")), null);
  await context.close();
});

test("the page and the game speak the browser's language, or the address's", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const cases = [
    { locale: "zh-CN", query: "", caption: "隐私政策", button: "全屏" },
    { locale: "en-US", query: "", caption: "Privacy policy", button: "Full screen" },
    { locale: "es-ES", query: "", caption: "Privacidad", button: "Pantalla completa" },
    { locale: "de-DE", query: "", caption: "Privacy policy", button: "Full screen" },
    { locale: "en-US", query: "&lang=es", caption: "Privacidad", button: "Pantalla completa" },
    { locale: "es-ES", query: "&lang=zh", caption: "隐私政策", button: "全屏" },
  ];
  for (const c of cases) {
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 }, locale: c.locale });
    const page = await h.openGame(context, env.base, "?test&seed=1&scene=Policy" + c.query);
    assert.strictEqual(await h.get(page, "/Canvas/Box/Privacy/Caption.Text.shown"), c.caption, c.locale + c.query);
    await page.waitForFunction((want) => document.getElementById("fullscreen").textContent === want, c.button, { timeout: 5000 });
    await context.close();
  }
});
