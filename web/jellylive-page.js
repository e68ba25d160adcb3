// The page around the game: it downloads the game with a loading bar, sizes the canvas, turns
// pointer and key events into the game's input, and is the game's outside world (the JellyPage
// object that the game's code calls): Web Audio, the host app's stand-in, fetch and the storage
// events of other tabs. Settings: config.js, overridden by the page's address.
(function () {
  "use strict";

  var config = Object.assign({}, window.JellyConfig || {});
  config.host = Object.assign({ answers: {}, adverts: false, advertSeconds: 3, rewarded: { callsBack: true, afterSeconds: 3 } }, config.host || {});
  var params = new URLSearchParams(location.search);
  ["ipEndpoint", "ipConnectMs", "ipTotalMs"].forEach(function (k) {
    if (params.has(k)) config[k] = params.get(k);
  });
  if (params.has("advertSeconds")) {
    config.host.advertSeconds = Number(params.get("advertSeconds"));
    config.host.rewarded = Object.assign({}, config.host.rewarded, { afterSeconds: config.host.advertSeconds });
  }
  if (params.has("adverts")) config.host.adverts = params.get("adverts") !== "0";
  var testMode = params.has("test");
  if (params.has("hostAnswers")) {
    try {
      config.host.answers = JSON.parse(params.get("hostAnswers"));
    } catch (e) {
      console.warn("hostAnswers is not JSON: " + e.message);
    }
  }

  // The build names most files by their hash (web/make-site): the page asks for them by the build's
  // name, and knows each one's size before its bytes come (a compressed answer's Content-Length is
  // not the size of what it unpacks to).
  var files = window.JellyFiles || {};
  function fileUrl(name) { return files[name] ? files[name][0] : name; }
  function fileSize(name) { return files[name] ? files[name][1] : 0; }

  var canvas = document.getElementById("canvas");
  var game = null; // the game's module, once it runs
  var running = false;
  var $ = function (id) { return document.getElementById(id); };

  // ---------------------------------------------------------------- the page's language
  // As the game chooses: ?lang=, else the one kept in the game's store, else the browser's
  // languages (zh for Chinese; another with a table in i18n/; English otherwise). The page's texts
  // are written in Chinese; the others come from the game's own tables (i18n/<language>.po).
  var pageLanguage = (function () {
    if (/^[a-z]{2,3}$/.test(params.get("lang") || "")) return params.get("lang");
    try {
      var kept = /:s:([a-z]{2,3})$/.exec(localStorage.getItem("jellylive:Language") || "");
      if (kept) return kept[1];
    } catch (e) {
      // no storage: the browser's languages
    }
    var list = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || "en"];
    return String(list[0] || "en").toLowerCase().split(/[-_]/)[0];
  })();
  var table = {};
  function parsePo(text) {
    var out = {}, id = null, str = null, field = null, fuzzy = false;
    var unquote = function (l) {
      return l.slice(l.indexOf('"') + 1, l.lastIndexOf('"')).replace(/\\(.)/g, function (m, c) {
        return c === "n" ? "\n" : c === "t" ? "\t" : c;
      });
    };
    var flush = function () {
      if (id && str && !fuzzy) out[id] = str;
      id = str = field = null;
      fuzzy = false;
    };
    text.split("\n").forEach(function (raw) {
      var l = raw.trim();
      if (l.startsWith("#,") && l.indexOf("fuzzy") >= 0) { flush(); fuzzy = true; }
      else if (l.startsWith("msgid ")) { if (field === "str") { var f = fuzzy; flush(); fuzzy = f; } id = unquote(l); field = "id"; }
      else if (l.startsWith("msgstr ")) { str = unquote(l); field = "str"; }
      else if (l.startsWith('"') && field === "id") id += unquote(l);
      else if (l.startsWith('"') && field === "str") str += unquote(l);
      else if (l.startsWith("msg")) field = null;
    });
    flush();
    return out;
  }
  function tr(text) {
    if (table[text]) return table[text];
    var m = /^(.*：)(.*)$/.exec(text);  // "游戏没能启动：%s"
    if (m && table[m[1] + "%s"]) return table[m[1] + "%s"].replace("%s", m[2]);
    return text;
  }
  function showTexts() {
    document.querySelectorAll("[data-zh]").forEach(function (el) { el.textContent = tr(el.getAttribute("data-zh")); });
    document.querySelectorAll("[data-zh-label]").forEach(function (el) { el.setAttribute("aria-label", tr(el.getAttribute("data-zh-label"))); });
    document.querySelectorAll("[data-zh-title]").forEach(function (el) { el.setAttribute("title", tr(el.getAttribute("data-zh-title"))); });
    document.title = tr("果冻直播");
    document.documentElement.lang = pageLanguage === "zh" ? "zh-CN" : pageLanguage;
  }
  function fetchTable(language) {
    return fetch(fileUrl("i18n/" + language + ".po")).then(function (r) {
      if (!r.ok) throw new Error(r.status);
      return r.text();
    });
  }
  var texts = pageLanguage === "zh" ? Promise.resolve() :
    fetchTable(pageLanguage).catch(function () { return pageLanguage === "en" ? "" : fetchTable("en"); })
      .then(function (po) { table = parsePo(po || ""); }).catch(function () { table = {}; });
  texts.then(showTexts);

  function showProblem(text) {
    texts.then(function () {
      $("loading").style.display = "none";
      var p = $("problem");
      p.textContent = tr(text);
      p.style.display = "flex";
    });
  }

  function hasWebGL() {
    try {
      var c = document.createElement("canvas");
      return !!(window.WebGLRenderingContext && (c.getContext("webgl") || c.getContext("experimental-webgl")));
    } catch (e) {
      return false;
    }
  }

  var noWebGL = "这个浏览器不能显示游戏：它不支持 WebGL。请打开硬件加速，或换一个浏览器。";
  var noWasm = "这个浏览器不能运行游戏：它不支持 WebAssembly。请换一个新一些的浏览器。";

  // ---------------------------------------------------------------- canvas size

  // The canvas covers the stage only (the bars beside it are the page's), the largest 16:9 box
  // that fits, turned upright on a tall screen, where the game draws the stage a quarter turn. Its
  // backing store has at most one pixel per stage unit (1920 x 1080): the art is drawn at that
  // density (the backdrops are 1920 x 1080 texels), so a finer store only magnifies the same
  // texels, at the cost of fill rate that a phone's GPU, or software WebGL, does not have
  // (a 390-pixel-tall phone at ratio 3 is capped at 2.77).
  var stage = { width: 1920, height: 1080 };
  function resize() {
    var vw = document.documentElement.clientWidth || window.innerWidth;
    var vh = document.documentElement.clientHeight || window.innerHeight;
    var tall = vh > vw;
    var sw = tall ? stage.height : stage.width, sh = tall ? stage.width : stage.height;
    var scale = Math.min(vw / sw, vh / sh);
    var cw = Math.max(1, Math.round(sw * scale)), ch = Math.max(1, Math.round(sh * scale));
    var st = canvas.style;
    st.width = cw + "px";
    st.height = ch + "px";
    st.left = Math.floor((vw - cw) / 2) + "px";
    st.top = Math.floor((vh - ch) / 2) + "px";
    var ratio = Math.max(1, Math.min(window.devicePixelRatio || 1, sw / cw, sh / ch));
    var w = Math.max(1, Math.round(cw * ratio)), h = Math.max(1, Math.round(ch * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
  }
  window.addEventListener("resize", resize);
  window.addEventListener("orientationchange", resize);

  var fs = $("fullscreen");
  if (document.fullscreenEnabled) fs.classList.add("can");
  fs.addEventListener("click", function () {
    var done = function () {
      if (screen.orientation && screen.orientation.lock) screen.orientation.lock("landscape").catch(function () {});
    };
    if (!document.fullscreenElement) document.documentElement.requestFullscreen().then(done).catch(function () {});
    else document.exitFullscreen().catch(function () {});
  });
  document.addEventListener("fullscreenchange", resize);

  // ---------------------------------------------------------------- audio

  // Silent until the first gesture that the browser counts as one (a tap's end, a click, a key, the
  // end of a drag); the context is made only then, so nothing complains before.
  var audio = {
    ctx: null,
    out: null,
    muted: false,
    clips: {},   // name -> Promise of AudioBuffer
    files: {},   // name -> Promise of the file's bytes
    playing: {}, // source id -> {node, gain}
    waiting: {}, // source id -> looping clip asked for before the unlock
    unlock: function () {
      if (this.ctx) {
        if (this.ctx.state === "suspended" && !document.hidden) this.ctx.resume().catch(function () {});
        return;
      }
      var Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      try {
        this.ctx = new Ctx();
      } catch (e) {
        return;
      }
      this.out = this.ctx.createGain();
      this.out.gain.value = this.muted ? 0 : 1;
      this.out.connect(this.ctx.destination);
      if (this.ctx.state === "suspended") this.ctx.resume().catch(function () {});
      var waiting = this.waiting;
      this.waiting = {};
      for (var id in waiting) this.play(waiting[id].clip, true, waiting[id].volume, Number(id));
    },
    // A clip's file, fetched once (music asked for before the first gesture is fetched at once).
    bytes: function (name) {
      if (!this.files[name]) {
        this.files[name] = fetch(fileUrl("sounds/" + name + ".ogg")).then(function (r) {
          if (!r.ok) throw new Error("HTTP " + r.status);
          return r.arrayBuffer();
        });
      }
      return this.files[name];
    },
    // Decoded by the game's own decoder (the window's), into a Web Audio buffer.
    decode: function (bytes) {
      if (!game || !game._jl_decode_sound) throw new Error("the game is not running");
      var n = bytes.byteLength, p = game._malloc(n);
      game.HEAPU8.set(new Uint8Array(bytes), p);
      var out = game._jl_decode_sound(p, n);
      game._free(p);
      if (!out) throw new Error("not an Ogg Vorbis file");
      var i = out >> 2, rate = game.HEAPF32[i], frames = game.HEAPF32[i + 1];
      var buffer = this.ctx.createBuffer(1, Math.max(1, frames), rate);
      buffer.copyToChannel(game.HEAPF32.subarray(i + 2, i + 2 + frames), 0);
      game._free(out);
      return buffer;
    },
    clip: function (name) {
      var self = this;
      if (!this.clips[name]) {
        this.clips[name] = this.bytes(name)
          .then(function (bytes) { return self.decode(bytes); })
          .catch(function (e) {
            console.warn("sound " + name + " cannot play: " + e.message);
            return null;
          });
      }
      return this.clips[name];
    },
    play: function (name, loop, volume, id) {
      if (id) this.stop(id);
      if (!this.ctx) {
        if (loop && id) {
          this.waiting[id] = { clip: name, volume: volume };
          this.bytes(name).catch(function () {});
        }
        return;
      }
      var self = this;
      var entry = { node: null, gain: null, volume: volume, stopped: false };
      if (id) this.playing[id] = entry;
      this.clip(name).then(function (buffer) {
        if (!buffer || entry.stopped) return;
        var node = self.ctx.createBufferSource();
        var gain = self.ctx.createGain();
        node.buffer = buffer;
        node.loop = loop;
        gain.gain.value = entry.volume;
        node.connect(gain);
        gain.connect(self.out);
        node.start();
        entry.node = node;
        entry.gain = gain;
        node.onended = function () {
          if (id && self.playing[id] === entry) delete self.playing[id];
        };
      });
    },
    // A playing source's volume from now on (the play-time limit's goodbye fades the music).
    setVolume: function (id, volume) {
      if (this.waiting[id]) this.waiting[id].volume = volume;
      var entry = this.playing[id];
      if (!entry) return;
      entry.volume = volume;
      if (entry.gain) entry.gain.gain.value = volume;
    },
    stop: function (id) {
      delete this.waiting[id];
      var entry = this.playing[id];
      if (!entry) return;
      entry.stopped = true;
      if (entry.node) {
        try { entry.node.stop(); } catch (e) {}
      }
      delete this.playing[id];
    },
    setMuted: function (m) {
      this.muted = m;
      if (this.out) this.out.gain.value = m ? 0 : 1;
    },
  };
  ["pointerup", "click", "keydown", "touchend"].forEach(function (type) {
    window.addEventListener(type, function () { audio.unlock(); }, true);
  });
  document.addEventListener("visibilitychange", function () {
    if (!audio.ctx) return;
    if (document.hidden) audio.ctx.suspend().catch(function () {});
    else audio.ctx.resume().catch(function () {});
  });

  // ---------------------------------------------------------------- the host app's stand-in

  function callGame(object, method, arg) {
    if (game && running) game.ccall("jl_host_message", null, ["string", "string", "string"], [object, method, String(arg)]);
  }

  // The game's stand-in host (the window's) answers the calls and times the adverts; the page keeps
  // the record of calls and shows the advert panel the host opens.
  var host = {
    calls: [],
    overlay: null, // {method}
    call: function (method, args) { this.calls.push({ method: method, args: args }); },
    showOverlay: function (method, text) {
      this.overlay = method === null ? null : { method: method };
      $("advert-text").textContent = text;
      $("advert").style.display = method === null ? "none" : "flex";
    },
    // The player closed the panel: no reward.
    close: function () {
      if (this.overlay && game && running) game._jl_advert_close();
    },
  };
  $("advert").addEventListener("pointerdown", function (e) {
    e.preventDefault();
    host.close();
  });
  // The page's settings for the stand-in, as the window's --host-config file holds them.
  function hostSettings() {
    var answers = {};
    Object.keys(config.host.answers || {}).forEach(function (k) { answers[k] = String(config.host.answers[k]); });
    return JSON.stringify({ answers: answers, adverts: !!config.host.adverts, advertSeconds: Number(config.host.advertSeconds),
                            rewarded: config.host.rewarded || {} });
  }

  // ---------------------------------------------------------------- web requests

  function fetchText(id, url, connectMs, totalMs, maxBytes) {
    var controller = new AbortController();
    var reason = null;
    var stop = function (why) {
      reason = why;
      controller.abort();
    };
    var connectTimer = setTimeout(function () { stop("timed out after " + connectMs / 1000 + " s without an answer"); }, connectMs);
    var totalTimer = setTimeout(function () { stop("timed out after " + totalMs / 1000 + " s"); }, totalMs);
    var answer = function (ok, text) {
      clearTimeout(connectTimer);
      clearTimeout(totalTimer);
      if (game && running) game.ccall("jl_web_done", null, ["number", "number", "string"], [id, ok ? 1 : 0, text]);
    };
    fetch(url, { signal: controller.signal, cache: "no-store", credentials: "omit" })
      .then(function (resp) {
        clearTimeout(connectTimer);
        if (!resp.ok) throw new Error("HTTP " + resp.status);
        return readBody(resp, function (size) {
          if (size <= maxBytes) return;
          stop("the answer is longer than " + maxBytes + " bytes");
          throw new Error(reason);
        }).then(function (bytes) { return new TextDecoder().decode(bytes); });
      })
      .then(function (text) { answer(true, text); })
      .catch(function (e) { answer(false, reason || e.message || String(e)); });
  }

  // The whole body as bytes; onChunk(bytesSoFar) hears of each piece (and may throw to stop).
  function readBody(resp, onChunk) {
    if (!resp.body) return resp.arrayBuffer().then(function (b) { onChunk(b.byteLength); return new Uint8Array(b); });
    var reader = resp.body.getReader();
    var chunks = [];
    var size = 0;
    var pump = function () {
      return reader.read().then(function (r) {
        if (r.done) return concat(chunks, size);
        chunks.push(r.value);
        size += r.value.length;
        onChunk(size);
        return pump();
      });
    };
    return pump();
  }

  function concat(chunks, size) {
    var all = new Uint8Array(size);
    var at = 0;
    chunks.forEach(function (c) {
      all.set(c, at);
      at += c.length;
    });
    return all;
  }

  // ---------------------------------------------------------------- storage

  if (navigator.storage && navigator.storage.persist) {
    navigator.storage.persist().then(function (granted) {
      console.info(granted ? "storage: kept until the player clears it" : "storage: the browser may clear it when short of space");
    }).catch(function () {});
  }
  window.addEventListener("storage", function (e) {
    if (!game || !running || (e.storageArea && e.storageArea !== window.localStorage)) return;
    game.ccall("jl_store_changed", null, ["string", "string"], [e.key, e.newValue]);
  });

  // One tab plays: it holds a Web Lock while the game runs, and the game's store claims
  // localStorage for it (the only guard where Web Locks are missing). Another tab waits, shows the
  // game is open elsewhere and offers to take over; the tab that loses the lock stops saving at once.
  var lockName = "jellylive-store";
  var takeoverFlag = "jellylive:takeover";
  var one = {
    held: false,
    lost: false,
    queued: null, // AbortController of a request waiting in line
    granted: function (onHeld, steal) {
      var self = this;
      var opts = {};
      if (steal) opts.steal = true;
      else {
        this.queued = new AbortController();
        opts.signal = this.queued.signal;
      }
      navigator.locks.request(lockName, opts, function () {
        self.held = true;
        self.queued = null;
        onHeld();
        return new Promise(function () {}); // held for the page's life
      }).catch(function (e) {
        if (self.held) lostHere(); // taken over by another tab
      });
    },
  };
  function showElsewhere(on) {
    $("elsewhere").style.display = on ? "flex" : "none";
  }
  // This tab no longer plays: the game keeps nothing it does from here on.
  function lostHere() {
    if (one.lost) return;
    one.lost = true;
    one.held = false;
    if (game && running) game.ccall("jl_store_surrender", null, [], []);
    if (audio.ctx) audio.ctx.suspend().catch(function () {});
    showElsewhere(true);
  }
  // Calls begin() once this tab may play.
  function whenPlaying(begin) {
    if (!navigator.locks || !navigator.locks.request) return begin();
    var stealNow = false;
    try {
      stealNow = sessionStorage.getItem(takeoverFlag) === "1";
      sessionStorage.removeItem(takeoverFlag);
    } catch (e) {}
    var started = false;
    var go = function () {
      showElsewhere(false);
      if (!started) {
        started = true;
        begin();
      }
    };
    // A reload releases the old page's lock a moment later: wait before saying it is taken.
    var notice = stealNow ? null : setTimeout(function () { if (!one.held) showElsewhere(true); }, 1500);
    one.granted(function () {
      clearTimeout(notice);
      go();
    }, stealNow);
    $("takeover").addEventListener("click", function () {
      if (started && !one.held) {
        // The game here read what was saved before the other tab played: start afresh.
        try { sessionStorage.setItem(takeoverFlag, "1"); } catch (e) {}
        location.reload();
        return;
      }
      if (one.queued) one.queued.abort();
      one.queued = null;
      one.granted(go, true);
    });
  }

  // ---------------------------------------------------------------- input

  // The game's pointer filter (the window's) keeps one pointer at a time and tells a tap from a drag;
  // the page hands it every pointer event, and captures the pointer it takes.
  var kinds = { down: 0, move: 1, up: 2, cancel: 3, hidden: 4 };
  // A point on the page's canvas box in the canvas's own pixels.
  function canvasPixels(x, y) {
    var r = canvas.getBoundingClientRect();
    return [x * canvas.width / (r.width || 1), y * canvas.height / (r.height || 1)];
  }
  function local(e) {
    var r = canvas.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top];
  }
  // True when the game took the pointer (a down it did not ignore).
  function toGame(kind, e) {
    if (!game || !running) return false;
    var l = e ? local(e) : [0, 0], p = canvasPixels(l[0], l[1]);
    return game._jl_pointer(kinds[kind], e ? e.pointerId : -1, l[0], l[1], p[0], p[1]) === 1;
  }
  canvas.addEventListener("pointerdown", function (e) {
    if (e.pointerType === "mouse" && e.button !== 0) return;
    if (toGame("down", e)) {
      try { canvas.setPointerCapture(e.pointerId); } catch (err) {}
      canvas.focus({ preventScroll: true });
    }
    e.preventDefault();
  });
  canvas.addEventListener("pointermove", function (e) { toGame("move", e); });
  canvas.addEventListener("pointerup", function (e) { toGame("up", e); });
  canvas.addEventListener("pointercancel", function (e) { toGame("cancel", e); });
  // The game counts the wheel in notches: browsers give pixels (about 100 a notch), lines (3) or pages.
  canvas.addEventListener("wheel", function (e) {
    if (!game || !running) return;
    var unit = e.deltaMode === 1 ? 1 / 3 : e.deltaMode === 2 ? 3 : 1 / 100;
    var l = local(e), p = canvasPixels(l[0], l[1]);
    game._jl_wheel(p[0], p[1], e.deltaY * unit);
    e.preventDefault();
  }, { passive: false });
  document.addEventListener("visibilitychange", function () {
    if (document.hidden) toGame("hidden");
  });

  function key(e, down) {
    if (e.repeat || !game || !running) return;
    if (down && e.code === "KeyM") game._jl_set_muted(audio.muted ? 0 : 1);
    if (down && e.code === "Escape") host.close();
    game.ccall("jl_key", null, ["string", "number"], [e.code, down ? 1 : 0]);
  }
  window.addEventListener("keydown", function (e) { key(e, true); });
  window.addEventListener("keyup", function (e) { key(e, false); });

  // ---------------------------------------------------------------- loading

  // The bytes of a file of the build (by the build's name), with their progress.
  function download(name, onProgress) {
    return fetch(fileUrl(name)).then(function (resp) {
      if (!resp.ok) throw new Error(name + ": HTTP " + resp.status);
      var total = fileSize(name) || (resp.headers.get("Content-Encoding") ? 0 : Number(resp.headers.get("Content-Length")) || 0);
      onProgress(0, total);
      return readBody(resp, function (size) { onProgress(size, total); }).then(function (bytes) { return bytes.buffer; });
    });
  }

  // The game's code, compiled as it downloads (the browser compiles off the main thread while the
  // bytes come, and keeps the result for the next start); a copy of the stream counts them for the
  // bar. Where streaming is missing, or the server sends the wasm under another type, it is
  // compiled whole.
  function compileGame(onProgress) {
    var name = "jellylive.wasm", total = fileSize(name);
    var whole = function () {
      return download(name, onProgress).then(function (bytes) { return WebAssembly.compile(bytes); });
    };
    if (typeof WebAssembly.compileStreaming !== "function") return whole();
    return fetch(fileUrl(name)).then(function (resp) {
      if (!resp.ok) throw new Error(name + ": HTTP " + resp.status);
      if (!/^application\/wasm\b/.test(resp.headers.get("Content-Type") || "")) return whole();
      onProgress(0, total);
      if (resp.body) readBody(resp.clone(), function (size) { onProgress(size, total); }).catch(function () {});
      return WebAssembly.compileStreaming(resp);
    });
  }

  var atlasImages = {}, atlasWaiting = {};
  var firstFrameShown = false;
  // An atlas page into its texture (the game made it at the page's size, still empty). Before the
  // first frame the page goes up whole: that frame waits for it anyway. After it, a band of rows an
  // animation frame, so that no frame of the game waits for a whole page's copy. The game keeps
  // track of the texture it has bound: the binding is put back as it was.
  var bandRows = 64, uploads = Promise.resolve();
  function putTexture(gl, tex, source, y) {
    var was = gl.getParameter(gl.TEXTURE_BINDING_2D);
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    if (y < 0) gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
    else gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, y, gl.RGBA, gl.UNSIGNED_BYTE, source);
    gl.bindTexture(gl.TEXTURE_2D, was);
  }
  function nextFrame() { return new Promise(function (resolve) { requestAnimationFrame(function () { resolve(); }); }); }
  // Which pages are not yet in their textures, and which could not be fetched (the tests ask).
  var atlasState = { waiting: {}, failed: [] };
  function fillTexture(gl, tex, bitmap, image) {
    var filled = function () { delete atlasState.waiting[image]; };
    if (!firstFrameShown || bitmap.height <= bandRows) {
      putTexture(gl, tex, bitmap, -1);
      if (bitmap.close) bitmap.close();
      filled();
      return;
    }
    var band = function (y) {
      return function () {
        return nextFrame().then(function () {
          return createImageBitmap(bitmap, 0, y, bitmap.width, Math.min(bandRows, bitmap.height - y),
                                   { premultiplyAlpha: "none", colorSpaceConversion: "none" });
        }).then(function (rows) {
          if (!gl.isContextLost()) putTexture(gl, tex, rows, y);
          if (rows.close) rows.close();
        });
      };
    };
    for (var y = 0; y < bitmap.height; y += bandRows) uploads = uploads.then(band(y));
    uploads = uploads.catch(function (e) { console.warn("atlas page upload: " + e.message); })
      .then(function () {
        if (bitmap.close) bitmap.close();
        filled();
      });
  }
  var afterFirstFrame = [];
  function atlasImage(name, bitmap) {
    if (atlasWaiting[name]) {
      atlasWaiting[name](bitmap);
      delete atlasWaiting[name];
    } else {
      atlasImages[name] = bitmap;
    }
  }

  function loadScript(src) {
    return new Promise(function (resolve, reject) {
      var s = document.createElement("script");
      s.src = src;
      s.onload = resolve;
      s.onerror = function () { reject(new Error(src + " did not load")); };
      document.head.appendChild(s);
    });
  }

  // ?record: the game keeps what the player does as a driver script (a fresh game, its seed and
  // clock); the button at the top left ends the recording and saves it as a file.
  var recording = params.has("record");
  function recordingText() {
    return game && running ? game.ccall("jl_recording", "string", [], []) : "";
  }
  window.jellyRecording = recordingText;
  if (recording) {
    var save = document.createElement("button");
    save.textContent = "⏺ 保存录制 · Save recording";
    save.style.cssText = "position:fixed;left:12px;top:12px;min-height:48px;padding:6px 12px;border:0;" +
      "border-radius:8px;background:rgba(200,30,30,0.7);color:#fff;font-size:16px;z-index:10";
    save.onclick = function () {
      var text = recordingText();
      if (!text) return;
      var a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
      a.download = "jellylive-session.jls";
      a.click();
      save.disabled = true;
      save.textContent = "✓ 已保存 · Saved";
    };
    document.addEventListener("DOMContentLoaded", function () { document.body.appendChild(save); });
    if (document.body) document.body.appendChild(save);
  }

  // The system's wish for less motion, followed while the game runs.
  var reducedMotion = window.matchMedia ? window.matchMedia("(prefers-reduced-motion: reduce)") : null;
  if (reducedMotion && reducedMotion.addEventListener)
    reducedMotion.addEventListener("change", function () {
      if (game && game._jl_set_reduce_motion) game._jl_set_reduce_motion(reducedMotion.matches ? 1 : 0);
    });

  function gameArguments() {
    var args = ["--tab", Date.now().toString(36) + Math.random().toString(36).slice(2, 8)];
    if (params.get("scene")) args.push("--scene", params.get("scene"));
    if (params.get("scenes")) args.push("--scenes", params.get("scenes"));
    if (params.get("seed")) args.push("--seed", params.get("seed"));
    if (/^[a-z]{2,3}$/.test(params.get("lang") || "")) args.push("--lang", params.get("lang"));
    var languages = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ""];
    if (languages.join(",")) args.push("--locale", languages.join(","));
    if (config.ipEndpoint) args.push("--ip-endpoint", String(config.ipEndpoint));
    args.push("--ip-limits", Number(config.ipConnectMs || 10000) + "," + Number(config.ipTotalMs || 20000));
    if (config.host.adverts) args.push("--adverts");
    if (reducedMotion && reducedMotion.matches) args.push("--reduce-motion");
    args.push("--host-settings", hostSettings());
    if (recording) args.push("--record", "jellylive-session.jls");
    if (testMode) args.push("--test");
    if (testMode && params.get("timeScale")) args.push("--time-scale", params.get("timeScale"));
    return args;
  }

  var JellyPage = {
    audio: audio,
    host: host,
    atlasSizes: {}, // page image name -> [width, height]
    atlasFirst: {}, // page image name -> true when the first frame draws from it
    // Runs fill(bitmap) once the page image has arrived (at once when it has).
    whenAtlasImage: function (name, fill) {
      if (atlasImages[name]) {
        fill(atlasImages[name]);
        delete atlasImages[name];
      } else {
        atlasWaiting[name] = fill;
      }
    },
    fillTexture: fillTexture,
    fetchText: fetchText,
    // The host app's way back into the game: `method` on the active object named `object`, one text.
    callGame: callGame,
    firstFrame: function () {
      window.jellyFirstFrameMs = performance.now();
      firstFrameShown = true;
      $("loading").style.display = "none";
      document.body.classList.add("playing");
      // The offline worker copies the build once what the game fetches after its first frame has
      // come, from the browser's cache rather than beside it over the network.
      Promise.all(afterFirstFrame.splice(0).map(function (f) { return Promise.resolve(f()).catch(function () {}); }))
        .then(function () { offline.register(); });
    },
    // The store saw another tab take the game over.
    storeLost: function () { lostHere(); },
    failed: function (why) {
      showProblem(why === "WebGL" ? noWebGL : "游戏没能启动：" + why);
    },
  };
  window.JellyPage = JellyPage;

  function start() {
    if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") return showProblem(noWasm);
    if (!hasWebGL()) return showProblem(noWebGL);
    resize();
    var progress = {};
    var bar = $("bar").firstElementChild;
    var shownPct = 0;
    var show = function () {
      var done = 0, total = 0;
      for (var k in progress) {
        done += progress[k][0];
        total += Math.max(progress[k][0], progress[k][1]);
      }
      // A file whose size arrives late grows the total: the bar holds rather than goes back.
      var pct = Math.max(shownPct, total ? Math.floor((done / total) * 100) : 0);
      shownPct = pct;
      bar.style.width = pct + "%";
      $("loading").setAttribute("aria-valuenow", String(pct));
    };
    var track = function (k) {
      progress[k] = [0, 0];
      return function (got, total) {
        progress[k] = [got, total];
        show();
      };
    };
    // Started on another scene than the first (tests), the game waits for every page and the font.
    var elsewhere = params.get("scene") || params.get("scenes");
    // The atlas pages decode in the browser, straight into textures (never in the wasm heap). The
    // game waits for the pages its first scene draws (all of them when it starts elsewhere).
    var atlas = fetch(fileUrl("atlas/pages.json")).then(function (r) {
      if (!r.ok) throw new Error("atlas/pages.json: HTTP " + r.status);
      return r.json();
    }).then(function (list) {
      var wanted = [];
      list.pages.forEach(function (p) {
        JellyPage.atlasSizes[p.image] = [p.width, p.height];
        JellyPage.atlasFirst[p.image] = !!p.first;
        atlasState.waiting[p.image] = true;
        var first = p.first || elsewhere;
        var file = p.file || p.image;
        var type = /[.]webp$/.test(file) ? "image/webp" : "image/png";
        // The bar counts the pages the first frame waits for; the others go to the browser's
        // decoder as they come, never through the page's script.
        var bytes = first ? function () {
          return download("atlas/" + file, track(p.image)).then(function (b) { return new Blob([b], { type: type }); });
        } : function () {
          return fetch(fileUrl("atlas/" + file)).then(function (r) {
            if (!r.ok) throw new Error("atlas/" + file + ": HTTP " + r.status);
            return r.blob();
          });
        };
        var get = function () {
          return bytes().then(function (blob) {
            return createImageBitmap(blob, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
          }).then(function (bitmap) { atlasImage(p.image, bitmap); });
        };
        // The pages the first frame does not draw wait for it, so they take nothing from the
        // download of those it does.
        if (first) wanted.push(get());
        else afterFirstFrame.push(function () {
          return get().catch(function (e) {
            atlasState.failed.push(p.image);
            console.warn("atlas page " + p.image + ": " + e.message);
          });
        });
      });
      return Promise.all(wanted);
    });
    // The font: the splash draws no text, so it is fetched after the first frame and the game takes
    // it when it comes (before the start when the game opens on another scene). It goes in once the
    // runtime is up.
    var fontBytes, runtimeReady = false;
    var giveFont = function () {
      var n = fontBytes ? fontBytes.byteLength : 0, p = n ? game._malloc(n) : 0;
      if (n) game.HEAPU8.set(new Uint8Array(fontBytes), p);
      game._jl_font(p, n);
      if (p) game._free(p);
    };
    var fetchFont = function () {
      return download("fonts/game.otf", elsewhere ? track("font") : function () {})
        .catch(function (e) { console.warn("font: " + e.message); return null; })
        .then(function (bytes) {
          fontBytes = bytes;
          if (runtimeReady) giveFont();
        });
    };
    var font = elsewhere ? fetchFont() : null;
    if (!elsewhere) afterFirstFrame.push(fetchFont);
    var code = compileGame(track("wasm"));
    code.catch(function () {});  // reported where it is awaited
    Promise.all([download("jellylive.data", track("data")), loadScript(fileUrl("jellylive.js")), atlas, font, testFixtures()])
      .then(function (got) {
        var data = got[0], fixtures = got[4];
        game = {
          arguments: gameArguments(),
          canvas: canvas,
          instantiateWasm: function (imports, receive) {
            code.then(function (module) {
              return WebAssembly.instantiate(module, imports).then(function (instance) { receive(instance, module); });
            }).catch(function (e) { showProblem("游戏没能下载 · The game did not load: " + e.message); });
            return {};
          },
          getPreloadedPackage: function () { return data; },
          print: function (t) { console.log(t); },
          printErr: logLine,
          preRun: [function () {
            running = true;
            if (fixtures) putFixtures(fixtures);
          }],
          onRuntimeInitialized: function () {
            runtimeReady = true;
            if (fontBytes !== undefined) giveFont();
          },
        };
        return window.createJellyLive(game);
      })
      .catch(function (e) { showProblem("游戏没能下载：" + e.message); });
  }

  // The game's log lines ("[info] …", "[warning] …", "[error] …") at the console's own levels.
  function logLine(t) {
    var m = /^\[(info|warning|error)\] /.exec(t);
    if (!m) console.warn(t);
    else if (m[1] === "info") console.info(t);
    else if (m[1] === "warning") console.warn(t);
    else console.error(t);
  }

  // The renderer's fixture scenes, which only the browser tests play (?test&scenes=/fixtures/…): the
  // test server's fixtures.json, put into the game's files before it starts. They never ship.
  function testFixtures() {
    if (!testMode || !/^\/fixtures\//.test(params.get("scenes") || "")) return null;
    return fetch("fixtures.json").then(function (r) {
      if (!r.ok) throw new Error("fixtures.json: HTTP " + r.status);
      return r.json();
    });
  }
  function putFixtures(list) {
    var enc = new TextEncoder();
    Object.keys(list).forEach(function (path) {
      var cut = path.lastIndexOf("/");
      game.FS_createPath("/", path.slice(1, cut), true, true);
      game.FS_createDataFile(path.slice(0, cut), path.slice(cut + 1), enc.encode(list[path]), true, true, true);
    });
  }

  if (testMode) {
    var ask = function (what, ref) {
      if (!game || !running) return { error: "not running" };
      return JSON.parse(game.ccall("jl_test", "string", ["string", "string"], [what, ref || ""]));
    };
    // Rectangles come back in page (CSS) pixels, ready for the driver's mouse.
    window.jellyTest = {
      rect: function (ref) {
        var r = ask("rect", ref);
        if (r.error) return r;
        var box = canvas.getBoundingClientRect();
        var sx = box.width / canvas.width, sy = box.height / canvas.height;
        return { x: box.left + r.x * sx, y: box.top + r.y * sy, width: r.width * sx, height: r.height * sy, active: r.active };
      },
      get: function (ref) { return ask("get", ref); },
      pref: function (key) { return ask("pref", key).value; },
      setPref: function (key, value) { return ask("setpref", key + "=" + value).ok; },
      batch: function (values) {
        return ask("batch", Object.keys(values).map(function (k) { return k + "=" + values[k]; }).join(",")).ok;
      },
      dieAfter: function (writes) { return ask("die-after", String(writes)).ok; },
      clearStore: function () { return ask("clear").ok; },
      notice: function () { return ask("notice").value; },
      log: function () { return ask("log"); },
      state: function () { return ask("state"); },
      heapBytes: function () { return game && game.HEAP8 ? game.HEAP8.length : 0; },
      hostCalls: function () { return host.calls.slice(); },
      overlay: function () { return host.overlay ? host.overlay.method : null; },
      audioUnlocked: function () { return !!(audio.ctx && audio.ctx.state === "running"); },
      playsHere: function () { return one.held || !navigator.locks; },
      elsewhereShown: function () { return $("elsewhere").style.display === "flex"; },
      atlas: function () { return { waiting: Object.keys(atlasState.waiting).sort(), failed: atlasState.failed.slice() }; },
    };
  }

  // ---------------------------------------------------------------- offline

  // After the first frame the offline worker caches every file of this build (web/sw.js); from the
  // next start the game loads from that cache, network or not. An update found meanwhile waits
  // complete in its own cache, and is taken here, at a start, before anything else is loaded.
  var offline = {
    on: !!navigator.serviceWorker && location.protocol !== "file:" &&
        (testMode ? params.has("offline") : config.offline !== false),
    register: function () {
      // Offline there is no newer version to look for (and the look would only fail).
      if (!this.on || navigator.onLine === false) return;
      navigator.serviceWorker.register("sw.js").catch(function (e) { console.warn("offline worker: " + e.message); });
    },
    // Resolves true when the page is about to reload into a newer version.
    takeUpdate: function () {
      if (!this.on) return Promise.resolve(false);
      return navigator.serviceWorker.getRegistration().then(function (reg) {
        if (!reg || !reg.waiting || !reg.active) return false;
        return new Promise(function (resolve) {
          // A version that does not take over in time waits for another start; the game never
          // reloads under a player.
          var settled = false;
          var timer = setTimeout(function () { settled = true; resolve(false); }, 3000);
          navigator.serviceWorker.addEventListener("controllerchange", function () {
            if (settled) return;
            settled = true;
            clearTimeout(timer);
            location.reload();
            resolve(true);
          }, { once: true });
          reg.waiting.postMessage("jellylive:activate");
        });
      }).catch(function () { return false; });
    },
  };

  offline.takeUpdate().then(function (reloading) {
    if (!reloading) whenPlaying(start);
  });
})();
