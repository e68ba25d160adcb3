// The page as the project's server (web/serve.py) delivers it: each file in the encoding the browser
// takes, with its type and cache lifetime; the loading picture from the first bytes to the first
// frame; the game's code compiled as it streams and the atlas pages the first frame does not draw
// fetched after it; an update after a one-line change that fetches only what changed.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { execFileSync } = require("node:child_process");
const h = require("./harness.js");
const { projectServer, get } = require("./project-server.js");

const repo = path.resolve(__dirname, "../..");
const out = path.join(path.dirname(h.site), "out");  // the build's output, before web/make-site

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

const decode = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync, undefined: (b) => b };

test("the server sends each file in the encoding asked for, with its type and cache lifetime", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const server = await projectServer(h.site);
  try {
    const files = [
      { name: "jellylive.wasm", type: "application/wasm", immutable: true, squeezes: true },
      { name: "jellylive.data", type: "application/octet-stream", immutable: true, squeezes: true },
      { name: "jellylive.js", type: "text/javascript", immutable: true, squeezes: true },
      { name: "atlas/sprites.webp", type: "image/webp", immutable: true, squeezes: false },
      { name: "fonts/game.otf", type: "font/otf", immutable: true, squeezes: true },
      { name: "index.html", type: "text/html", immutable: false, squeezes: true },
      { name: "config.js", type: "text/javascript", immutable: false, squeezes: true },
      { name: "manifest.webmanifest", type: "application/manifest+json", immutable: false, squeezes: true },
    ];
    const asks = [
      { accept: "gzip, deflate, br", want: "br" },
      { accept: "gzip", want: "gzip" },
      { accept: "br;q=0, gzip;q=1", want: "gzip" },
      { accept: "", want: undefined },
    ];
    for (const f of files) {
      const rel = h.siteName(f.name);
      if (f.immutable) assert.match(rel, /[.][0-9a-f]{10}[.]/, `${f.name} is not named by its hash`);
      const raw = fs.readFileSync(path.join(h.site, rel));
      for (const a of asks) {
        const r = await get(server.url + rel, a.accept ? { "Accept-Encoding": a.accept } : {});
        const what = `${f.name} (${a.accept || "no encoding"})`;
        assert.strictEqual(r.status, 200, what);
        assert.ok(r.headers["content-type"].startsWith(f.type), `${what}: ${r.headers["content-type"]}`);
        assert.strictEqual(r.headers["content-encoding"], f.squeezes ? a.want : undefined, what);
        assert.match(r.headers.vary || "", /Accept-Encoding/, what);
        assert.strictEqual(r.headers["cache-control"], f.immutable ? "public, max-age=31536000, immutable" : "no-cache", what);
        assert.ok(decode[r.headers["content-encoding"]](r.body).equals(raw), `${what}: not the file's bytes`);
        if (a.want && f.squeezes) assert.ok(r.body.length < raw.length * 0.9, `${what}: ${r.body.length} of ${raw.length} bytes`);
      }
    }
    // A file that did not change is not sent again; nothing outside the site, no folder listing.
    const first = await get(server.url + "index.html");
    assert.strictEqual((await get(server.url + "index.html", { "If-None-Match": first.headers.etag })).status, 304);
    for (const p of ["../../etc/passwd", "%2e%2e/%2e%2e/etc/passwd", "atlas/", "missing.js"]) {
      assert.strictEqual((await get(server.url + p)).status, 404, p);
    }
  } finally {
    server.close();
  }
});

test("the loading picture shows from the first bytes, its bar filling, until the first frame; then the pages it did not draw come", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const server = await projectServer(h.site);
  const context = await env.browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 1 });
  try {
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(String(e)));
    // The game's code compiled as it streams, never handed over whole.
    await page.addInitScript(() => {
      window.wasmCalls = [];
      const streaming = WebAssembly.compileStreaming, compile = WebAssembly.compile, inst = WebAssembly.instantiate;
      WebAssembly.compileStreaming = function () { window.wasmCalls.push("compileStreaming"); return streaming.apply(this, arguments); };
      WebAssembly.compile = function () { window.wasmCalls.push("compile"); return compile.apply(this, arguments); };
      WebAssembly.instantiate = function (what) {
        window.wasmCalls.push(what instanceof WebAssembly.Module ? "instantiate(module)" : "instantiate(bytes)");
        return inst.apply(this, arguments);
      };
      // What the bar shows at each paint, until the first frame.
      window.barSeen = [];
      const look = () => {
        const bar = document.querySelector("#bar > div");
        if (bar && window.jellyFirstFrameMs === undefined) {
          const loading = document.getElementById("loading");
          window.barSeen.push({ at: performance.now(), shown: getComputedStyle(loading).display !== "none",
                                width: parseFloat(bar.style.width) || 0, words: loading.innerText.trim() });
        }
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    // A slow line, so the load takes seconds and the picture has something to show.
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 40, downloadThroughput: 400 * 1024, uploadThroughput: 100 * 1024 });
    await page.goto(server.url + "index.html?test&seed=1");
    await page.waitForFunction(() => window.jellyFirstFrameMs !== undefined, null, { timeout: 60000 });
    const seen = await page.evaluate(() => window.barSeen);
    assert.ok(seen.length > 3, "the loading picture was painted " + seen.length + " times");
    assert.ok(seen.every((s) => s.shown), "the loading picture was hidden before the first frame");
    assert.ok(seen.every((s) => s.words === ""), "the loading picture has words: " + seen[0].words);
    const widths = seen.map((s) => s.width);
    assert.ok(widths.every((w, i) => i === 0 || w >= widths[i - 1]), "the bar went back: " + widths.join(" "));
    assert.ok(widths[0] < 50 && widths[widths.length - 1] > 80, "the bar did not fill: " + widths.join(" "));
    assert.strictEqual(await page.isVisible("#loading"), false);
    assert.deepStrictEqual(await page.evaluate(() => window.wasmCalls), ["compileStreaming", "instantiate(module)"]);

    // The pages the splash draws come before the first frame, the others after it.
    const pages = JSON.parse(fs.readFileSync(path.join(h.site, h.siteName("atlas/pages.json")), "utf8")).pages;
    assert.ok(pages.some((p) => p.first) && pages.some((p) => !p.first));
    await page.waitForFunction((n) => performance.getEntriesByType("resource").filter((e) => /\/atlas\/.*[.]webp$/.test(e.name)).length >= n,
                               pages.length, { timeout: 60000 });
    const firstFrame = await page.evaluate(() => window.jellyFirstFrameMs);
    const entries = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => ({
      name: new URL(e.name).pathname, start: e.startTime, end: e.responseEnd, encoded: e.encodedBodySize, decoded: e.decodedBodySize })));
    for (const p of pages) {
      const rel = "/" + h.siteName("atlas/" + p.file);
      const got = entries.filter((e) => e.name === rel);
      assert.strictEqual(got.length, 1, `${p.file} fetched ${got.length} times`);
      if (p.first) assert.ok(got[0].start < firstFrame, `${p.file} waited for the first frame it draws`);
      else assert.ok(got[0].start >= firstFrame, `${p.file} started ${firstFrame - got[0].start} ms before the first frame`);
    }
    // Compressed on the wire, and the 192-pixel icon asked for once at most.
    const wasm = entries.find((e) => e.name === "/" + h.siteName("jellylive.wasm"));
    // The picture was up before the game's code had come: from the first bytes, not from the script.
    assert.ok(seen[0].at < wasm.end, `the picture first painted at ${seen[0].at} ms, the wasm came at ${wasm.end} ms`);
    assert.ok(wasm.encoded < wasm.decoded * 0.5, JSON.stringify(wasm));
    const served = server.log.filter((l) => l.path === "/" + h.siteName("jellylive.wasm"));
    assert.deepStrictEqual(served.map((l) => l.encoding), ["br"]);
    assert.ok(server.log.filter((l) => /icon-192/.test(l.path)).length <= 1, JSON.stringify(server.log.filter((l) => /icon/.test(l.path))));
    assert.deepStrictEqual(problems, []);
  } finally {
    await context.close();
    server.close();
  }
});

test("an update after a one-line change fetches only the files whose hash changed", async (t) => {
  if (env.skip) return t.skip(env.skip);
  if (!fs.existsSync(path.join(out, "index.html"))) return t.skip("no build output in " + out);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "jellylive-update-"));
  const build = path.join(tmp, "out"), site = path.join(tmp, "site");
  fs.cpSync(out, build, { recursive: true });
  const makeSite = () => execFileSync("/usr/bin/python3", [path.join(repo, "web/make-site"), build, site], { stdio: "ignore" });
  makeSite();
  const server = await projectServer(site);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  try {
    const query = "?test&offline&seed=1&scene=Home";
    const page = await h.openGame(context, server.url, query);
    await h.offlineReady(page);
    const full = server.log.slice(0, await server.settle()).filter((l) => l.status === 200).reduce((n, l) => n + l.bytes, 0);

    // One line of the page's script changes: the new build renames that file only.
    fs.appendFileSync(path.join(build, "jellylive-page.js"), 'window.jellyUpdateMark = "second";\n');
    makeSite();
    const changed = new Set(["/index.html", "/sw.js", "/" + h.siteName("jellylive-page.js", site)]);
    const before = await server.settle();
    const state = await h.checkForUpdate(page);
    assert.strictEqual(state, "installed");
    const fetched = server.log.slice(before + 1, await server.settle()).filter((l) => l.status === 200);
    assert.deepStrictEqual(new Set(fetched.map((l) => l.path)), changed);
    const bytes = fetched.reduce((n, l) => n + l.bytes, 0);
    t.diagnostic(`update: ${bytes} bytes of a first visit's ${full} (${(100 * bytes / full).toFixed(1)} %)`);
    await page.close();

    // The next start, with the server gone, runs the new build whole.
    server.close();
    await context.setOffline(true);
    const next = await h.openGame(context, server.url, query);
    assert.strictEqual(await next.evaluate(() => window.jellyUpdateMark), "second");
    assert.deepStrictEqual(next.problems, []);
  } finally {
    server.close();
    await context.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});
