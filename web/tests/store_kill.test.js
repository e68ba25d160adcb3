// The store through a crash of the whole browser: on a persistent profile, every browser process
// is killed (SIGKILL) at a random moment 0–3 s after a payment the page has shown, and the next
// start must hold every payment shown, with its item. JL_LONG=1 kills 40 times instead of 6.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn } = require("node:child_process");
const h = require("./harness.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

const demo = "?test&scenes=/fixtures/scenes/render&scene=Demo";
const kills = process.env.JL_LONG === "1" ? 40 : 6;

// Chromium on its own (not Playwright's launch, which would close it cleanly), reached over CDP.
async function startBrowser(profile) {
  const child = spawn(h.findChromium(), [
    "--headless", "--no-sandbox", `--user-data-dir=${profile}`, "--remote-debugging-port=0", "--lang=zh-CN",
    "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--disable-crash-reporter", "--disable-breakpad", "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "about:blank",
  ], { detached: true, stdio: ["ignore", "ignore", "pipe"] });
  const ws = await new Promise((resolve, reject) => {
    let err = "";
    const timer = setTimeout(() => reject(new Error("chromium did not start: " + err)), 30000);
    child.stderr.on("data", (d) => {
      err += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(err);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on("exit", () => reject(new Error("chromium exited: " + err)));
  });
  const { chromium } = require("playwright-core");
  const browser = await chromium.connectOverCDP(ws);
  return { child, browser, profile };
}

// Every process of that browser: its process group, and anything else holding its profile.
function killAll(b) {
  try { process.kill(-b.child.pid, "SIGKILL"); } catch (e) { /* gone already */ }
  for (const pid of fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, "latin1").includes(`--user-data-dir=${b.profile}`)) process.kill(Number(pid), "SIGKILL");
    } catch (e) { /* ended meanwhile */ }
  }
  return new Promise((resolve) => (b.child.exitCode !== null || b.child.signalCode ? resolve() : b.child.on("exit", resolve)));
}

test("a browser killed 0-3 s after a shown payment keeps it, with its item", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "jl-profile-"));
  const expected = { CurrentCoins: null, items: 0 };
  const held = [];
  let b = null;
  try {
    for (let k = 0; k <= kills; ++k) {
      b = await startBrowser(profile);
      const context = b.browser.contexts()[0];
      const page = await h.openGame(context, env.base, demo, 60000);
      const coins = await page.evaluate(() => window.jellyTest.pref("CurrentCoins"));
      const owned = await page.evaluate(() => Object.keys(localStorage).filter((key) => /^jellylive:item\d+$/.test(key)).length);
      assert.strictEqual(coins, expected.CurrentCoins, `kill ${k}: the balance`);
      assert.strictEqual(owned, expected.items, `kill ${k}: the items bought`);
      if (k === kills) break;
      // A payment and what it buys, in one batch; shown once a frame after it is drawn.
      const pay = { CurrentCoins: 10000 - 100 * (k + 1) };
      pay["item" + k] = 1;
      const shown = await page.evaluate(async (values) => {
        const t0 = performance.now();
        const f0 = window.jellyTest.state().frames;
        if (!window.jellyTest.batch(values)) return null;
        while (window.jellyTest.state().frames < f0 + 1) await new Promise((r) => requestAnimationFrame(r));
        return performance.now() - t0;
      }, pay);
      assert.notStrictEqual(shown, null, `kill ${k}: the payment was refused`);
      held.push(shown);
      expected.CurrentCoins = pay.CurrentCoins;
      expected.items = k + 1;
      await new Promise((r) => setTimeout(r, Math.random() * 3000));
      await killAll(b);
      b = null;
    }
  } finally {
    if (b) await killAll(b);
    fs.rmSync(profile, { recursive: true, force: true });
  }
  held.sort((a, b) => a - b);
  t.diagnostic(`${kills} kills, nothing lost; payment to its first frame: median ${held[held.length >> 1].toFixed(1)} ms, ` +
               `max ${held[held.length - 1].toFixed(1)} ms`);
});
