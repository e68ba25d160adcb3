// ?record: the page keeps what the player does as a driver script, from a fresh game; replayed
// headless (the debug build's jellylive, when it is built) it reaches the state the page ended in.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const h = require("./harness.js");

let env;
before(async () => { env = await h.start(); });
after(async () => { await h.stop(env); });

const root = path.resolve(__dirname, "../..");

test("a session recorded in the page replays headless to the same scene and stored values", async (t) => {
  if (env.skip) return t.skip(env.skip);
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await h.openGame(context, env.base, "?test&record&scene=Home");
  await h.until(page, "/AdMore/签到.active", true);
  await h.click(page, "/AdMore/签到/Close");
  await h.wait(page, 1);
  await h.click(page, "/Canvas/Hub/Start");
  await page.waitForFunction(() => window.jellyTest.state().scene === "1", null, { timeout: 20000 });
  await h.wait(page, 1);
  await page.keyboard.press("KeyZ");
  await h.frames(page, 3);
  const script = await page.evaluate(() => window.jellyRecording());
  await context.close();

  assert.match(script, /^# args: --scenes assets\/scenes --scene Home --seed \d+ --now \S+ --no-host-app\n/);
  for (const line of [/^touch /m, /^release$/m, /^key Z$/m, /^wait \d/m, /^expect-scene 1$/m, /^expect-prefs \d+$/m])
    assert.match(script, line);

  const bin = process.env.JL_REPLAY_BIN || path.join(root, "build/debug/jellylive");
  if (!fs.existsSync(bin)) return t.skip("no headless build to replay with (" + bin + ")");
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "jl-record-")), "session.jls");
  fs.writeFileSync(file, script);
  const args = script.split("\n")[0].replace(/^# args: /, "").split(" ");
  const r = spawnSync(bin, ["--headless", ...args, "--script", file], { cwd: root, encoding: "utf8" });
  assert.strictEqual(r.status, 0, "the replay did not reach the page's state:\n" + r.stdout + r.stderr + "\n" + script);
});
