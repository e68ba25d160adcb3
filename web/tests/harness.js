// What the browser tests share: a static server for the built site on a free loopback port, and
// Debian's Chromium under playwright-core (JL_CHROMIUM, or chromium on PATH).
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { execFileSync } = require("node:child_process");

const site = process.env.JL_WEB_SITE || path.resolve(__dirname, "../../build/web/site");
// The fixture scenes that only the tests play (fixtures.json), built beside the site, never in it.
const fixtures = process.env.JL_WEB_FIXTURES || path.join(path.dirname(site), "test-fixtures");
const shots = process.env.JL_WEB_SHOTS || path.join(path.dirname(site), "screenshots");

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".wav": "audio/wav", ".ogg": "audio/ogg", ".json": "application/json",
  ".png": "image/png", ".webp": "image/webp", ".webmanifest": "application/manifest+json", ".otf": "font/otf",
};

// Serves `root`; `routes` may answer a path itself: (req, res) => true when it did.
function serve(root, routes) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://localhost");
    if (routes && routes(req, res, url)) return;
    let file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^([/\\])+/, ""));
    if (url.pathname === "/fixtures.json") file = path.join(fixtures, "fixtures.json");
    if (!file.startsWith(root) && !file.startsWith(fixtures)) {
      res.writeHead(403).end();
      return;
    }
    fs.stat(file, (err, st) => {
      const target = !err && st.isDirectory() ? path.join(file, "index.html") : file;
      fs.readFile(target, (err2, body) => {
        if (err2) {
          res.writeHead(404).end("not found");
          return;
        }
        res.writeHead(200, { "Content-Type": types[path.extname(target)] || "application/octet-stream",
                             "Content-Length": body.length, "Cache-Control": "no-store" });
        res.end(body);
      });
    });
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

function findChromium() {
  if (process.env.JL_CHROMIUM) return process.env.JL_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch (e) {
      // try the next name
    }
  }
  return null;
}

async function launch() {
  const { chromium } = require("playwright-core");
  const executablePath = findChromium();
  if (!executablePath) throw new Error("no chromium on PATH (set JL_CHROMIUM)");
  // Playwright adds --no-sandbox itself; the rest keeps Chromium off the network and quiet.
  const browser = await chromium.launch({
    executablePath,
    headless: true,
    args: ["--lang=zh-CN", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--use-gl=angle", "--use-angle=swiftshader",
           "--enable-unsafe-swiftshader", "--autoplay-policy=user-gesture-required"],
  });
  // The tests expect the game's own texts: every page is a Chinese browser unless a test says otherwise.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = (options) => newContext({ locale: "zh-CN", ...(options || {}) });
  return browser;
}

// The region lookup with no endpoint set, and a mould picked before any bottle (its colourless
// jelly has no record).
const byDesign = [/^\[error\] Failed to get city address: no IP-location endpoint is set$/,
                  /^\[error\] GetJellyData 返回为 null，.*颜色: None$/, /^\[error\] jellyData 为 null，无法赋值 eatAnimationSprites。$/];

// Opens the game at `query` and waits for its first drawn frame.
async function openGame(context, base, query, timeout = 30000) {
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("console", (m) => {
    // The game's error lines reach the console as errors; some it writes by design (as the monkey
    // player counts them).
    if (m.type() === "error" && !byDesign.some((re) => re.test(m.text()))) problems.push(m.text());
  });
  await page.goto(base + "index.html" + (query || ""));
  await page.waitForFunction(() => window.jellyFirstFrameMs !== undefined ||
                             getComputedStyle(document.getElementById("problem")).display !== "none", null, { timeout });
  page.problems = problems;
  return page;
}

// Waits until the game has run `frames` more frames (the page runs them on its own clock).
async function frames(page, n) {
  const start = await page.evaluate(() => window.jellyTest.state().frames);
  await page.waitForFunction((target) => window.jellyTest.state().frames >= target, start + n, { timeout: 20000 });
}

// Real pointer events at the centre of a driver target.
async function centre(page, ref) {
  const r = await page.evaluate((t) => window.jellyTest.rect(t), ref);
  if (r.error) throw new Error(r.error);
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
}
async function click(page, ref) {
  const c = await centre(page, ref);
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  await frames(page, 1);
  await page.mouse.up();
  await frames(page, 2);
}
async function drag(page, from, to) {
  const a = await centre(page, from), b = await centre(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await frames(page, 1);
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await frames(page, 1);
  await page.mouse.up();
  await frames(page, 2);
}
async function get(page, ref) {
  const r = await page.evaluate((t) => window.jellyTest.get(t), ref);
  if (r.error) throw new Error(r.error);
  return r.value;
}

async function screenshot(page, name) {
  fs.mkdirSync(shots, { recursive: true });
  const file = path.join(shots, name + ".png");
  await page.screenshot({ path: file });
  return file;
}

module.exports = { site, shots, serve, launch, openGame, frames, centre, click, drag, get, screenshot, findChromium };

// One server and one browser for a test file; `skip` says why there are none.
async function start(routes) {
  const env = { skip: null };
  if (!fs.existsSync(path.join(site, "index.html"))) {
    env.skip = `no web build in ${site} (scripts/test builds it)`;
    return env;
  }
  try {
    require.resolve("playwright-core");
  } catch (e) {
    env.skip = "playwright-core is not installed (npm install in web/tests)";
    return env;
  }
  if (!findChromium()) {
    env.skip = "no chromium on PATH (set JL_CHROMIUM)";
    return env;
  }
  const s = await serve(site, routes);
  env.server = s.server;
  env.base = s.url;
  env.browser = await launch();
  return env;
}

async function stop(env) {
  if (env.browser) await env.browser.close();
  if (env.server) env.server.close();
}

// The site's name of a file of the build (web/make-site names most by their hash).
function siteName(name, root = site) {
  const html = fs.readFileSync(path.join(root, "index.html"), "utf8");
  const m = /window\.JellyFiles = (\{.*?\});<\/script>/.exec(html);
  const files = m ? JSON.parse(m[1]) : {};
  return files[name] ? files[name][0] : name;
}

// Polls a reference until it reads `want` (deep equality), in real time.
async function until(page, ref, want, timeout = 15000) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    const r = await page.evaluate((t) => window.jellyTest.get(t), ref);
    last = r.error ? { error: r.error } : r.value;
    if (JSON.stringify(last) === JSON.stringify(want)) return last;
    if (Date.now() > end) throw new Error(`${ref}: wanted ${JSON.stringify(want)}, still ${JSON.stringify(last)}`);
    await page.waitForTimeout(50);
  }
}

// Runs the game until `seconds` more of game time have passed.
async function wait(page, seconds) {
  const t0 = await page.evaluate(() => window.jellyTest.state().time);
  await page.waitForFunction((t) => window.jellyTest.state().time >= t, t0 + seconds - 1e-6,
                             { timeout: Math.max(20000, seconds * 4000) });
}

// Holds the pointer on `from`, moves it onto `to`, keeps it there `seconds` of game time, lets go.
async function hold(page, from, to, seconds) {
  const a = await centre(page, from), b = await centre(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await frames(page, 1);
  await page.mouse.move(b.x, b.y, { steps: 6 });
  await frames(page, 1);
  await wait(page, seconds);
  await page.mouse.up();
  await frames(page, 2);
}

// Waits until the offline worker controls the page and has its version's cache.
async function offlineReady(page) {
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    return !!(navigator.serviceWorker.controller && reg && reg.active && reg.active.state === "activated");
  }, null, { timeout: 30000, polling: 100 });
  return page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith("jellylive-")));
}

// Asks the browser to look for a new worker now and waits for the outcome of its install:
// "installed" (it waits for the next start) or "redundant" (it failed and is dropped).
function checkForUpdate(page) {
  return page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    await reg.update();
    const w = reg.installing || reg.waiting;
    if (!w) return null;
    await new Promise((resolve) => {
      const settled = () => ["installed", "activated", "redundant"].includes(w.state);
      if (settled()) return resolve();
      w.addEventListener("statechange", () => settled() && resolve());
    });
    return w.state;
  });
}

Object.assign(module.exports, { start, stop, until, wait, hold, siteName, fixtures, offlineReady, checkForUpdate });
