#include "platform/sqlite/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>
#include <sstream>

#include "engine/log.h"

namespace jl {

// ---- SqliteStore ----

namespace {

// Marks our files apart from other SQLite databases ("JLST").
constexpr int kApplicationId = 0x4A4C5354;
// Written to user_version. openStore treats a store with any other number as Bad and open moves it
// aside, so raising this needs a path there that accepts the old number.
constexpr int kSchemaVersion = 1;
// These two numbers also stand as literals in the table's CHECK below and in stored rows, so they
// cannot change on their own.
constexpr int kKindInt = 0;
constexpr int kKindText = 1;

// The CHECK lets a row fill just one of ival and tval, so whoever writes a row must set the other
// to NULL. The sum column may be NULL, because rows from older stores have none until openStore
// stamps them.
const char* kCreateSql =
    "CREATE TABLE prefs("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind INTEGER NOT NULL,"
    " ival INTEGER,"
    " tval TEXT,"
    " sum INTEGER,"
    " CHECK((kind = 0 AND ival IS NOT NULL AND tval IS NULL) OR"
    "       (kind = 1 AND tval IS NOT NULL AND ival IS NULL))"
    ") WITHOUT ROWID";
// Keys the game deleted since the last-good copy was taken: their absence is not a loss.
const char* kCreateGoneSql = "CREATE TABLE IF NOT EXISTS gone(key TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID";

// Why a file could not be used: Bad files are moved aside, anything else (permissions, a lock
// held by another process, no memory) is an environment problem and the file is left alone.
enum class Outcome { Ok, Bad, NoAccess };

// The low byte of an SQLite code is the primary code and the higher bits give detail.
// SQLITE_IOERR_SHORT_READ is 522, and 522 & 0xff is 10, SQLITE_IOERR, so it lands in that case;
// there the full code tells a file cut short (Bad) from a failing disk (NoAccess). Unlisted codes
// count as NoAccess, so an unexpected error does not get a file moved aside.
Outcome classify(int rc) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
        case SQLITE_MISMATCH:
        case SQLITE_CONSTRAINT:
            return Outcome::Bad;
        case SQLITE_IOERR:
            return rc == SQLITE_IOERR_SHORT_READ ? Outcome::Bad : Outcome::NoAccess;
        default:
            return Outcome::NoAccess;
    }
}

// lstat looks at the name itself, so a symbolic link whose target is gone still counts as
// existing.
bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// A rename or a new file survives a power loss only once its folder is synced too. This is best
// effort: callers are not told of a failure. A bare file name has no parent path, so the current
// folder is synced.
void syncDir(const std::string& file) {
    std::filesystem::path dir = std::filesystem::path(file).parent_path();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// For a file that SQLite wrote and closed itself: fsync flushes the file's data whichever
// descriptor it is called on, so read-only is enough.
bool syncFile(const std::string& p) {
    int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Copies src over dst so that dst is either the old file or the whole copy, never half of it.
bool copyDurably(const std::string& src, const std::string& dst, std::string& why) {
    std::ifstream in(src, std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    // The temporary file sits in the same folder as dst because rename is atomic only within one
    // file system.
    std::string tmp = dst + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. A signal
    // before any byte was written (EINTR) is retried; any other stop leaves done short of the
    // size, which the check below turns into a failure.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // The data must be synced before the rename. Otherwise a power loss could leave the new name
    // on a file whose contents never reached the disk.
    bool ok = done == data.size() && ::fsync(fd) == 0;
    if (!ok) why = std::strerror(errno);
    ::close(fd);
    if (ok && ::rename(tmp.c_str(), dst.c_str()) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(tmp.c_str());
    syncDir(dst);
    return ok;
}

// Results are ignored, since usually only some of these files exist. A stale -wal or -journal must
// not stay behind, or SQLite could try to apply it to the next database made under this name.
void removeWithSidecars(const std::string& p) {
    for (const char* s : {"", "-wal", "-shm", "-journal"}) ::unlink((p + s).c_str());
}

// Sixteen characters and the terminator, well within buf. It has whole-second resolution, so
// moveAside has to deal with two equal stamps.
std::string utcStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// Renames the store and its sidecar files to "<path>.corrupt-<stamp>[-n]"; returns the new name,
// or "" (with why) when the file could not be moved.
std::string moveAside(const std::string& path, std::string& why) {
    // Two moves within one second get the plain name and then "-2", "-3" and so on. The -wal name
    // is checked as well, because an earlier move may have found sidecars but no main file.
    std::string base = path + ".corrupt-" + utcStamp();
    std::string aside = base;
    for (int n = 2; exists(aside) || exists(aside + "-wal"); ++n) aside = base + "-" + std::to_string(n);
    if (exists(path) && ::rename(path.c_str(), aside.c_str()) != 0) {
        why = std::strerror(errno);
        return "";
    }
    // The sidecars take the same new base name, so SQLite still finds them beside the moved
    // database and content that is only in the -wal can be recovered by hand.
    for (const char* s : {"-wal", "-shm", "-journal"}) {
        if (exists(path + s)) ::rename((path + s).c_str(), (aside + s).c_str());
    }
    syncDir(path);
    return aside;
}

// Owns one prepared statement. Copying is deleted because two owners would finalize it twice;
// finalizing a null statement does nothing, so an unprepared Stmt is fine.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { sqlite3_finalize(s); }
    int prepare(sqlite3* db, const char* sql) {
        sqlite3_finalize(s);
        s = nullptr;
        return sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    }
};

// Runs constant SQL (never data) and collects the first column of every row.
int query(sqlite3* db, const char* sql, std::vector<std::string>* rows = nullptr) {
    Stmt st;
    int rc = st.prepare(db, sql);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        // A NULL column comes back as an empty string, because sqlite3_column_text returns null
        // for it.
        if (rows) {
            auto* t = sqlite3_column_text(st.s, 0);
            rows->push_back(t ? reinterpret_cast<const char*>(t) : "");
        }
    }
    // A finished statement reports SQLITE_DONE; turning it into SQLITE_OK lets callers test one
    // value for success.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Reads the first column of the first row. No row at all becomes SQLITE_ERROR, which classify
// takes as NoAccess, and out is left as it was on failure.
int queryInt(sqlite3* db, const char* sql, long long& out) {
    Stmt st;
    int rc = st.prepare(db, sql);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(st.s);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    out = sqlite3_column_int64(st.s, 0);
    return SQLITE_OK;
}

// sqlite3_errmsg describes the latest call on the connection, so this must run before a rollback
// or any other statement. Without a connection only the general text for the code is available.
std::string errText(sqlite3* db, int rc) {
    return db ? format("{0} ({1})", sqlite3_errmsg(db), rc) : format("{0} ({1})", sqlite3_errstr(rc), rc);
}

}  // namespace

// One open connection with the statements that write uses. The statements are prepared only when
// openStore succeeds on a writable file; for a read-only store they stay null, and writable()
// keeps callers away from them.
struct detail::SqliteDb {
    sqlite3* db = nullptr;
    bool readOnly = false;
    Stmt upsert, erase, tomb, begin, commit, rollback;
    std::vector<std::string> failed;  // rows whose value could not be trusted, by key
    std::set<std::string> gone;       // tombstones read on open

    // Members are destroyed after this body has run, but sqlite3_close refuses to close while
    // statements are still alive. So they are finalized here by hand and set to null, which makes
    // the later ~Stmt calls harmless.
    ~SqliteDb() {
        for (Stmt* st : {&upsert, &erase, &tomb, &begin, &commit, &rollback}) {
            sqlite3_finalize(st->s);
            st->s = nullptr;
        }
        sqlite3_close(db);
    }

    // For statements that return no rows. The reset readies the statement for its next use and
    // does not lose the result, since the code was already taken from the step.
    bool run(Stmt& st) {
        int rc = sqlite3_step(st.s);
        sqlite3_reset(st.s);
        return rc == SQLITE_DONE;
    }
};

namespace {

// Opens `path`, checks it is one of our stores (or a new empty file, which it sets up) and loads
// its values. Read-only files load with db.readOnly set.
Outcome openStore(const std::string& path, detail::SqliteDb& d, PrefMap& values, std::string& why,
                  bool immutable = false) {
    int rc;
    if (immutable) {
        // Last resort for a file we may only read, in a folder where SQLite cannot make its -shm;
        // a -wal beside it is not read (a cleanly closed store has none).
        std::string uri = "file:";
        // In a URI, "?" starts the parameters, "#" the fragment and "%" an escape, so these are
        // written as hex. For "?" (0x3F) the high half is 3 and the low half 15, giving "%3F".
        // Other bytes pass unchanged.
        for (char c : path) {
            if (c == '%' || c == '?' || c == '#') uri += format("%{0}{1}", "0123456789ABCDEF"[(c >> 4) & 15], "0123456789ABCDEF"[c & 15]);
            else uri += c;
        }
        uri += "?immutable=1";
        rc = sqlite3_open_v2(uri.c_str(), &d.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    } else {
        rc = sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    // SQLite usually hands back a connection even when opening fails. It stays in d, whose
    // destructor closes it, and supplies the error text here.
    if (rc != SQLITE_OK) {
        why = errText(d.db, rc);
        return classify(rc);
    }
    // Without extended codes classify would see a plain SQLITE_IOERR and could not pick out a
    // short read.
    sqlite3_extended_result_codes(d.db, 1);
    // No busy wait: the lock file keeps every other writer out, so a busy database is an error.
    // Closing a file that turns out bad must not checkpoint into it or delete its -wal: both are
    // moved aside as they are. Turned back on below once the file checks out.
    sqlite3_db_config(d.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    auto fail = [&](int code) {
        why = errText(d.db, code);
        return classify(code);
    };

    // Opening reads little or nothing of the file, so this is where one that is not a database
    // shows itself. A sound database answers with the single row "ok"; otherwise the rows list
    // problems, and the first goes into the message.
    std::vector<std::string> check;
    if ((rc = query(d.db, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
    if (check.size() != 1 || check[0] != "ok") {
        why = "quick_check: " + (check.empty() ? std::string("no answer") : check[0]);
        return Outcome::Bad;
    }
    // A read-write open of a write-protected file can succeed as read-only, so the connection is
    // asked what it really got.
    d.readOnly = immutable || sqlite3_db_readonly(d.db, "main") == 1;

    long long appId = 0, version = 0, objects = 0;
    if ((rc = queryInt(d.db, "PRAGMA application_id", appId)) != SQLITE_OK) return fail(rc);
    if ((rc = queryInt(d.db, "PRAGMA user_version", version)) != SQLITE_OK) return fail(rc);
    if ((rc = queryInt(d.db, "SELECT count(*) FROM sqlite_schema", objects)) != SQLITE_OK) return fail(rc);
    // All three must be zero. A foreign database with both numbers at 0 but three tables has
    // objects = 3, so it is not fresh, fails the id test and is Bad instead of having our table
    // added to it.
    bool fresh = appId == 0 && version == 0 && objects == 0;
    if (!fresh && (appId != kApplicationId || version != kSchemaVersion)) {
        why = format("not a settings store (application_id {0}, version {1})", appId, version);
        return Outcome::Bad;
    }
    // This comes after the identity check because switching to WAL changes the file, and a foreign
    // one should be left as it was found. With synchronous=FULL each commit in WAL mode syncs the
    // log before it returns, which is what makes a write that reported success durable.
    if (!d.readOnly) {
        std::vector<std::string> mode;
        if ((rc = query(d.db, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
        if (mode.empty() || mode[0] != "wal")
            Log::warning(format("settings store {0}: WAL journal unavailable, using {1}", path, mode.empty() ? "?" : mode[0]));
        if ((rc = query(d.db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc);
    }
    if (fresh) {
        if (d.readOnly) {
            why = "a new store cannot be created in a read-only file";
            return Outcome::NoAccess;
        }
        // Tables, id and version go in as one transaction: after a crash the file is either still
        // fresh or fully set up, never a table without its id, which the next open would reject as
        // Bad.
        const std::string setup = std::string("BEGIN IMMEDIATE;") + kCreateSql + ";" + kCreateGoneSql +
                                  ";PRAGMA application_id=" +
                                  std::to_string(kApplicationId) + ";PRAGMA user_version=" +
                                  std::to_string(kSchemaVersion) + ";COMMIT;";
        rc = sqlite3_exec(d.db, setup.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            // The text is taken before the ROLLBACK overwrites it. The result is NoAccess whatever
            // the code, so a failed setup does not lead to moving the file aside.
            why = errText(d.db, rc);
            sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
            return Outcome::NoAccess;
        }
    }

    long long goneTable = 0;
    if ((rc = queryInt(d.db, "SELECT count(*) FROM sqlite_schema WHERE name = 'gone'", goneTable)) != SQLITE_OK) return fail(rc);
    Stmt all;
    // Preparing the query doubles as the test for the sum column: it fails when the column is
    // missing, and the shorter query is tried. If that fails too, the table is not ours.
    bool hasSum = all.prepare(d.db, "SELECT key, kind, ival, tval, sum FROM prefs") == SQLITE_OK;
    if (!hasSum && (rc = all.prepare(d.db, "SELECT key, kind, ival, tval FROM prefs")) != SQLITE_OK) {
        why = "wrong schema: " + errText(d.db, rc);
        return Outcome::Bad;
    }
    // Stamped: every row was written with its checksum, so a row without one is damage too.
    bool stamped = hasSum && goneTable == 1;
    values.clear();
    d.failed.clear();
    d.gone.clear();
    while ((rc = sqlite3_step(all.s)) == SQLITE_ROW) {
        // A TEXT column can still hold a blob, so the type is checked. One such key condemns the
        // whole file, unlike a bad value, because there is no usable name to repair it under.
        if (sqlite3_column_type(all.s, 0) != SQLITE_TEXT) {
            why = "a key that is not text";
            return Outcome::Bad;
        }
        // The length comes from SQLite and not from a terminator, so a key with a zero byte inside
        // is kept whole.
        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all.s, 0)), size_t(sqlite3_column_bytes(all.s, 0)));
        long long kind = sqlite3_column_int64(all.s, 1);
        std::optional<PrefValue> v;
        // The stored type is checked before reading because SQLite would otherwise convert
        // silently, turning text into a number. A stored 2147483648 is an integer but one above
        // INT32_MAX, so v stays empty and the row counts as failed.
        if (kind == kKindInt && sqlite3_column_type(all.s, 2) == SQLITE_INTEGER) {
            long long i = sqlite3_column_int64(all.s, 2);
            if (i >= INT32_MIN && i <= INT32_MAX) v = PrefValue{int(i)};
        } else if (kind == kKindText && sqlite3_column_type(all.s, 3) == SQLITE_TEXT) {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(all.s, 3));
            v = PrefValue{std::string(t, size_t(sqlite3_column_bytes(all.s, 3)))};
        }
        bool sumed = hasSum && sqlite3_column_type(all.s, 4) == SQLITE_INTEGER;
        // A row fails if its value is unusable, if its checksum does not match, or if it has none
        // in a stamped store. In an unstamped store a missing checksum is accepted. A failed row
        // does not fail the open; its key is kept for checkAgainstLastGood.
        if (!v || (sumed && sqlite3_column_int64(all.s, 4) != static_cast<long long>(prefChecksum(key, *v))) ||
            (!sumed && stamped)) {
            d.failed.push_back(key);
            continue;
        }
        values.set(key, *v);
    }
    // An error halfway leaves values partly filled, so callers must discard them unless the
    // outcome is Ok.
    if (rc != SQLITE_DONE) return fail(rc);
    if (goneTable == 1) {
        std::vector<std::string> g;
        if ((rc = query(d.db, "SELECT key FROM gone", &g)) != SQLITE_OK) return fail(rc);
        d.gone.insert(g.begin(), g.end());
    }

    if (d.readOnly) return Outcome::Ok;
    // The new column, the gone table and all the checksums commit together. If the first two were
    // committed alone, a crash would leave a store that looks stamped but has no sums, and the
    // next open would fail every row. Rows that failed above are not in values and get no sum
    // here.
    if (!stamped) {
        // A store from before checksums: it gains them now, each row as it was read.
        if ((rc = sqlite3_exec(d.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) != SQLITE_OK) return fail(rc);
        rc = hasSum ? SQLITE_OK : sqlite3_exec(d.db, "ALTER TABLE prefs ADD COLUMN sum INTEGER", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(d.db, kCreateGoneSql, nullptr, nullptr, nullptr);
        Stmt stamp;
        if (rc == SQLITE_OK) rc = stamp.prepare(d.db, "UPDATE prefs SET sum = ?2 WHERE key = ?1");
        // Once rc is an error the loop stops, and the COMMIT is skipped in favour of the shared
        // rollback below.
        for (auto& key : values.keys()) {
            if (rc != SQLITE_OK) break;
            sqlite3_bind_text(stamp.s, 1, key.data(), int(key.size()), SQLITE_STATIC);
            sqlite3_bind_int64(stamp.s, 2, prefChecksum(key, *values.get(key)));
            rc = sqlite3_step(stamp.s) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(d.db);
            sqlite3_reset(stamp.s);
        }
        if (rc == SQLITE_OK) rc = sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            why = errText(d.db, rc);
            sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
            return classify(rc) == Outcome::Bad ? Outcome::Bad : Outcome::NoAccess;
        }
    }
    if (d.readOnly) return Outcome::Ok;
    // On a conflict all four columns are replaced, so a key that changes from number to text also
    // loses its old ival and still meets the CHECK.
    const char* upsert =
        "INSERT INTO prefs(key, kind, ival, tval, sum) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, ival = excluded.ival, tval = excluded.tval, sum = excluded.sum";
    if ((rc = d.upsert.prepare(d.db, upsert)) != SQLITE_OK || (rc = d.erase.prepare(d.db, "DELETE FROM prefs WHERE key = ?1")) != SQLITE_OK ||
        (rc = d.tomb.prepare(d.db, "INSERT OR IGNORE INTO gone(key) VALUES(?1)")) != SQLITE_OK) {
        why = "wrong schema: " + errText(d.db, rc);
        return Outcome::Bad;
    }
    if ((rc = d.begin.prepare(d.db, "BEGIN IMMEDIATE")) != SQLITE_OK || (rc = d.commit.prepare(d.db, "COMMIT")) != SQLITE_OK ||
        (rc = d.rollback.prepare(d.db, "ROLLBACK")) != SQLITE_OK)
        return fail(rc);
    // Reached only by a writable store that passed every step; bad and read-only files have
    // returned above with the checkpoint on close still off.
    sqlite3_db_config(d.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return Outcome::Ok;
}

// The copy restored when the store itself is damaged: replaced only whole (written aside, synced,
// then renamed over the old copy), and only by a copy that reads back as exactly `values`, so a page
// of the store damaged on disk while the game runs never reaches the copy.
bool refreshLastGood(sqlite3* db, const std::string& path, const PrefMap& values) {
    std::string lastGood = SqliteStore::lastGoodPath(path);
    std::string tmp = lastGood + ".tmp";
    removeWithSidecars(tmp);
    Stmt st;
    // The copy is synced once, whole, below: VACUUM INTO would otherwise sync it as it writes it,
    // with the store's synchronous=FULL (the store itself is only read meanwhile).
    query(db, "PRAGMA synchronous=OFF");
    int rc = st.prepare(db, "VACUUM INTO ?1");
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(st.s, 1, tmp.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_step(st.s) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    std::string why = rc != SQLITE_OK ? errText(db, rc) : "";
    if (query(db, "PRAGMA synchronous=FULL") != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
        why = "the store's synchronous=FULL could not be set back";
    }
    if (rc == SQLITE_OK) {
        detail::SqliteDb copy;
        PrefMap read;
        if (openStore(tmp, copy, read, why, true) != Outcome::Ok) {
            rc = SQLITE_CORRUPT;
        } else if (!copy.failed.empty() || !(read == values)) {
            rc = SQLITE_CORRUPT;
            why = "the copy does not read back as the values the game holds";
        }
    }
    if (rc == SQLITE_OK && (!syncFile(tmp) || ::rename(tmp.c_str(), lastGood.c_str()) != 0)) {
        rc = SQLITE_IOERR;
        why = std::strerror(errno);
    }
    if (rc != SQLITE_OK) {
        Log::warning(format("settings store {0}: could not refresh the last-good copy {1}: {2}", path, lastGood, why));
        removeWithSidecars(tmp);
        return false;
    }
    // The folder is not synced: a crash before the rename reaches the disk leaves the previous
    // copy, whole, which the open takes as a copy one write behind.
    return true;
}

// The file a store path names: a symbolic link is followed (relative links from their folder),
// so that the lock, the copies and a restore all act on the file itself.
std::string resolveStorePath(const std::string& path) {
    std::filesystem::path p(path);
    std::error_code ec;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); ++hops) {
        std::filesystem::path target = std::filesystem::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    std::filesystem::path dir = std::filesystem::weakly_canonical(p.parent_path().empty() ? "." : p.parent_path(), ec);
    if (ec) return p.string();
    return (dir / p.filename()).string();
}

}  // namespace

SqliteStore::SqliteStore(std::string path) : path_(std::move(path)) {}
SqliteStore::~SqliteStore() {
    db_.reset();  // closed before the locks go, so the next writer finds the file at rest
    if (fileLockFd_ >= 0) ::close(fileLockFd_);
    if (lockFd_ >= 0) ::close(lockFd_);
}

// The second lock, on the database file itself: another name for the same file (a hard link, a
// symbolic link elsewhere) has another lock file but the same inode. Taken once no connection is
// open on the file, and let go only once none is: closing a descriptor of a file drops the
// process's POSIX locks on it, which are SQLite's.
bool SqliteStore::lockFile() {
    if (fileLockFd_ >= 0) ::close(fileLockFd_);
    fileLockFd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fileLockFd_ < 0) fileLockFd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fileLockFd_ < 0) return true;  // nothing to lock yet: SQLite reports why it cannot open it
    if (::flock(fileLockFd_, LOCK_EX | LOCK_NB) == 0) return true;
    int err = errno;
    ::close(fileLockFd_);
    fileLockFd_ = -1;
    return err != EWOULDBLOCK;
}

// False when the store is in use elsewhere, could not be opened, or was opened read-only.
bool SqliteStore::writable() const { return db_ && !db_->readOnly; }

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path) {
    std::unique_ptr<SqliteStore> store(new SqliteStore(path));
    const std::string file = store->file_ = resolveStorePath(path);
    auto refuse = [&](const std::string& held) {
        store->inUse_ = true;
        Log::error(format("settings store {0} is in use by another copy of the game (it holds {1}); "
                          "this one does not read or write it", path, held));
        return std::move(store);
    };
    // The lock comes first: recovery below renames and copies files that another writer would be using.
    // Without a lock file (a read-only folder) nobody can write here anyway.
    std::string lock = lockPath(file);
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return refuse(lock);
        fd = -1;
    }
    store->lockFd_ = fd;
    const bool existed = exists(file);
    if (!store->lockFile()) return refuse(file);
    struct stat st;
    if (store->fileLockFd_ >= 0 && ::fstat(store->fileLockFd_, &st) == 0 && st.st_nlink > 1)
        Log::warning(format("settings store {0} has {1} names (hard links): each name keeps its own -wal, so "
                            "open it by one name only", path, st.st_nlink));

    auto attempt = [&](bool immutable, std::string& why) {
        store->db_ = std::make_unique<detail::SqliteDb>();
        Outcome r = openStore(file, *store->db_, store->values_, why, immutable);
        if (r != Outcome::Ok) {
            store->db_.reset();
            store->values_.clear();
        }
        return r;
    };

    std::string why;
    Outcome r = attempt(false, why);
    if (r == Outcome::NoAccess && existed) {
        std::string why2;
        if (attempt(true, why2) == Outcome::Ok) {
            Log::error(format("settings store {0} cannot be opened for writing ({1}); its values are read-only "
                              "and changes will not be saved", path, why));
            return store;
        }
    }
    if (r == Outcome::Ok) {
        if (store->db_->readOnly) {
            Log::error(format("settings store {0} is read-only; changes will not be saved", path));
        } else {
            if (!existed) syncDir(file);  // the new file's name is durable too
            store->checkAgainstLastGood(existed, store->db_->failed);
        }
        return store;
    }
    if (r == Outcome::NoAccess) {
        Log::error(format("settings store {0} cannot be opened ({1}); changes will not be saved", path, why));
        return store;
    }

    std::string moveWhy;
    std::string aside = moveAside(file, moveWhy);
    if (aside.empty()) {
        Log::error(format("settings store {0} could not be read ({1}) and could not be moved aside ({2}); "
                          "changes will not be saved", path, why, moveWhy));
        store->damaged_ = true;
        return store;
    }
    Log::error(format("settings store {0} could not be read ({1}); moved it aside to {2}", path, why, aside));

    std::string lastGood = lastGoodPath(file);
    if (exists(lastGood)) {
        std::string copyWhy;
        if (!copyDurably(lastGood, file, copyWhy)) {
            Log::error(format("settings store {0}: could not restore the last-good copy {1}: {2}", path, lastGood, copyWhy));
        } else if (!store->lockFile()) {
            return refuse(file);
        } else if (attempt(false, copyWhy) == Outcome::Ok && store->db_->failed.empty()) {
            Log::error(format("settings store {0}: restored from the last-good copy {1}", path, lastGood));
            store->checkAgainstLastGood(false, store->db_->failed);
            return store;
        } else {
            if (store->db_) copyWhy = format("{0} of its values failed their checksum", store->db_->failed.size());
            store->db_.reset();
            store->values_.clear();
            Log::error(format("settings store {0}: the last-good copy {1} failed its check too ({2})", path, lastGood, copyWhy));
            removeWithSidecars(file);  // our copy of it; the last-good file itself is moved aside below
        }
        std::string badWhy;
        std::string badAside = moveAside(lastGood, badWhy);
        if (!badAside.empty()) Log::error(format("settings store {0}: moved the last-good copy aside to {1}", path, badAside));
    }
    store->damaged_ = true;
    if (!store->lockFile()) return refuse(file);
    if (attempt(false, why) != Outcome::Ok) {
        Log::error(format("settings store {0}: could not start a new store ({1}); changes will not be saved", path, why));
        return store;
    }
    Log::error(format("settings store {0}: nothing could be restored; starting with an empty store", path));
    return store;
}

// Repairs what the open found against the last-good copy, then decides whether the store is fit to
// become the new copy: never one with a failed value, never one that had lost values.
//
// A damaged store takes the whole copy back, never single values from it: the copy is refreshed
// after every write, so it is the same world as the store was (a balance together with what it
// bought), one write behind at most when the game was killed between the two. Mixing a value from
// the copy with the others of the store could pair an older balance with newer purchases.
void SqliteStore::checkAgainstLastGood(bool existed, const std::vector<std::string>& failed) {
    const std::string lastGood = lastGoodPath(file_);
    PrefMap good;
    bool haveGood = false;
    bool copyExists = exists(lastGood);
    if (copyExists) {
        detail::SqliteDb copy;
        std::string why;
        haveGood = openStore(lastGood, copy, good, why, true) == Outcome::Ok;
        if (haveGood && !copy.failed.empty()) {
            haveGood = false;
            why = format("{0} of its values failed their checksum", copy.failed.size());
        }
        if (!haveGood) {
            good.clear();
            Log::warning(format("settings store {0}: the last-good copy {1} cannot be read ({2})", path_, lastGood, why));
        }
    }
    const bool wasEmpty = values_.size() == 0;
    std::vector<std::string> lost;
    for (auto& key : good.keys()) {
        if (values_.has(key) || db_->gone.count(key)) continue;
        if (std::find(failed.begin(), failed.end(), key) == failed.end()) lost.push_back(key);
    }
    for (auto& key : failed) Log::error(format("settings store {0}: the value under \"{1}\" failed its checksum", path_, clipForLog(key)));
    if (!lost.empty()) {
        if (wasEmpty) {
            Log::error(format("settings store {0} {1} while its last-good copy {2} holds {3} values", path_,
                              existed ? "opened empty" : "was missing", lastGood, lost.size()));
        } else {
            std::string names;
            for (size_t i = 0; i < lost.size() && i < 5; ++i) names += (i ? ", \"" : "\"") + clipForLog(lost[i], 40) + "\"";
            if (lost.size() > 5) names += ", …";
            Log::error(format("settings store {0} lacks {1} values that its last-good copy {2} holds and the game did "
                              "not delete ({3})", path_, lost.size(), lastGood, names));
        }
    }
    if (failed.empty() && lost.empty()) {
        if (existed && !wasEmpty) write(Batch{}, true);  // catches up after a kill between a write and its copy
        return;
    }
    Batch fix;
    if (haveGood) {
        for (auto& key : values_.keys())
            if (!good.has(key)) fix.deleteKey(key);
        for (auto& key : failed)
            if (!good.has(key)) fix.deleteKey(key);
        for (auto& key : good.keys()) {
            auto v = *good.get(key);
            std::holds_alternative<int>(v) ? fix.setInt(key, std::get<int>(v)) : fix.setString(key, std::get<std::string>(v));
        }
        Log::error(format("settings store {0}: put back the whole last-good copy {1} ({2} values), so that every "
                          "balance stays with what it paid for", path_, lastGood, good.size()));
    } else {
        for (auto& key : failed) fix.deleteKey(key);
        damaged_ = true;
        Log::error(format("settings store {0}: {1} damaged and there is no good last-good copy to restore; the "
                          "damaged values read as their defaults",
                          path_, failed.size() == 1 ? std::string("a value is") : format("{0} values are", failed.size())));
        if (copyExists) {
            std::string why;
            std::string aside = moveAside(lastGood, why);
            if (!aside.empty()) Log::error(format("settings store {0}: moved the last-good copy aside to {1}", path_, aside));
        }
    }
    write(fix, true);
}

bool SqliteStore::write(const Batch& batch, bool refreshCopy) {
    if (batch.empty() && !refreshCopy) return true;
    if (!writable()) {
        Log::error(format("settings store {0}: could not save {1} (the store is {2})", path_, batch.describe(),
                          inUse_ ? "in use by another copy of the game" : "not writable"));
        return false;
    }
    detail::SqliteDb& d = *db_;
    // A delete writes its tombstone too, so it needs a transaction like a batch.
    bool several = batch.ops().size() > 1 || (!batch.empty() && batch.ops()[0].kind == Batch::Op::Delete);
    int rc = SQLITE_OK;
    auto failed = [&](int code) {
        Log::error(format("settings store {0}: could not save {1}: {2}", path_, batch.describe(), errText(d.db, code)));
        if (!sqlite3_get_autocommit(d.db)) d.run(d.rollback);
        return false;
    };
    if (several) {
        rc = sqlite3_step(d.begin.s);
        sqlite3_reset(d.begin.s);
        if (rc != SQLITE_DONE) return failed(rc);
    }
    for (auto& op : batch.ops()) {
        Stmt& st = op.kind == Batch::Op::Delete ? d.erase : d.upsert;
        sqlite3_bind_text(st.s, 1, op.key.data(), int(op.key.size()), SQLITE_STATIC);
        if (op.kind == Batch::Op::SetInt) {
            sqlite3_bind_int(st.s, 2, kKindInt);
            sqlite3_bind_int(st.s, 3, op.i);
            sqlite3_bind_null(st.s, 4);
            sqlite3_bind_int64(st.s, 5, prefChecksum(op.key, PrefValue{op.i}));
        } else if (op.kind == Batch::Op::SetString) {
            sqlite3_bind_int(st.s, 2, kKindText);
            sqlite3_bind_null(st.s, 3);
            sqlite3_bind_text(st.s, 4, op.s.data(), int(op.s.size()), SQLITE_STATIC);
            sqlite3_bind_int64(st.s, 5, prefChecksum(op.key, PrefValue{op.s}));
        }
        rc = sqlite3_step(st.s);
        sqlite3_reset(st.s);
        if (rc == SQLITE_DONE && op.kind == Batch::Op::Delete) {
            sqlite3_bind_text(d.tomb.s, 1, op.key.data(), int(op.key.size()), SQLITE_STATIC);
            rc = sqlite3_step(d.tomb.s);
            sqlite3_reset(d.tomb.s);
            if (rc == SQLITE_DONE) d.gone.insert(op.key);
        }
        if (rc != SQLITE_DONE) return failed(rc);
    }
    if (several) {
        rc = sqlite3_step(d.commit.s);
        sqlite3_reset(d.commit.s);
        if (rc != SQLITE_DONE) return failed(rc);
    }
    values_.apply(batch);
    // The write is durable already; a copy that cannot follow only leaves it one step behind.
    if (refreshLastGood(d.db, file_, values_) && !d.gone.empty() && query(d.db, "DELETE FROM gone") == SQLITE_OK)
        d.gone.clear();  // the copy now shows those deletions itself
    return true;
}

bool SqliteStore::setInt(const std::string& key, int value) {
    return write(Batch::one(Batch::Op::SetInt, key, value, {}));
}
bool SqliteStore::setString(const std::string& key, const std::string& value) {
    return write(Batch::one(Batch::Op::SetString, key, 0, value));
}
bool SqliteStore::deleteKey(const std::string& key) {
    return write(Batch::one(Batch::Op::Delete, key, 0, {}));
}
bool SqliteStore::commit(const Batch& batch) { return write(batch); }

bool SqliteStore::clear() {
    if (!writable()) {
        Log::error(format("settings store {0}: could not clear it (the store is {1})", path_,
                          inUse_ ? "in use by another copy of the game" : "not writable"));
        return false;
    }
    // The copies go first: a store found empty beside a copy with values would be restored from it.
    // Files moved aside after damage hold the same values, so they go too.
    const std::filesystem::path file(file_);
    const std::string name = file.filename().string();
    std::vector<std::string> copies{lastGoodPath(file_), lastGoodPath(file_) + ".tmp"};
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(file.parent_path().empty() ? "." : file.parent_path(), ec)) {
        std::string n = e.path().filename().string();
        if (n.rfind(name + ".corrupt-", 0) == 0 || n.rfind(name + ".lastgood.corrupt-", 0) == 0) copies.push_back(e.path().string());
    }
    for (auto& c : copies) {
        for (const char* side : {"", "-wal", "-shm", "-journal"}) {
            std::string f = c + side;
            if (::unlink(f.c_str()) != 0 && errno != ENOENT) {
                Log::error(format("settings store {0}: could not clear it: {1} cannot be removed: {2}", path_, f,
                                  std::strerror(errno)));
                return false;
            }
        }
    }
    syncDir(file_);
    // Deleted rows are overwritten in the file and the WAL is emptied, so no old value stays readable.
    int rc = sqlite3_exec(db_->db, "PRAGMA secure_delete=ON; BEGIN IMMEDIATE; DELETE FROM prefs; DELETE FROM gone; COMMIT;",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Log::error(format("settings store {0}: could not clear it: {1}", path_, errText(db_->db, rc)));
        if (!sqlite3_get_autocommit(db_->db)) db_->run(db_->rollback);
        query(db_->db, "PRAGMA secure_delete=OFF");
        return false;
    }
    query(db_->db, "PRAGMA secure_delete=OFF");
    query(db_->db, "PRAGMA wal_checkpoint(TRUNCATE)");
    values_.clear();
    db_->gone.clear();
    return true;
}

// Every acknowledged write is already on disk; this only tells whether writes can succeed.
bool SqliteStore::save() { return writable(); }

}  // namespace jl
