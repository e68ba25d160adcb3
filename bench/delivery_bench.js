// The page as served, the browser rows of scripts/bench beside web_bench.js: Lighthouse 12.2.3's
// mobile audit (its simulated slow 4G and 4x CPU) against web/serve.py; the loading picture and the
// first frame on that slow 4G and CPU applied for real; the live stream's frame rate at device pixel
// ratio 3 in Chromium's software WebGL at 844 x 390; and the bytes an update downloads after a
// one-line change, of what a first visit downloads (a line of the game's code is changed in its
// source for real and the web build rebuilt, then put back). Medians of JL_DELIVERY_RUNS (3).
// Prints one JSON object. Lighthouse comes from bench/web/node_modules (scripts/bench installs it there).
// Usage: node bench/delivery_bench.js BUILD_WEB_DIR   (build/web: its out/ and site/)
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const h = require("../web/tests/harness.js");
const { projectServer } = require("../web/tests/project-server.js");
const { toLiveStream, startFlag } = require("../web/tests/playthrough.js");

const webDir = path.resolve(process.argv[2] || path.dirname(h.site));
const site = path.join(webDir, "site"), out = path.join(webDir, "out");
const repo = path.resolve(__dirname, "..");
const runs = Number(process.env.JL_DELIVERY_RUNS || 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// Lighthouse's own mobile settings (its constants.throttling.mobileSlow4G), applied for real here.
const slow4G = { latency: 150, downloadThroughput: (1638.4 * 1024) / 8, uploadThroughput: (750 * 1024) / 8, cpu: 4 };

async function lighthouseRuns(url) {
  let lighthouse, launcher;
  try {
    lighthouse = (await import(require.resolve("lighthouse", { paths: [path.join(__dirname, "web")] }))).default;
    launcher = await import(require.resolve("chrome-launcher", { paths: [path.join(__dirname, "web/node_modules/lighthouse")] }));
  } catch (e) {
    return { skipped: "lighthouse is not installed in bench/web (scripts/bench installs it): " + e.message };
  }
  const result = { runs: [] };
  for (let i = 0; i < runs; i++) {
    const chrome = await launcher.launch({
      chromePath: h.findChromium(),
      chromeFlags: ["--headless=new", "--no-sandbox", "--disable-gpu", "--use-gl=angle", "--use-angle=swiftshader",
                    "--enable-unsafe-swiftshader", "--no-first-run", "--disable-background-networking"],
    });
    try {
      const r = await lighthouse(url, { port: chrome.port, output: "json", logLevel: "error",
                                        onlyCategories: ["performance", "accessibility"] });
      const a = r.lhr.audits;
      result.runs.push({
        performance: Math.round(r.lhr.categories.performance.score * 100),
        accessibility: Math.round(r.lhr.categories.accessibility.score * 100),
        fcpMs: a["first-contentful-paint"].numericValue, lcpMs: a["largest-contentful-paint"].numericValue,
        tbtMs: a["total-blocking-time"].numericValue, siMs: a["speed-index"].numericValue,
        failed: Object.values(a).filter((x) => x.score !== null && x.score < 0.9 && ["binary", "numeric"].includes(x.scoreDisplayMode))
          .map((x) => x.id),
      });
    } finally {
      await chrome.kill();
    }
  }
  for (const k of ["performance", "accessibility", "fcpMs", "lcpMs", "tbtMs", "siMs"]) result[k] = median(result.runs.map((r) => r[k]));
  return result;
}

// The loading picture's first paint and the first frame, slow 4G and 4x CPU applied for real.
async function slowLoads(browser, url) {
  const result = { pictureMs: [], firstFrameMs: [] };
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: slow4G.latency,
      downloadThroughput: slow4G.downloadThroughput, uploadThroughput: slow4G.uploadThroughput });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: slow4G.cpu });
    await page.goto(url + "index.html?seed=1");
    await page.waitForFunction(() => window.jellyFirstFrameMs !== undefined, null, { timeout: 120000 });
    const t = await page.evaluate(() => ({
      picture: (performance.getEntriesByName("first-contentful-paint")[0] || {}).startTime, frame: window.jellyFirstFrameMs }));
    result.pictureMs.push(t.picture);
    result.firstFrameMs.push(t.frame);
    await context.close();
  }
  result.pictureMedianMs = median(result.pictureMs);
  result.firstFrameMedianMs = median(result.firstFrameMs);
  return result;
}

// The main thread's tasks from the first paint until 3 s after the first frame, at 4x CPU (a
// DevTools trace, 844 x 390 at ratio 3): the longest, and those over 50 ms with their blocking
// time (what is over 50 ms), as Lighthouse counts it. A phone's first visit: no cache.
async function startupTasks(browser, url) {
  const result = { longestMs: [], over50: [], blockingMs: [] };
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: slow4G.cpu });
    const events = [];
    cdp.on("Tracing.dataCollected", (d) => events.push(...d.value));
    const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
    await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline", transferMode: "ReportEvents" });
    await page.goto(url + "index.html?seed=1");
    await page.waitForFunction(() => window.jellyFirstFrameMs !== undefined, null, { timeout: 120000 });
    await page.waitForTimeout(3000);
    await cdp.send("Tracing.end");
    await done;
    await context.close();
    const main = events.find((e) => e.name === "thread_name" && e.args.name === "CrRendererMain" &&
                             events.some((x) => x.pid === e.pid && x.name === "firstContentfulPaint"));
    const paint = events.find((e) => e.name === "firstContentfulPaint" && e.pid === (main || {}).pid);
    if (!main || !paint) throw new Error("no first paint in the trace");
    const tasks = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.name === "RunTask" && e.ph === "X" && e.ts >= paint.ts)
      .map((e) => e.dur / 1000);
    const long = tasks.filter((d) => d > 50);
    result.longestMs.push(Math.max(0, ...tasks));
    result.over50.push(long.length);
    result.blockingMs.push(long.reduce((n, d) => n + d - 50, 0));
  }
  for (const k of ["longestMs", "over50", "blockingMs"]) result[k + "Median"] = median(result[k]);
  return result;
}

// Frames a second of the live stream at ratio 3, 844 x 390, software WebGL (SwiftShader).
async function liveStreamFps(browser, url) {
  const result = { fps: [] };
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    await context.addInitScript(startFlag);
    const page = await h.openGame(context, url, "?test&seed=1&scene=1");
    await toLiveStream(page, "");
    await h.wait(page, 2.6);  // the request popup closes
    const f = await page.evaluate(async () => {
      const s0 = window.jellyTest.state().frames, t0 = performance.now();
      await new Promise((r) => setTimeout(r, 5000));
      return { frames: window.jellyTest.state().frames - s0, ms: performance.now() - t0,
               canvas: [document.getElementById("canvas").width, document.getElementById("canvas").height] };
    });
    result.fps.push((f.frames * 1000) / f.ms);
    result.canvas = f.canvas;
    await context.close();
  }
  result.medianFps = median(result.fps);
  return result;
}

// A first visit, then a build with one line changed (`change` edits the build's output); the
// bytes the update downloads against those of the first visit, both as served, and the bytes of
// the whole site the build made.
async function updateOnce(browser, change) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "jellylive-update-bench-"));
  const build = path.join(tmp, "out"), dir = path.join(tmp, "site");
  fs.cpSync(out, build, { recursive: true });
  const makeSite = () => execFileSync("/usr/bin/python3", [path.join(repo, "web/make-site"), build, dir], { stdio: "ignore" });
  makeSite();
  const server = await projectServer(dir);
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  try {
    const page = await h.openGame(context, server.url, "?test&offline&seed=1&scene=Home");
    await h.offlineReady(page);
    // The first visit is over once the server has been quiet a while.
    for (let n = -1; n !== server.log.length;) {
      n = server.log.length;
      await new Promise((r) => setTimeout(r, 1500));
    }
    const first = await server.settle();
    change(build);
    makeSite();
    const before = await server.settle();
    const state = await h.checkForUpdate(page);
    const after = await server.settle();
    const sent = server.log.slice(before + 1, after).filter((l) => l.status === 200);
    const worker = fs.readFileSync(path.join(dir, "sw.js"), "utf8");
    const files = JSON.parse(/^const FILES = (.*);$/m.exec(worker)[1]);
    return { state, firstVisitBytes: server.bytes(0, first), updateBytes: server.bytes(before + 1, after),
             buildBytes: files.reduce((n, f) => n + fs.statSync(path.join(dir, f.url)).size, 0),
             sent: sent.map((l) => `${l.path} ${l.bytes} ${l.encoding}`) };
  } finally {
    server.close();
    await context.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

// The median of `runs` updates by their bytes.
async function updateBytes(browser, name, change) {
  const all = [];
  for (let i = 0; i < runs; i++) all.push(await updateOnce(browser, change));
  const mid = [...all].sort((a, b) => a.updateBytes - b.updateBytes)[Math.floor(all.length / 2)];
  return { change: name, ...mid, state: all.every((r) => r.state === "installed") ? "installed" : all.map((r) => r.state).join(" "),
           runs: all.map((r) => r.updateBytes) };
}

// A real one-line change of the game's code, built as a developer builds it (the web preset): the
// build's files it changed are copied aside, then the source and the build are put back.
const codeFile = path.join(repo, "src/game/economy/WheelSpin.cpp");
const codeLine = ["    currentSpeed -= decelerationRate * dt;\n", "    currentSpeed -= decelerationRate * dt * 1.5f;\n"];
function buildWeb() {
  execFileSync("bash", ["-c", '. scripts/deps.sh && jl_web_env && cmake --build --preset web -j "$JL_JOBS" --target jl_web_site'],
               { cwd: repo, stdio: ["ignore", "ignore", "inherit"] });
}
function rebuiltWithCodeLine() {
  if (out !== path.join(repo, "build/web/out")) throw new Error("the code line is rebuilt in build/web only, not in " + out);
  const src = fs.readFileSync(codeFile, "utf8");
  if (!src.includes(codeLine[0])) throw new Error(codeFile + " no longer has the line the bench changes: " + codeLine[0]);
  const aside = fs.mkdtempSync(path.join(os.tmpdir(), "jellylive-code-line-"));
  buildWeb();  // the build of the source as it is, to compare with
  const before = new Map(["jellylive.wasm", "jellylive.js"].map((n) => [n, fs.readFileSync(path.join(out, n))]));
  // Put back if the bench is stopped in the middle.
  const putBack = () => { fs.writeFileSync(codeFile, src); process.exit(130); };
  process.once("SIGINT", putBack).once("SIGTERM", putBack);
  try {
    fs.writeFileSync(codeFile, src.replace(codeLine[0], codeLine[1]));
    buildWeb();
    for (const n of before.keys()) {
      if (!fs.readFileSync(path.join(out, n)).equals(before.get(n))) fs.copyFileSync(path.join(out, n), path.join(aside, n));
    }
  } finally {
    fs.writeFileSync(codeFile, src);
    process.off("SIGINT", putBack).off("SIGTERM", putBack);
    buildWeb();
  }
  const changed = path.join(aside, "jellylive.wasm");
  if (!fs.existsSync(changed) || fs.readFileSync(changed).equals(fs.readFileSync(path.join(out, "jellylive.wasm")))) {
    throw new Error("the changed line did not change the wasm");
  }
  return aside;
}

// One line of a scene file inside the preloaded data (same length, so only the data changes).
function sceneLine(build) {
  const file = path.join(build, "jellylive.data");
  const data = fs.readFileSync(file);
  const at = data.indexOf(Buffer.from('"name": "Canvas"'));
  if (at < 0) throw new Error("no scene object in jellylive.data");
  data.write('"name": "Canvaz"', at);
  fs.writeFileSync(file, data);
}

(async () => {
  const result = {};
  const updates = async (browser) => {
    const rows = [
      await updateBytes(browser, "a line of the page's script", (b) => fs.appendFileSync(path.join(b, "jellylive-page.js"), "// one line\n")),
      await updateBytes(browser, "a line of a scene", sceneLine),
    ];
    const aside = rebuiltWithCodeLine();
    try {
      rows.push(await updateBytes(browser, "a line of the game's code (rebuilt)", (b) => {
        for (const n of fs.readdirSync(aside)) fs.copyFileSync(path.join(aside, n), path.join(b, n));
      }));
    } finally {
      fs.rmSync(aside, { recursive: true, force: true });
    }
    return rows;
  };
  // JL_DELIVERY_ONLY=updates: the update rows alone.
  if (process.env.JL_DELIVERY_ONLY === "updates") {
    const browser = await h.launch();
    result.updates = await updates(browser);
    await browser.close();
    console.log(JSON.stringify(result));
    return;
  }
  const server = await projectServer(site);
  // JL_DELIVERY_ONLY=live: the live stream's frame rate alone.
  if (process.env.JL_DELIVERY_ONLY === "live") {
    const browser = await h.launch();
    try {
      result.live = await liveStreamFps(browser, server.url);
    } finally {
      await browser.close();
      server.close();
    }
    console.log(JSON.stringify(result));
    return;
  }
  try {
    result.lighthouse = await lighthouseRuns(server.url + "index.html");
    const browser = await h.launch();
    try {
      result.slow4G = await slowLoads(browser, server.url);
      result.startup = await startupTasks(browser, server.url);
      result.live = await liveStreamFps(browser, server.url);
      result.updates = await updates(browser);
    } finally {
      await browser.close();
    }
  } finally {
    server.close();
  }
  console.log(JSON.stringify(result));
})().catch((e) => {
  console.log(JSON.stringify({ skipped: String(e && e.stack || e) }));
});
