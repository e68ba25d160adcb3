// The offline worker: after the first visit every file of the game comes from one cache, so the
// game starts and plays with the network off. A version is one cache holding every file of that
// build, each checked against the hash the build wrote here; a new version is fetched whole while
// the old one keeps serving, and the page takes it at its next start (never a mix of two builds).
// The build (web/make-site) replaces the two lines below.
const VERSION = "dev";
const FILES = [];

const PREFIX = "jellylive-";
const CACHE = PREFIX + VERSION;
const scope = new URL(self.registration.scope);

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

// A file named by its hash (web/make-site) never changes: the browser's cache may answer for it.
const HASHED = /[.][0-9a-f]{10}[.][A-Za-z0-9]+$/;

// The same file (same address, same SHA-256) in the cache of an older version, if any.
async function kept(f) {
  for (const name of await caches.keys()) {
    if (!name.startsWith(PREFIX) || name === CACHE) continue;
    const hit = await (await caches.open(name)).match(new URL(f.url, scope));
    if (hit && hit.headers.get("X-Jellylive-Sha256") === f.sha256) return hit;
  }
  return null;
}

// The bytes of a response, if they are the file this build names.
async function checked(f, resp) {
  const body = await resp.clone().arrayBuffer();
  if (hex(await crypto.subtle.digest("SHA-256", body)) !== f.sha256) throw new Error(f.url + ": not the file of version " + VERSION);
  return { resp, body };
}

async function download(f, url, init) {
  const resp = await fetch(url, init);
  if (!resp.ok) throw new Error(f.url + ": HTTP " + resp.status);
  return checked(f, resp);
}

// The browser may get a changed file of the game's code as a delta from the older build's copy it
// keeps as a dictionary (the server's "Use-As-Dictionary"; web/make-site writes the deltas). A
// delta that is broken, or builds anything but this file, is never kept: the whole file comes
// instead, by an address with a query, which no dictionary's pattern matches.
async function fetchChecked(f) {
  const url = new URL(f.url, scope);
  if (!HASHED.test(f.url)) return download(f, url, { cache: "no-cache", credentials: "same-origin" });
  try {
    return await download(f, url, { cache: "default", credentials: "same-origin" });
  } catch (e) {
    url.search = "whole";
    return download(f, url, { cache: "no-store", credentials: "same-origin" });
  }
}

// Every file, or nothing: one that is missing or not the file this build names fails the install,
// and the version in use stays. A file an older version holds already is copied, not fetched, so
// an update downloads only what changed.
async function fetchAll(cache) {
  await Promise.all(FILES.map(async (f) => {
    const old = await kept(f);
    const { resp, body } = old ? await checked(f, old) : await fetchChecked(f);
    const headers = new Headers(resp.headers);
    headers.delete("Content-Encoding");
    headers.delete("Content-Length");
    headers.set("X-Jellylive-Sha256", f.sha256);
    await cache.put(new URL(f.url, scope), new Response(body, { status: 200, headers }));
  }));
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    if (!FILES.length) return; // an unbuilt copy of this file: serve from the network
    const cache = await caches.open(CACHE);
    try {
      await fetchAll(cache);
    } catch (e) {
      await caches.delete(CACHE);
      throw e;
    }
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The page asks a waiting version to take over at its start, before it loads anything else.
self.addEventListener("message", (event) => {
  if (event.data === "jellylive:activate") self.skipWaiting();
});

self.addEventListener("fetch", (event) => {
  const req = event.request;
  const url = new URL(req.url);
  if (req.method !== "GET" || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page's address carries settings (?scene=…), the files are the same.
    let key = new URL(url.pathname, scope);
    if (req.mode === "navigate" && key.href === scope.href) key = new URL("index.html", scope);
    const hit = await cache.match(key);
    return hit || fetch(req);
  })());
});
