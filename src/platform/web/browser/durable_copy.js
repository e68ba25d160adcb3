// The settings store's durable copy (durable_copy.cpp): localStorage reaches the disk some time
// after a write, so after every save the whole store also goes into one IndexedDB record, in a
// transaction with strict durability (complete only once it is on the disk). The record is read
// before the game starts, so the store can take it back when localStorage lost its last saves.
(function () {
  var dbName = "jellylive-store", storeName = "world", recordKey = "world";
  var db = null, kept = "N", inFlight = 0;
  Module.jlDurable = {
    read: function () { return kept; },
    write: function (text) {
      if (!db) return;
      var settled = false;
      var done = function (why) {
        if (settled) return;
        settled = true;
        inFlight--;
        if (why) console.warn("durable copy: the save did not reach the disk: " + why);
      };
      inFlight++;
      try {
        var tx = db.transaction(storeName, "readwrite", { durability: "strict" });
        tx.oncomplete = function () { done(null); };
        tx.onabort = tx.onerror = function () { done(tx.error ? tx.error.message : "aborted"); };
        tx.objectStore(storeName).put(text, recordKey);
      } catch (e) {
        done(e.message);
      }
    },
    busy: function () { return inFlight > 0; },
  };
  var pre = Module.preRun;
  Module.preRun = pre ? (typeof pre === "function" ? [pre] : pre) : [];
  Module.preRun.unshift(function () {
    if (typeof indexedDB === "undefined" || !indexedDB) return;
    addRunDependency("jl-durable");
    var finished = false;
    var finish = function () {
      if (finished) return;
      finished = true;
      removeRunDependency("jl-durable");
    };
    // A browser whose IndexedDB never answers still starts the game, on localStorage alone.
    var timer = setTimeout(function () {
      console.warn("durable copy: IndexedDB did not answer; saves are kept in localStorage only");
      finish();
    }, 3000);
    var fail = function (why) {
      kept = "E" + why;
      clearTimeout(timer);
      finish();
    };
    try {
      var req = indexedDB.open(dbName, 1);
      req.onupgradeneeded = function () { req.result.createObjectStore(storeName); };
      req.onerror = function () { fail(req.error ? req.error.message : "cannot be opened"); };
      req.onsuccess = function () {
        if (finished) return req.result.close();
        var opened = req.result;
        // Another version of the page asks to upgrade the database: this one lets go.
        opened.onversionchange = function () { opened.close(); db = null; };
        try {
          var get = opened.transaction(storeName, "readonly").objectStore(storeName).get(recordKey);
          get.onsuccess = function () {
            db = opened;
            kept = typeof get.result === "string" ? "R" + get.result : "N";
            clearTimeout(timer);
            finish();
          };
          get.onerror = function () { fail(get.error ? get.error.message : "cannot be read"); };
        } catch (e) {
          fail(e.message);
        }
      };
    } catch (e) {
      fail(e.message);
    }
  });
})();
