// The installable, offline web app: the manifest and icons pass Chromium's installability check;
// after a first visit the game starts and plays with the server gone; an update reaches the next
// start whole (every file of the new build, the old cache removed, the stored game kept); a build
// that cannot be fetched whole, or whose files are not the ones it names, is never taken.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const h = require("./harness.js");
const { playGame, startFlag } = require("./playthrough.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

const repo = path.resolve(__dirname, "../..");
const query = "?test&offline&seed=1&timeScale=3";

// A server of its own, on a copy of the site when the test changes files, that the test can take away.
async function ownServer(root, routes) {
  const s = await h.serve(root, routes);
  s.close = () => { s.server.closeAllConnections(); s.server.close(); };
  return s;
}

function copySite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "jellylive-site-"));
  fs.cpSync(h.site, dir, { recursive: true });
  return dir;
}

// The build's own step: the compressed twins and the worker's file list and version, written again
// after files changed in place.
function rewriteWorker(dir) {
  execFileSync("/usr/bin/python3", [path.join(repo, "web/make-site"), "--refresh", dir]);
}

const { offlineReady, checkForUpdate } = h;

const workerVersion = (dir) => /const VERSION = "([0-9a-f]+)";/.exec(fs.readFileSync(path.join(dir, "sw.js"), "utf8"))[1];

test("the manifest and icons make the game installable", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await h.openGame(context, env.base, query);
  await offlineReady(page);
  const cdp = await context.newCDPSession(page);
  const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
  // The test's browser context is a private one, which no browser installs from; nothing else may stand.
  assert.deepStrictEqual(installabilityErrors.filter((e) => e.errorId !== "in-incognito"), []);
  const { url, errors } = await cdp.send("Page.getAppManifest");
  assert.ok(url.endsWith("manifest.webmanifest"), url);
  assert.deepStrictEqual(errors, []);
  const manifest = JSON.parse(fs.readFileSync(path.join(h.site, "manifest.webmanifest"), "utf8"));
  assert.strictEqual(manifest.display, "fullscreen");
  assert.strictEqual(manifest.orientation, "landscape");
  for (const icon of manifest.icons) {
    const png = fs.readFileSync(path.join(h.site, icon.src));
    const [w, hgt] = [png.readUInt32BE(16), png.readUInt32BE(20)];
    assert.strictEqual(`${w}x${hgt}`, icon.sizes, icon.src);
  }
  assert.deepStrictEqual(page.problems, []);
  await context.close();
});

test("after a first visit the game starts, plays a whole game and saves with the network off", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const server = await ownServer(h.site);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  try {
    await context.addInitScript(startFlag);
    const first = await h.openGame(context, server.url, query + "&scene=Home");
    assert.deepStrictEqual(await offlineReady(first), ["jellylive-" + workerVersion(h.site)]);
    await first.close();

    server.close();
    await context.setOffline(true);
    const t0 = Date.now();
    const page = await h.openGame(context, server.url, query + "&scene=1");
    t.diagnostic(`start to first frame offline: ${Date.now() - t0} ms (page: ${await page.evaluate(() => window.jellyFirstFrameMs)} ms)`);
    await playGame(page, t, "offline");
    await page.reload();
    await page.waitForFunction(() => window.jellyFirstFrameMs !== undefined);
    assert.strictEqual(await page.evaluate(() => window.jellyTest.pref("CurrentCoins")), 1500);
    // Sounds come from the cache too: the music of the game scene was fetched while offline.
    assert.deepStrictEqual(page.problems, []);
  } finally {
    server.close();
    await context.close();
  }
});

test("an update reaches the next start whole, and the stored game survives it", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const dir = copySite();
  const server = await ownServer(dir);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  try {
    const page = await h.openGame(context, server.url, query + "&scene=Home");
    const oldVersion = workerVersion(dir);
    assert.deepStrictEqual(await offlineReady(page), ["jellylive-" + oldVersion]);
    assert.ok(await page.evaluate(() => window.jellyTest.setPref("OfflineTestMark", "1234")));

    fs.appendFileSync(path.join(dir, "config.js"), '\nwindow.JellyConfig.build = "second";\n');
    rewriteWorker(dir);
    const newVersion = workerVersion(dir);
    assert.notStrictEqual(newVersion, oldVersion);

    // The running game finds the update and keeps playing the version it started with.
    assert.strictEqual(await checkForUpdate(page), "installed");
    assert.strictEqual(await page.evaluate(() => window.JellyConfig.build), undefined);
    await page.close();

    // The next start runs the new build from its own cache; the old cache is gone.
    server.close();
    await context.setOffline(true);
    const next = await h.openGame(context, server.url, query + "&scene=Home");
    assert.strictEqual(await next.evaluate(() => window.JellyConfig.build), "second");
    assert.deepStrictEqual(await offlineReady(next), ["jellylive-" + newVersion]);
    assert.strictEqual(await next.evaluate(() => window.jellyTest.pref("OfflineTestMark")), 1234);
    assert.deepStrictEqual(next.problems, []);
  } finally {
    server.close();
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("a build that cannot be fetched whole is never taken: the version in use goes on", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const cases = [
    // The file the update changed (config.js) is the one the worker must fetch: the others it has.
    { name: "a file missing", routes: (req, res, url) => url.pathname === "/config.js" && (res.writeHead(404).end(), true) },
    // The server already serves a newer file than the worker names (a deployment half done).
    { name: "a file of another build", after: (dir) => fs.appendFileSync(path.join(dir, "config.js"), "\n// newer\n") },
  ];
  for (const c of cases) {
    const dir = copySite();
    let broken = false;
    const server = await ownServer(dir, (req, res, url) => broken && c.routes ? c.routes(req, res, url) : false);
    const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
    try {
      const page = await h.openGame(context, server.url, query + "&scene=Home");
      const oldVersion = workerVersion(dir);
      await offlineReady(page);

      fs.appendFileSync(path.join(dir, "config.js"), '\nwindow.JellyConfig.build = "second";\n');
      rewriteWorker(dir);
      if (c.after) c.after(dir);
      broken = true;
      // The new worker tries, fails and is dropped: nothing waits, the old version still serves.
      assert.strictEqual(await checkForUpdate(page), "redundant", c.name);
      await page.close();

      const next = await h.openGame(context, server.url, query + "&scene=Home");
      assert.strictEqual(await next.evaluate(() => window.JellyConfig.build), undefined, c.name);
      assert.deepStrictEqual(await offlineReady(next), ["jellylive-" + oldVersion], c.name);
    } finally {
      server.close();
      await context.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
});
