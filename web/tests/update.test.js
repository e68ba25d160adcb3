// An update after a change of the game's code: the browser keeps the old build's wasm as a
// dictionary (Compression Dictionary Transport), web/make-site writes a delta from it and
// web/serve.py sends that delta to a browser that offers the old file; the offline worker checks
// what the browser built against the new file's hash and fetches the whole file when a delta is
// broken, missing or made from a version the browser does not hold.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const h = require("./harness.js");
const { projectServer, get } = require("./project-server.js");

const repo = path.resolve(__dirname, "../..");
const out = path.join(path.dirname(h.site), "out");  // the build's output, before web/make-site
const query = "?test&offline&seed=1&scene=Home";

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

const sha256 = (file) => crypto.createHash("sha256").update(fs.readFileSync(file)).digest();

// A copy of the build's output and the site made from it, in a folder of its own; `rebuild(mark)`
// changes the game's code (a custom section carrying `mark`, so the module stays valid and the
// bytes differ) and makes the site again, keeping the older builds as web/make-site does.
function fixture() {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "jellylive-delta-"));
  const build = path.join(tmp, "out"), site = path.join(tmp, "site");
  const makeSite = () => execFileSync("/usr/bin/python3", [path.join(repo, "web/make-site"), build, site], { stdio: "ignore" });
  try {
    fs.cpSync(out, build, { recursive: true });
    makeSite();
  } catch (e) {
    fs.rmSync(tmp, { recursive: true, force: true });
    throw e;
  }
  const wasm = () => path.join(site, h.siteName("jellylive.wasm", site));
  return {
    tmp, build, site, wasm,
    rebuild(mark) {
      const name = Buffer.from("jellylive-build"), payload = Buffer.from(mark);
      const body = Buffer.concat([Buffer.from([name.length]), name, payload]);
      assert.ok(body.length < 128);
      fs.appendFileSync(path.join(build, "jellylive.wasm"), Buffer.concat([Buffer.from([0, body.length]), body]));
      const digest = sha256(wasm()).toString("hex");
      makeSite();
      // The older build's copy, as make-site keeps it.
      return { old: path.join(site + ".history", "jellylive.wasm", digest), delta: `${wasm()}.${digest}.dcz` };
    },
    remove: () => fs.rmSync(tmp, { recursive: true, force: true }),
  };
}

test("the server sends the delta only for a dictionary it has one from, and the delta builds the new file", async (t) => {
  if (!fs.existsSync(path.join(out, "jellylive.wasm"))) return t.skip("no build output in " + out);
  const f = fixture();
  let server;
  try {
    const { old, delta } = f.rebuild("second");
    server = await projectServer(f.site);
    assert.ok(fs.existsSync(delta), "make-site wrote no delta from the older build");
    const rel = path.relative(f.site, f.wasm());
    const newBytes = fs.readFileSync(f.wasm());
    const offer = (digest) => `:${digest.toString("base64")}:`;
    const cases = [
      { what: "the old file offered", ae: "gzip, br, dcb, dcz", ad: offer(sha256(old)), want: "dcz" },
      { what: "dcz not accepted", ae: "gzip, br", ad: offer(sha256(old)), want: "br" },
      { what: "a file it has no delta from", ae: "br, dcz", ad: offer(crypto.randomBytes(32)), want: "br" },
      { what: "a path for a hash", ae: "br, dcz", ad: ":../../../../etc/passwd:", want: "br" },
      { what: "a hash too short", ae: "br, dcz", ad: offer(sha256(old).subarray(1)), want: "br" },
      { what: "not a byte sequence", ae: "br, dcz", ad: sha256(old).toString("hex"), want: "br" },
      { what: "no dictionary", ae: "br, dcz", ad: null, want: "br" },
    ];
    for (const c of cases) {
      const r = await get(server.url + rel, { "Accept-Encoding": c.ae, ...(c.ad ? { "Available-Dictionary": c.ad } : {}) });
      assert.strictEqual(r.status, 200, c.what);
      assert.strictEqual(r.headers["content-encoding"], c.want, c.what);
      assert.match(r.headers.vary, /Available-Dictionary/, c.what);
      assert.strictEqual(r.headers["use-as-dictionary"], 'match="/jellylive.*.wasm?"', c.what);
      if (c.want === "dcz") {
        // Its header names the dictionary; zstd, given the old file, gets the new one back.
        assert.ok(r.body.subarray(8, 40).equals(sha256(old)), c.what);
        const back = execFileSync("zstd", ["-q", "-d", "-c", "--patch-from=" + old], { input: r.body.subarray(40), maxBuffer: 1 << 26 });
        assert.ok(back.equals(newBytes), c.what + ": the delta does not build the new file");
        assert.ok(r.body.length < newBytes.length / 100, `${c.what}: ${r.body.length} bytes`);
      }
    }
    // Files that are not the game's code or data are nobody's dictionary; the delta is not a file of the site.
    const page = await get(server.url + "index.html", { "Accept-Encoding": "br, dcz", "Available-Dictionary": offer(sha256(old)) });
    assert.strictEqual(page.headers["use-as-dictionary"], undefined);
    assert.ok(!fs.readFileSync(path.join(f.site, "sw.js"), "utf8").includes(".dcz"), "the offline worker lists a delta");
  } finally {
    if (server) server.close();
    f.remove();
  }
});

test("make-site keeps deltas from the last builds only", (t) => {
  if (!fs.existsSync(path.join(out, "jellylive.wasm"))) return t.skip("no build output in " + out);
  const f = fixture();
  try {
    const olds = [];
    for (const mark of ["b", "c", "d", "e", "f"]) olds.push(f.rebuild(mark).old);
    const deltas = fs.readdirSync(f.site).filter((n) => n.endsWith(".dcz") && n.startsWith(path.basename(f.wasm())));
    const from = new Set(deltas.map((n) => n.split(".").slice(-2)[0]));
    // The four builds before this one, newest first: not the first of all.
    assert.deepStrictEqual(from, new Set(olds.slice(-4).map((o) => sha256(o).toString("hex"))));
    assert.ok(fs.readdirSync(path.join(f.site + ".history", "jellylive.wasm")).length <= 5);
  } finally {
    f.remove();
  }
});

test("an update of the game's code downloads a delta, and a broken or unusable one the whole file; each next start runs the new build", async (t) => {
  if (env.skip) return t.skip(env.skip);
  if (!fs.existsSync(path.join(out, "jellylive.wasm"))) return t.skip("no build output in " + out);
  const f = fixture();
  let server, context;
  try {
    server = await projectServer(f.site);
    context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
    let page = await h.openGame(context, server.url, query);
    await h.offlineReady(page);
    const firstVisit = server.bytes(0, await server.settle());
    // One update after another, each from the build the browser took last.
    const steps = [
      { what: "the delta from the version held", spoil: () => {}, sent: ["dcz"] },
      { what: "a corrupt delta", spoil: (d) => { const b = fs.readFileSync(d); b[b.length >> 1] ^= 0x5a; fs.writeFileSync(d, b); }, sent: ["dcz", "br"] },
      { what: "a truncated delta", spoil: (d) => fs.truncateSync(d, fs.statSync(d).size >> 1), sent: ["dcz", "br"] },
      { what: "a delta from a version the browser does not hold", spoil: (d) => fs.renameSync(d, d.replace(/[0-9a-f]{64}/, "0".repeat(64))), sent: ["br"] },
      { what: "no delta", spoil: (d) => fs.rmSync(d), sent: ["br"] },
    ];
    for (const [i, s] of steps.entries()) {
      const { delta } = f.rebuild("build " + i);
      assert.ok(fs.existsSync(delta), `${s.what}: make-site wrote no delta`);
      s.spoil(delta);
      const wasm = "/" + path.relative(f.site, f.wasm());
      const from = await server.settle();
      assert.strictEqual(await h.checkForUpdate(page), "installed", s.what);
      const to = await server.settle();
      const sent = server.log.slice(from + 1, to).filter((l) => l.path === wasm);
      assert.deepStrictEqual(sent.map((l) => `${l.status} ${l.encoding}`), s.sent.map((e) => "200 " + e), s.what);
      if (s.sent.length === 1 && s.sent[0] === "dcz") {
        const bytes = server.bytes(from + 1, to);
        t.diagnostic(`update by a delta: ${bytes} bytes of a first visit's ${firstVisit} (${(100 * bytes / firstVisit).toFixed(1)} %)`);
        assert.ok(bytes < firstVisit * 0.1, `${s.what}: ${bytes} of ${firstVisit} bytes`);
      }
      // The next start takes the new build and runs its code, from the worker's cache.
      await page.close();
      const at = server.log.length;
      page = await h.openGame(context, server.url, query);
      const loaded = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname));
      assert.ok(loaded.includes(wasm), `${s.what}: the next start did not load ${wasm}`);
      assert.ok(!server.log.slice(at).some((l) => l.path === wasm), `${s.what}: the next start downloaded the code again`);
      assert.ok(await page.evaluate(() => window.jellyFirstFrameMs !== undefined), `${s.what}: the game did not start`);
      assert.deepStrictEqual(page.problems, [], s.what);
      await h.offlineReady(page);
    }
    // A first visit to a site that has deltas: the whole files, nothing else.
    const fresh = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
    try {
      const from = await server.settle();
      const first = await h.openGame(fresh, server.url, query);
      assert.ok(await first.evaluate(() => window.jellyFirstFrameMs !== undefined), "a first visit did not start");
      assert.deepStrictEqual(first.problems, []);
      await h.offlineReady(first);
      const sent = server.log.slice(from + 1, await server.settle());
      assert.deepStrictEqual(sent.filter((l) => l.encoding === "dcz"), []);
      assert.deepStrictEqual(sent.filter((l) => /[.]wasm$/.test(l.path)).map((l) => l.encoding), ["br"]);
    } finally {
      await fresh.close();
    }
  } finally {
    if (context) await context.close();
    if (server) server.close();
    f.remove();
  }
});
