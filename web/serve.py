#!/usr/bin/python3
"""Serves the built site (build/web/site) the way production hosting must serve it:

- a file named by its hash (jellylive.3f2a9c01bd.wasm) with "Cache-Control: public,
  max-age=31536000, immutable": a new build gives a changed file a new name, so a browser may
  keep it for a year; everything else (index.html, config.js, the manifest, sw.js) with
  "no-cache", revalidated at each start through Last-Modified / ETag (a 304 when unchanged);
- the brotli (.br) or gzip (.gz) twin that the build wrote beside a file, when the browser
  accepts that encoding, with its Content-Encoding and "Vary: Accept-Encoding";
- the types browsers insist on: application/wasm (or the wasm is not compiled as it streams),
  application/manifest+json, text/javascript, image/webp, audio/ogg, font/otf;
- the game's code and data (hashed .wasm, .js, .data) with "Use-As-Dictionary", so the browser
  keeps each as a dictionary for the next build's file of the same name (Compression Dictionary
  Transport); a request that offers one ("Available-Dictionary" and "dcz" in Accept-Encoding) gets
  the delta web/make-site wrote from it (NAME.<its SHA-256 in hex>.dcz) with "Content-Encoding: dcz",
  else the whole file as above. The pattern ends in "?": a request with a query ("?whole", the
  offline worker's fallback when a delta fails) offers no dictionary;
- nothing outside the site, no folder listings, GET and HEAD only.

Python's standard library only. Usage: web/serve.py [--port N] [--bind ADDR] SITE_DIR
(port 0: a free one; the first line printed is the address).
"""
import argparse, base64, binascii, email.utils, http.server, os, re, sys, urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
    ".data": "application/octet-stream", ".json": "application/json", ".webmanifest": "application/manifest+json",
    ".png": "image/png", ".webp": "image/webp", ".ogg": "audio/ogg", ".otf": "font/otf", ".svg": "image/svg+xml",
    ".css": "text/css; charset=utf-8", ".txt": "text/plain; charset=utf-8", ".po": "text/plain; charset=utf-8",
}
HASHED = re.compile(r"\.[0-9a-f]{10}\.[A-Za-z0-9]+$")
IMMUTABLE = "public, max-age=31536000, immutable"
DICTIONARY_TYPES = {".wasm", ".js", ".data"}
SF_BINARY = re.compile(r"^:([A-Za-z0-9+/]{43}=):$")  # a SHA-256 as a structured-field byte sequence
PLAIN_NAME = re.compile(r"^[A-Za-z0-9_./-]+$")


def dictionary_pattern(rel):
    """The Use-As-Dictionary match for a hashed file: the same name with any hash, no query."""
    if os.path.splitext(rel)[1] not in DICTIONARY_TYPES or not PLAIN_NAME.match(rel):
        return None
    pattern, n = HASHED.subn(lambda m: ".*." + m.group(0).rsplit(".", 1)[1], rel)
    return "/" + pattern + "?" if n == 1 else None


def offered_dictionary(header):
    """The hex SHA-256 of the dictionary an Available-Dictionary header offers, or None."""
    m = SF_BINARY.match((header or "").strip())
    if not m:
        return None
    try:
        return base64.b64decode(m.group(1), validate=True).hex()
    except (binascii.Error, ValueError):
        return None


def accepted(header):
    """The encodings an Accept-Encoding header allows (q=0 refuses one)."""
    out = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = 1.0
        m = re.search(r"q=([0-9.]+)", params)
        if m:
            try:
                q = float(m.group(1))
            except ValueError:
                q = 0
        if name and q > 0:
            out.add(name.strip().lower())
    return out


class Handler(http.server.BaseHTTPRequestHandler):

    def version_string(self):
        return "JellyLive"
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, fmt, *args):
        if not self.server.quiet:
            sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))
            sys.stderr.flush()

    def log_request(self, code="-", size="-"):
        pass  # logged once the body is sent, with what it weighed

    # One line a request: "GET /path STATUS BYTES ENCODING" (the tests and the bench count updates by it).
    def log_sent(self, code, size, encoding):
        self.log_message("%s %s %s %s %s", self.command, urllib.parse.urlsplit(self.path).path, code, size,
                         encoding or "identity")

    def do_GET(self):
        self.respond(body=True)

    def do_HEAD(self):
        self.respond(body=False)

    def fail(self, code):
        self.send_response(code)
        self.send_header("Content-Length", "0")
        self.end_headers()
        self.log_sent(code, 0, None)

    def resolve(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if "\0" in path:
            return None
        rel = os.path.normpath(path.lstrip("/"))
        if rel == ".":
            rel = "index.html"
        if rel.startswith("..") or os.path.isabs(rel):
            return None
        full = os.path.join(self.root, rel)
        if os.path.isdir(full):
            full = os.path.join(full, "index.html")
        return full if os.path.isfile(full) else None

    def respond(self, body):
        full = self.resolve()
        if full is None:
            return self.fail(404)
        ext = os.path.splitext(full)[1].lower()
        send, encoding = full, None
        ok = accepted(self.headers.get("Accept-Encoding"))
        rel = os.path.relpath(full, self.root).replace(os.sep, "/")
        pattern = dictionary_pattern(rel) if HASHED.search(full) else None
        offered = offered_dictionary(self.headers.get("Available-Dictionary")) if pattern and "dcz" in ok else None
        if offered and os.path.isfile("%s.%s.dcz" % (full, offered)):
            send, encoding = "%s.%s.dcz" % (full, offered), "dcz"
        for enc, twin in (("br", ".br"), ("gzip", ".gz")):
            if encoding is None and enc in ok and os.path.isfile(full + twin):
                send, encoding = full + twin, enc
                break
        st = os.stat(send)
        etag = '"%x-%x%s"' % (int(st.st_mtime_ns // 1000), st.st_size,
                               "-" + encoding + ("-" + offered[:16] if encoding == "dcz" else "") if encoding else "")
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)
        fresh = self.headers.get("If-None-Match") == etag
        if not fresh and "If-None-Match" not in self.headers and self.headers.get("If-Modified-Since"):
            try:
                since = email.utils.parsedate_to_datetime(self.headers["If-Modified-Since"]).timestamp()
                fresh = int(st.st_mtime) <= since
            except (TypeError, ValueError):
                fresh = False
        self.send_response(304 if fresh else 200)
        self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
        self.send_header("Cache-Control", IMMUTABLE if HASHED.search(full) else "no-cache")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        self.send_header("Vary", "Accept-Encoding, Available-Dictionary" if pattern else "Accept-Encoding")
        if pattern:
            self.send_header("Use-As-Dictionary", 'match="%s"' % pattern)
        self.send_header("X-Content-Type-Options", "nosniff")
        if encoding:
            self.send_header("Content-Encoding", encoding)
        if fresh:
            self.send_header("Content-Length", "0")
            self.end_headers()
            self.log_sent(304, 0, encoding)
            return
        self.send_header("Content-Length", str(st.st_size))
        self.end_headers()
        if body:
            with open(send, "rb") as f:
                while chunk := f.read(1 << 16):
                    self.wfile.write(chunk)
        self.log_sent(200, st.st_size if body else 0, encoding)


def main():
    ap = argparse.ArgumentParser(description="Serves the built Jelly Live site as production hosting must.")
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--bind", default="127.0.0.1")
    ap.add_argument("--quiet", action="store_true", help="no line per request")
    ap.add_argument("site")
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.site, "index.html")):
        sys.exit("serve.py: no index.html in %s (build the web version first)" % a.site)
    Handler.root = os.path.abspath(a.site)
    server = http.server.ThreadingHTTPServer((a.bind, a.port), Handler)
    server.daemon_threads = True
    server.quiet = a.quiet
    host, port = server.server_address[:2]
    print("http://%s:%d/" % ("localhost" if host in ("127.0.0.1", "::1") else host, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
