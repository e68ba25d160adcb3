// The skin shop's list in the browser: a mouse drag that starts on a skin and the mouse wheel over
// the list scroll it to its last skins and back, and the drag previews no skin.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const h = require("./harness.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

const list = "/Canvas/Panels/Skins/Box/Scroll", skins = list + "/Content/";
const position = list + ".ScrollView.horizontalNormalizedPosition";

test("the skin list scrolls by a mouse drag that starts on a skin and by the wheel", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await h.openGame(context, env.base, "?test&seed=1&scene=Home");
  await h.until(page, "/AdMore/签到/Close.active", true);
  await h.wait(page, 0.6);
  await h.click(page, "/AdMore/签到/Close");
  await h.wait(page, 0.6);
  await h.click(page, "/Canvas/Hub/Skins");
  await h.wait(page, 0.6);
  assert.strictEqual(await h.get(page, position), 0);

  await h.drag(page, skins + "p2_chef", skins + "p1_bunny");
  await h.wait(page, 2);
  assert.strictEqual(await h.get(page, position), 1);
  assert.strictEqual(await h.get(page, "/Canvas/Panels/Skins/Box/Save.active"), false, "the drag previewed a skin");

  const c = await h.centre(page, list);
  await page.mouse.move(c.x, c.y);
  await page.mouse.wheel(0, -1000);  // ten notches back: past the start
  await h.frames(page, 2);
  assert.strictEqual(await h.get(page, position), 0);
  await page.mouse.wheel(0, 300);
  await h.frames(page, 2);
  const p = await h.get(page, position);
  assert.ok(Math.abs(p - 180 / 444) < 0.01, `three notches on: ${p}`);
  assert.deepStrictEqual(page.problems, []);
  await context.close();
});
