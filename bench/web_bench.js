// The browser figures of scripts/bench: start-up to the first drawn frame (navigation to the frame,
// median of several loads on localhost, and from the offline cache with the server gone), the wasm
// heap at its peak in each scene, and the download size of everything the first frame needs and of
// everything the game ever fetches, raw and gzip. Prints one JSON object.
// Usage: node bench/web_bench.js SITE_DIR   (playwright-core from web/tests/node_modules)
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const h = require("../web/tests/harness.js");

const site = path.resolve(process.argv[2] || h.site);
const loads = Number(process.env.JL_WEB_BENCH_LOADS || 7);

function firstFrameFiles() {
  // The pages the first scene draws; the others come after the first frame. The site names most
  // files by their hash (web/make-site).
  const name = (f) => h.siteName(f, site);
  const atlas = JSON.parse(fs.readFileSync(path.join(site, name("atlas/pages.json")), "utf8")).pages
    .filter((p) => p.first).map((p) => name("atlas/" + (p.file || p.image)));
  return ["index.html", "config.js", ...["jellylive-page.js", "jellylive.js", "jellylive.wasm",
          "jellylive.data", "atlas/pages.json"].map(name), ...atlas];
}

// Every file of the site: what the offline worker fetches, so all the game ever downloads.
function siteFiles(dir = site, prefix = "") {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? siteFiles(path.join(dir, e.name), prefix + e.name + "/")
      // the compressed twins and the deltas from older builds are other encodings of the same files
      : /[.](br|gz|dcz)$/.test(e.name) ? [] : [prefix + e.name]);
}

function sizes(files = firstFrameFiles()) {
  const out = { raw: 0, gzip: 0, files: {} };
  for (const f of files) {
    const body = fs.readFileSync(path.join(site, f));
    const gz = zlib.gzipSync(body, { level: 9 }).length;
    out.raw += body.length;
    out.gzip += gz;
    out.files[f] = { raw: body.length, gzip: gz };
  }
  return out;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const env = await h.start();
  if (env.skip) {
    console.log(JSON.stringify({ skipped: env.skip }));
    return;
  }
  const { base, browser } = env;
  const result = { size: sizes(), everything: sizes(siteFiles()), firstFrameMs: [], heap: {} };
  for (let i = 0; i < loads; i++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await h.openGame(context, base, "?test&seed=1");
    // From the start of the navigation, as the browser counts it.
    result.firstFrameMs.push(await page.evaluate(() => window.jellyFirstFrameMs));
    await context.close();
  }
  result.firstFrameMedianMs = median(result.firstFrameMs);
  // From the offline worker's cache with the server gone (after one visit online).
  {
    const own = await h.serve(site);
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const first = await h.openGame(context, own.url, "?test&offline&seed=1");
    await first.waitForFunction(() => !!navigator.serviceWorker.controller, null, { timeout: 30000 });
    await first.close();
    own.server.closeAllConnections();
    own.server.close();
    await context.setOffline(true);
    result.offlineFirstFrameMs = [];
    for (let i = 0; i < loads; i++) {
      const page = await h.openGame(context, own.url, "?test&offline&seed=1");
      result.offlineFirstFrameMs.push(await page.evaluate(() => window.jellyFirstFrameMs));
      await page.close();
    }
    result.offlineFirstFrameMedianMs = median(result.offlineFirstFrameMs);
    await context.close();
  }
  const scenes = [["Splash", ""], ["Home", ""], ["1", ""], ["TeaShop", ""], ["Busy", "&scenes=/fixtures/scenes/render"]];
  for (const [scene, extra] of scenes) {
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    const page = await h.openGame(context, base, `?test&seed=1&timeScale=3&scene=${scene}${extra}`);
    await h.wait(page, 6);
    const s = await page.evaluate(() => ({ ...window.jellyTest.state(), memory: window.jellyTest.heapBytes() }));
    result.heap[scene] = { memoryBytes: s.memory, heapTopBytes: s.heapTop, inUseBytes: s.heapInUse, drawCalls: s.drawCalls };
    await context.close();
  }
  await h.stop(env);
  console.log(JSON.stringify(result));
})().catch((e) => {
  console.log(JSON.stringify({ skipped: String(e && e.message) }));
  process.exitCode = 1;
});
