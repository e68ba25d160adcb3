// web/serve.py on a folder, for the tests and the bench that count what it sends: `log` collects its
// request lines ("GET /path STATUS BYTES ENCODING"), `settle()` waits until every request made
// before it is logged and gives the index of its own line, `bytes(from, to)` adds up the bodies sent.
"use strict";
const http = require("node:http");
const path = require("node:path");
const { spawn } = require("node:child_process");

const repo = path.resolve(__dirname, "../..");

async function projectServer(root) {
  const child = spawn("/usr/bin/python3", [path.join(repo, "web/serve.py"), "--port", "0", root], { stdio: ["ignore", "pipe", "pipe"] });
  const log = [];
  let partial = "";
  child.stderr.on("data", (d) => {
    const lines = (partial + d).split("\n");
    partial = lines.pop();
    for (const l of lines) {
      const m = /^\S+ (GET|HEAD) (\S+) (\d+) (\d+) (\S+)$/.exec(l);
      if (m) log.push({ method: m[1], path: m[2], status: Number(m[3]), bytes: Number(m[4]), encoding: m[5] });
    }
  });
  const url = await new Promise((resolve, reject) => {
    child.stdout.once("data", (d) => resolve(String(d).trim().replace("localhost", "127.0.0.1")));
    child.once("exit", (code) => reject(new Error("serve.py exited " + code)));
  });
  let marks = 0;
  const settle = async () => {
    const mark = `/mark-${++marks}`;
    await get(url + mark.slice(1));
    while (!log.some((l) => l.path === mark)) await new Promise((r) => setTimeout(r, 20));
    return log.findIndex((l) => l.path === mark);
  };
  const bytes = (from, to) => log.slice(from, to).filter((l) => l.status === 200).reduce((n, l) => n + l.bytes, 0);
  return { url, log, settle, bytes, close: () => child.kill() };
}

// A plain GET outside the browser: status, headers and the body as sent (not decoded).
function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on("error", reject);
  });
}

module.exports = { projectServer, get };
