// The page as the host app: adverts as an overlay (a rewarded one pays when it runs to its end),
// the "Set…" calls answered from the page's settings, and the IP lookup through fetch with the
// desktop's time limits.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const h = require("./harness.js");

const stalled = new Set();
let env;
before(async () => {
  env = await h.start((req, res, url) => {
    if (url.pathname === "/ip-stalls/getIp") {  // never answers: the lookup's limit must end it
      stalled.add(res);
      return true;
    }
    if (url.pathname === "/ip-trickles/getIp") {  // answers at once, then never finishes the body
      stalled.add(res);
      res.writeHead(200, { "Content-Type": "application/json" });
      res.write('{"code": 0, "data": {"city": "');
      return true;
    }
    if (url.pathname === "/ip-answers/getIp") {
      res.writeHead(200, { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" });
      res.end(JSON.stringify({ code: 0, data: { country: "中国", province: "广东省", city: "深圳市", ip: "127.0.0.1" } }));
      return true;
    }
    return false;
  });
});
after(async () => {
  for (const res of stalled) res.destroy();
  await h.stop(env);
});

async function home(query) {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await h.openGame(context, env.base, "?test&seed=1&scene=Home" + query);
  await h.until(page, "/AdMore/签到.active", true);
  await h.click(page, "/AdMore/签到/Close");  // the sign-in panel that opens on the first visit
  await h.until(page, "/AdMore/签到.active", false);
  return { context, page };
}

test("a rewarded advert shows the overlay and pays 800 when it runs out; closed early it pays nothing", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const { context, page } = await home("&adverts=1&advertSeconds=2");
  await h.until(page, "/Canvas/Hub/Coins/Value.text", "1000");
  await h.click(page, "/Canvas/Hub/SpeedUp");
  assert.strictEqual(await page.evaluate(() => window.jellyTest.overlay()), "ShowAD_JL");
  assert.ok(await page.isVisible("#advert"));
  await h.screenshot(page, "home-advert");
  await h.until(page, "/Canvas/Hub/Coins/Value.text", "1800");
  assert.strictEqual(await page.isVisible("#advert"), false);

  await h.click(page, "/Canvas/Hub/SpeedUp");
  await page.click("#advert");  // the player closes it
  assert.strictEqual(await page.evaluate(() => window.jellyTest.overlay()), null);
  await page.waitForTimeout(2500);  // past the advert's own end
  assert.strictEqual(await h.get(page, "/Canvas/Hub/Coins/Value.text"), "1800");
  await context.close();
});

test("a page that serves no adverts (the default) shows no advert button and no advert", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const { context, page } = await home("");
  for (const ref of ["/Canvas/Hub/SpeedUp", "/AdMore/主页/体力/体力激励", "/AdMore/主页/金币/金币激励"])
    assert.strictEqual(await h.get(page, ref + ".activeSelf"), false, ref);
  assert.deepStrictEqual((await page.evaluate(() => window.jellyTest.hostCalls())).filter((c) => c.method.startsWith("ShowAD")), []);
  assert.strictEqual(await page.evaluate(() => window.jellyTest.overlay()), null);
  await context.close();
});

test("the settings calls are answered from the page's settings, or with the value the game sent", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const answers = encodeURIComponent(JSON.stringify({ SetEmail: "kefu", SetZhuXiao: "-1" }));
  const { context, page } = await home("&hostAnswers=" + answers);
  const calls = await page.evaluate(() => window.jellyTest.hostCalls());
  const email = calls.find((c) => c.method === "SetEmail");
  assert.ok(email && email.args.length === 3 && email.args[1] === "setEmail", JSON.stringify(calls));
  await h.until(page, "/Canvas/DrawerClip/Drawer/Email.text", "客服邮箱：kefu@163.com");
  await h.until(page, "/Canvas/DrawerClip/Drawer/ZhuXiao.active", false);
  await h.until(page, "/Canvas/DrawerClip/Drawer/MoreGames.active", true);  // its own "1" came back
  await context.close();
});

test("the IP lookup gives up at its time limit with the game's error line, and an answer sets the gate", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const cases = [
    { endpoint: "ip-stalls", limits: "&ipConnectMs=400&ipTotalMs=800", log: "Failed to get city address: timed out after 0.4 s" },
    { endpoint: "ip-trickles", limits: "&ipConnectMs=400&ipTotalMs=800", log: "Failed to get city address: timed out after 0.8 s" },
    { endpoint: "ip-answers", limits: "", log: "深圳市", restricted: true },
  ];
  for (const c of cases) {
    const context = await env.browser.newContext();
    const page = await h.openGame(context, env.base, `?test&scene=Home&ipEndpoint=${env.base}${c.endpoint}${c.limits}`);
    const lines = [];
    const end = Date.now() + 5000;
    while (!lines.some((l) => l.text.includes(c.log)) && Date.now() < end) {
      lines.push(...(await page.evaluate(() => window.jellyTest.log())));
      await page.waitForTimeout(100);
    }
    assert.ok(lines.some((l) => l.text.includes(c.log)), `${c.endpoint}${c.limits}: ${JSON.stringify(lines.slice(-5))}`);
    if (c.restricted) assert.strictEqual(await h.get(page, "AreaAdMgr.是禁区"), true);
    await context.close();
  }
});
