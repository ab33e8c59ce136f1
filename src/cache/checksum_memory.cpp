#include "cache/checksum_memory.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/thread_start.h"
#include "os/directory_search.h"
#include "os/file_operations.h"
#include "os/locale_text.h"
#include "os/process_environment.h"
#include "os/worker_resources.h"

namespace kelvane {
namespace {

constexpr int64_t kDayNs = int64_t(86400) * 1'000'000'000;
// A remembered entry's last-seen day is written again only when it is this
// many days old, so that a nightly run over an unchanged tree writes
// nothing most nights; an entry therefore goes after 83 to 90 days unseen.
constexpr int64_t kTouchDays = 7;
// At most this many rows wait in one write transaction (which other runs
// wait for).
constexpr std::size_t kRowsPerTransaction = 50'000;

// The bytes of each kind's value and its column, by ChecksumKind.
constexpr std::array<std::size_t, kChecksumKinds> kValueBytes{2, 4, 16, 16, 16, 20, 32};
constexpr std::array<const char*, kChecksumKinds> kColumns{"crc16", "crc32", "md2",   "md4",
                                                           "md5",   "sha1",  "sha256"};
// The CRC texts are upper-case hexadecimal, the digests lower-case.
bool UpperCase(std::size_t kind) {
    return kind == std::size_t(ChecksumKind::CRC16) || kind == std::size_t(ChecksumKind::CRC32);
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS sums("
    "device INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL,"
    "mtime INTEGER NOT NULL, ctime INTEGER NOT NULL, seen INTEGER NOT NULL,"
    "check_value INTEGER NOT NULL,"
    "crc16 BLOB, crc32 BLOB, md2 BLOB, md4 BLOB, md5 BLOB, sha1 BLOB, sha256 BLOB,"
    "PRIMARY KEY(device, inode)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;"
    "PRAGMA user_version = 1;";
constexpr int kSchemaVersion = 1;

constexpr const char* kSelect =
    "SELECT size, mtime, ctime, seen, check_value, crc16, crc32, md2, md4, md5, sha1, sha256 "
    "FROM sums WHERE device = ?1 AND inode = ?2";
constexpr const char* kInsert =
    "INSERT OR REPLACE INTO sums(device, inode, size, mtime, ctime, seen, check_value, "
    "crc16, crc32, md2, md4, md5, sha1, sha256) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
constexpr const char* kTouch = "UPDATE sums SET seen = ?1 WHERE device = ?2 AND inode = ?3";

// One checksum's bytes, kept without an allocation.
struct Value {
    std::array<uint8_t, 32> bytes{};
    std::size_t n = 0;
    Value(const uint8_t* from, std::size_t count) : n(count) {
        std::copy(from, from + count, bytes.begin());
    }
    explicit Value(std::size_t count) : n(count) {}
    const uint8_t* data() const { return bytes.data(); }
    uint8_t* data() { return bytes.data(); }
    std::size_t size() const { return n; }
    const uint8_t* begin() const { return bytes.data(); }
    const uint8_t* end() const { return bytes.data() + n; }
};
using Values = std::array<std::optional<Value>, kChecksumKinds>;

// A check over a row's key and values (FNV-1a, 64 bits): a row that a damaged
// page or a stray write changed is not taken for a checksum.
uint64_t RowCheck(const os::FileIdentity& id, const Values& values) {
    uint64_t h = 14695981039346656037ull;
    const auto add = [&](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    add(id.device);
    add(id.inode);
    add(id.size);
    add(uint64_t(id.modifiedNs));
    add(uint64_t(id.changedNs));
    for (std::size_t k = 0; k < kChecksumKinds; ++k) {
        if (!values[k]) continue;
        add(k | (values[k]->size() << 8));
        for (uint8_t b : *values[k]) {
            h ^= b;
            h *= 1099511628211ull;
        }
    }
    return h;
}

std::optional<Value> FromHex(std::string_view text, std::size_t bytes) {
    if (text.size() != 2 * bytes) return std::nullopt;
    Value out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        const int hi = HexDigitValue(text[2 * i]), lo = HexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.data()[i] = uint8_t(hi << 4 | lo);
    }
    return out;
}

std::string ToHex(const uint8_t* bytes, std::size_t n, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out(2 * n, '0');
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

// A file as the memory keeps it, made on the thread that remembers it so
// that the one writing thread only writes.
struct Row {
    os::FileIdentity identity;
    Values values;
    uint64_t check = 0;
};

// The rows of the files that may be remembered.
std::vector<Row> RowsOf(std::span<const RememberedFile> files) {
    std::vector<Row> rows;
    rows.reserve(files.size());
    for (const RememberedFile& f : files) {
        // Written in the tick it was hashed, maybe: a later write in the
        // same tick would leave every time stamp as it is.
        const int64_t fresh = f.readFromNs - ChecksumMemory::kFreshNs;
        if (f.identity.modifiedNs > fresh || f.identity.changedNs > fresh) continue;
        Row row{f.identity, {}, 0};
        bool any = false;
        for (std::size_t k = 0; k < kChecksumKinds; ++k) {
            if (f.texts[k]) row.values[k] = FromHex(*f.texts[k], kValueBytes[k]);
            any = any || row.values[k];
        }
        if (!any) continue;
        row.check = RowCheck(row.identity, row.values);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool IsDamage(int rc) {
    rc &= 0xFF;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

void RemoveDatabase(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) (void)os::RemoveFile(path + suffix);
}

int64_t DefaultClock() { return os::WallClockNs(); }

// The one connection that writes, or one of those that only read.
enum class Role { Writer, Reader };

// One connection, used by one thread.
class Database {
public:
    // note (when given) hears every problem instead of TakeProblem.
    Database(std::string path, std::function<int64_t()> clock, Role role = Role::Writer,
             std::function<void(std::string)> note = {})
        : m_path(std::move(path)),
          m_clock(clock ? std::move(clock) : DefaultClock),
          m_role(role),
          m_note(std::move(note)) {
        const int rc = Open();
        if (IsDamage(rc) && m_role == Role::Reader) {
            Note(Damaged());
        } else if (IsDamage(rc)) {
            // A damaged memory is started anew, once.
            Note(Damaged());
            Close();
            m_restarted = true;
            RemoveDatabase(m_path);
            if (const int again = Open(); again != SQLITE_OK) Unusable(again);
        } else if (rc != SQLITE_OK) {
            Unusable(rc);
        }
    }

    ~Database() {
        Commit();
        if (m_db && m_wrote) Prune();
        Close();
    }

    bool Usable() const { return m_db != nullptr; }

    // Whether nothing is remembered at all (a new memory).
    bool Empty() {
        sqlite3_stmt* st = nullptr;
        bool empty = false;
        if (sqlite3_prepare_v2(m_db, "SELECT 1 FROM sums LIMIT 1", -1, &st, nullptr) == SQLITE_OK)
            empty = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        return empty;
    }

    // Recalls files into out; touch receives the files found whose last-seen
    // day is to be written again (Touch, by the writer).
    void Recall(std::span<const os::FileIdentity> files, std::span<ChecksumTexts> out,
                std::vector<os::FileIdentity>& touch) {
        Commit();  // the writer's, when it reads too
        if (!m_db) return;
        const int64_t today = m_clock() / kDayNs;
        // One read transaction for the batch, not one per file.
        if (int rc = Exec("BEGIN"); rc != SQLITE_OK) return Failed(rc);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const os::FileIdentity& id = files[i];
            sqlite3_bind_int64(m_select, 1, int64_t(id.device));
            sqlite3_bind_int64(m_select, 2, int64_t(id.inode));
            const int rc = sqlite3_step(m_select);
            if (rc == SQLITE_ROW) {
                if (ReadRow(id, out[i]) && sqlite3_column_int64(m_select, 3) < today - kTouchDays)
                    touch.push_back(id);
            }
            sqlite3_reset(m_select);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed(rc);
        }
        if (int rc = Exec("COMMIT"); rc != SQLITE_OK) return Failed(rc);
    }

    // Writes today as the last-seen day of the files, in one transaction.
    void Touch(std::span<const os::FileIdentity> files) {
        Commit();
        if (!m_db || files.empty()) return;
        const int64_t today = m_clock() / kDayNs;
        if (int rc = Exec("BEGIN IMMEDIATE"); rc != SQLITE_OK) return Failed(rc);
        for (const os::FileIdentity& id : files) {
            sqlite3_bind_int64(m_touch, 1, today);
            sqlite3_bind_int64(m_touch, 2, int64_t(id.device));
            sqlite3_bind_int64(m_touch, 3, int64_t(id.inode));
            const int rc = sqlite3_step(m_touch);
            sqlite3_reset(m_touch);
            if (rc != SQLITE_DONE) {
                return Failed(rc);
            }
        }
        if (int rc = Exec("COMMIT"); rc != SQLITE_OK) Failed(rc);
    }

    // Remembers the rows in the transaction under way (one is begun when
    // none is), which Commit ends: batches that come one after another share
    // one, so that each page of the table is written once for many of them.
    void Remember(std::span<const Row> rows) {
        if (!m_db) return;
        const int64_t today = m_clock() / kDayNs;
        for (const Row& row : rows) {
            if (!m_inTransaction) {
                if (int rc = Exec("BEGIN IMMEDIATE"); rc != SQLITE_OK) return Failed(rc);
                m_inTransaction = true;
            }
            sqlite3_bind_int64(m_insert, 1, int64_t(row.identity.device));
            sqlite3_bind_int64(m_insert, 2, int64_t(row.identity.inode));
            sqlite3_bind_int64(m_insert, 3, int64_t(row.identity.size));
            sqlite3_bind_int64(m_insert, 4, row.identity.modifiedNs);
            sqlite3_bind_int64(m_insert, 5, row.identity.changedNs);
            sqlite3_bind_int64(m_insert, 6, today);
            sqlite3_bind_int64(m_insert, 7, int64_t(row.check));
            for (std::size_t k = 0; k < kChecksumKinds; ++k) {
                const int at = int(8 + k);
                if (row.values[k])
                    sqlite3_bind_blob(m_insert, at, row.values[k]->data(),
                                      int(row.values[k]->size()), SQLITE_STATIC);
                else
                    sqlite3_bind_null(m_insert, at);
            }
            const int rc = sqlite3_step(m_insert);
            sqlite3_reset(m_insert);
            if (rc != SQLITE_DONE) return Failed(rc);
            ++m_uncommitted;
        }
        if (m_uncommitted >= kRowsPerTransaction) Commit();
    }

    // Ends the transaction under way, if any.
    void Commit() {
        if (!m_db || !m_inTransaction) return;
        m_inTransaction = false;
        m_uncommitted = 0;
        if (int rc = Exec("COMMIT"); rc != SQLITE_OK) return Failed(rc);
        m_wrote = true;
    }

    std::string TakeProblem() {
        if (m_told) return {};
        if (!m_problem.empty()) m_told = true;
        return m_problem;
    }

    static Result<void> Forget(const std::string& path) {
        if (!os::ObjectExists(path)) return {};
        Database store(path, {});
        // Damaged (and so removed), or the file is no memory of ours.
        if (!store.m_db) {
            if (!os::ObjectExists(path)) return {};
            return FormatError(store.m_problem);
        }
        if (int rc = store.Exec("DELETE FROM sums"); rc != SQLITE_OK) {
            if (IsDamage(rc)) {
                store.Close();
                RemoveDatabase(path);
                return {};
            }
            return FormatError(sqlite3_errstr(rc));
        }
        // Gives the room back; another run that holds the memory open just
        // leaves it for later.
        store.Exec("VACUUM");
        return {};
    }

private:
    int Open() {
        if (auto made = os::MakeFolders(os::ParentFolder(m_path), 0700); !made) {
            m_reason = made.error().description;
            return SQLITE_CANTOPEN;
        }
        int rc = sqlite3_open_v2(
            os::NameToSystem(m_path).c_str(), &m_db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
            nullptr);
        if (rc != SQLITE_OK) {
            m_reason = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
            Close();
            return rc;
        }
        sqlite3_extended_result_codes(m_db, 0);
        // Runs at once wait for each other's batches rather than give up.
        sqlite3_busy_timeout(m_db, 10'000);
        if ((rc = ExecWaiting("PRAGMA journal_mode = WAL")) != SQLITE_OK ||
            (rc = Exec("PRAGMA synchronous = NORMAL")) != SQLITE_OK ||
            // The writer keeps the pages of a large tree's memory: its
            // inserts land all over the table.
            (m_role == Role::Writer && (rc = Exec("PRAGMA cache_size = -16384")) != SQLITE_OK))
            return Closed(rc);
        int version = -1;
        if ((rc = ReadVersion(version)) != SQLITE_OK) return Closed(rc);
        if (version != 0 && version != kSchemaVersion) {
            m_reason = "unknown format";
            return Closed(SQLITE_NOTADB);
        }
        if (version == 0 && m_role == Role::Reader) return Closed(SQLITE_CANTOPEN);
        if (version == 0) {
            if ((rc = ExecWaiting("BEGIN IMMEDIATE")) != SQLITE_OK) return Closed(rc);
            if ((rc = Exec(kSchema)) != SQLITE_OK) {
                Exec("ROLLBACK");
                return Closed(rc);
            }
            if ((rc = Exec("COMMIT")) != SQLITE_OK) return Closed(rc);
        }
        if ((rc = Prepare(kSelect, m_select)) != SQLITE_OK ||
            (rc = Prepare(kInsert, m_insert)) != SQLITE_OK ||
            (rc = Prepare(kTouch, m_touch)) != SQLITE_OK)
            // Tables of another shape under our version: not ours to use.
            return Closed((rc & 0xFF) == SQLITE_ERROR ? SQLITE_NOTADB : rc);
        return SQLITE_OK;
    }

    int ReadVersion(int& version) {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                version = sqlite3_column_int(s, 0);
                rc = SQLITE_OK;
            }
        } else {
            m_reason = sqlite3_errmsg(m_db);
        }
        sqlite3_finalize(s);
        return rc;
    }

    int Prepare(const char* sql, sqlite3_stmt*& out) {
        const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr);
        if (rc != SQLITE_OK) m_reason = sqlite3_errmsg(m_db);
        return rc;
    }

    // Exec for what another run that opens the memory at the same moment can
    // hold without SQLite waiting for it (a journal mode being changed).
    int ExecWaiting(const char* sql) {
        int rc = Exec(sql);
        for (int i = 0; i < 250 && (rc & 0xFF) == SQLITE_BUSY; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            rc = Exec(sql);
        }
        return rc;
    }

    int Exec(const char* sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) m_reason = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return rc;
    }

    // Reads the selected row into out when it is the file of id and checks
    // out; a row that does not check out is noted once as damage.
    bool ReadRow(const os::FileIdentity& id, ChecksumTexts& out) {
        if (uint64_t(sqlite3_column_int64(m_select, 0)) != id.size ||
            sqlite3_column_int64(m_select, 1) != id.modifiedNs ||
            sqlite3_column_int64(m_select, 2) != id.changedNs)
            return false;  // another content: it is read, and the entry replaced
        Values values;
        for (std::size_t k = 0; k < kChecksumKinds; ++k) {
            const int col = int(5 + k);
            if (sqlite3_column_type(m_select, col) == SQLITE_NULL) continue;
            const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(m_select, col));
            const int n = sqlite3_column_bytes(m_select, col);
            if (n < 0 || std::size_t(n) != kValueBytes[k] || !bytes) return Bad();
            values[k].emplace(bytes, std::size_t(n));
        }
        if (uint64_t(sqlite3_column_int64(m_select, 4)) != RowCheck(id, values)) return Bad();
        for (std::size_t k = 0; k < kChecksumKinds; ++k)
            if (values[k]) out[k] = ToHex(values[k]->data(), values[k]->size(), UpperCase(k));
        return true;
    }

    bool Bad() {
        Note(Damaged());
        return false;
    }

    // After a failure: damage makes the memory unused for the rest of the
    // run and starts it anew afterwards; a memory held by other runs for
    // longer than the wait is left for this batch; anything else leaves it
    // unused.
    void Failed(int rc) {
        // What the failure left open is given up (SQLite ends some itself).
        m_inTransaction = false;
        m_uncommitted = 0;
        if (m_db && !sqlite3_get_autocommit(m_db)) {
            const std::string reason = m_reason;
            Exec("ROLLBACK");
            m_reason = reason;
        }
        if (IsDamage(rc)) {
            // Started anew at once, once a run, so that the rest of the run
            // is remembered (by the writer; the readers just stop).
            Note(Damaged());
            Close();
            if (!m_restarted && m_role == Role::Writer) {
                m_restarted = true;
                RemoveDatabase(m_path);
                if (Open() != SQLITE_OK) Close();
            }
        } else if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
            Note("チェックサムの記憶（" + m_path +
                 "）はほかの実行が使い続けていたため、一部を記憶しませんでした。");
        } else {
            Unusable(rc);
            Close();
        }
    }

    std::string Damaged() const {
        return "チェックサムの記憶（" + m_path +
               "）が壊れていたため、使わずに新しく作ります。この実行のチェックサムはファイルから"
               "計算しました。";
    }

    void Unusable(int rc) {
        Note("チェックサムの記憶（" + m_path + "）を使えませんでした（" +
             (m_reason.empty() ? std::string(sqlite3_errstr(rc)) : m_reason) +
             "）。この実行のチェックサムはファイルから計算しました。");
    }

    void Note(std::string message) {
        if (m_note)
            m_note(std::move(message));
        else if (m_problem.empty())
            m_problem = std::move(message);
    }

    int Closed(int rc) {
        Close();
        return rc;
    }

    void Close() {
        for (sqlite3_stmt** s : {&m_select, &m_insert, &m_touch}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        if (m_db) sqlite3_close(m_db);
        m_db = nullptr;
    }

    // Once a day: entries not seen for kKeepDays go, then the ones seen
    // longest ago beyond kMaxEntries.
    void Prune() {
        const int64_t today = m_clock() / kDayNs;
        sqlite3_stmt* s = nullptr;
        if (Exec("BEGIN IMMEDIATE") != SQLITE_OK) return;
        int64_t last = -1;
        if (sqlite3_prepare_v2(m_db, "SELECT value FROM meta WHERE name = 'pruned'", -1, &s,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            last = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        if (last == today) {
            Exec("ROLLBACK");
            return;
        }
        bool ok = BindRun("DELETE FROM sums WHERE seen < ?1", today - ChecksumMemory::kKeepDays);
        int64_t count = 0;
        if (ok &&
            sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sums", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            count = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        if (ok && count > ChecksumMemory::kMaxEntries)
            ok = BindRun(
                "DELETE FROM sums WHERE (device, inode) IN "
                "(SELECT device, inode FROM sums ORDER BY seen LIMIT ?1)",
                count - ChecksumMemory::kMaxEntries);
        ok = ok && BindRun("INSERT OR REPLACE INTO meta(name, value) VALUES('pruned', ?1)", today);
        Exec(ok ? "COMMIT" : "ROLLBACK");
    }

    bool BindRun(const char* sql, int64_t value) {
        sqlite3_stmt* s = nullptr;
        bool ok = sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) == SQLITE_OK;
        ok = ok && sqlite3_bind_int64(s, 1, value) == SQLITE_OK && sqlite3_step(s) == SQLITE_DONE;
        sqlite3_finalize(s);
        return ok;
    }

    std::string m_path;
    std::function<int64_t()> m_clock;
    Role m_role;
    std::function<void(std::string)> m_note;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_touch = nullptr;
    std::string m_reason;   // SQLite's words for the last failure
    std::string m_problem;  // the first problem, for the user
    bool m_told = false;
    bool m_wrote = false;
    bool m_inTransaction = false;  // Remember's, until Commit
    std::size_t m_uncommitted = 0;
    bool m_restarted = false;  // started anew after damage met while in use
};

}  // namespace

// The workers of a run have descriptor tables of their own, and SQLite's
// descriptors must stay in one: every call runs on threads of the memory's
// own, which share one table of their own (a worker that took a copy of the
// process's table and dropped it would close SQLite's descriptors there too,
// giving up this process's locks on the database behind SQLite's back). One
// thread writes; a few read at once, so that recalls neither wait for writes
// nor for each other. Remembering does not wait for the write; what waits to
// be written is bounded.
class ChecksumMemory::Store {
public:
    Store(std::string path, std::function<int64_t()> clock) {
        const auto note = [this](std::string problem) {
            std::lock_guard lock(m_mutex);
            if (m_problem.empty()) m_problem = std::move(problem);
        };
        try {
            m_writer = StartThread({}, [this, path, clock, note] {
                os::TakeOwnDescriptorTable();
                Database db(path, clock, Role::Writer, note);
                const bool usable = db.Usable();
                const bool empty = usable && db.Empty();
                // The readers share this thread's table.
                std::vector<std::thread> readers;
                for (int r = 0; usable && r < kReaders; ++r) {
                    try {
                        readers.push_back(StartThread({}, [this, path, clock, note] {
                            Database reader(path, clock, Role::Reader, note);
                            Serve(m_reads, reader);
                        }));
                    } catch (const std::system_error&) {
                        break;  // fewer readers, or the writer reads too
                    }
                }
                {
                    std::lock_guard lock(m_mutex);
                    m_usable = usable;
                    m_empty = empty;
                    m_readers = readers.size();
                    m_opened = true;
                }
                m_openedCv.notify_all();
                Serve(m_writes, db);
                for (auto& t : readers) t.join();
            });
        } catch (const std::system_error&) {
            m_problem = "チェックサムの記憶（" + path +
                        "）を使えませんでした（スレッドを開始できません）。この実行の"
                        "チェックサムはファイルから計算しました。";
            return;
        }
        std::unique_lock lock(m_mutex);
        m_openedCv.wait(lock, [&] { return m_opened; });
    }

    ~Store() {
        if (!m_writer.joinable()) return;
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_reads.wake.notify_all();
        m_writes.wake.notify_all();
        m_writer.join();
    }

    void Recall(std::span<const os::FileIdentity> files, std::span<ChecksumTexts> out) {
        if (!m_usable || m_empty || files.empty()) return;
        Wait(m_readers ? m_reads : m_writes, [&](Database& db) {
            std::vector<os::FileIdentity> touch;
            db.Recall(files, out, touch);
            // The writer itself, when no reader could be started, touches at
            // once: it must not wait for room in its own queue.
            if (touch.empty())
                return;
            else if (!m_readers)
                db.Touch(touch);
            else
                Post(m_writes, [touch = std::move(touch)](Database& w) { w.Touch(touch); });
        });
    }

    void Remember(std::span<const RememberedFile> files) {
        if (!m_usable) return;
        std::vector<Row> rows = RowsOf(files);
        if (rows.empty()) return;
        Post(m_writes, [rows = std::move(rows)](Database& db) { db.Remember(rows); });
    }

    // Once what was posted before has been written.
    std::string TakeProblem() {
        if (m_usable) Wait(m_writes, [](Database& db) { db.Commit(); });
        std::lock_guard lock(m_mutex);
        if (m_told || m_problem.empty()) return {};
        m_told = true;
        return m_problem;
    }

private:
    using Job = std::function<void(Database&)>;
    struct Queue {
        std::deque<Job> jobs;
        std::condition_variable wake, room;
    };
    static constexpr int kReaders = 4;
    static constexpr std::size_t kMaxWaiting = 64;  // jobs posted, not yet done

    void Post(Queue& q, Job job) {
        std::unique_lock lock(m_mutex);
        q.room.wait(lock, [&] { return q.jobs.size() < kMaxWaiting; });
        q.jobs.push_back(std::move(job));
        lock.unlock();
        q.wake.notify_one();
    }

    void Wait(Queue& q, const Job& job) {
        std::mutex doneMutex;
        std::condition_variable doneCv;
        bool done = false;
        Post(q, [&](Database& db) {
            job(db);
            std::lock_guard lock(doneMutex);
            done = true;
            doneCv.notify_one();
        });
        std::unique_lock lock(doneMutex);
        doneCv.wait(lock, [&] { return done; });
    }

    // Runs the queue's jobs until the memory closes and none is left.
    void Serve(Queue& q, Database& db) {
        for (;;) {
            std::unique_lock lock(m_mutex);
            q.wake.wait(lock, [&] { return !q.jobs.empty() || m_closing; });
            if (q.jobs.empty()) return;
            Job job = std::move(q.jobs.front());
            q.jobs.pop_front();
            lock.unlock();
            q.room.notify_all();
            job(db);
            // Nothing more to write for now: what waits is committed.
            lock.lock();
            const bool idle = q.jobs.empty();
            lock.unlock();
            if (idle) db.Commit();
        }
    }

    std::mutex m_mutex;
    Queue m_reads, m_writes;
    std::condition_variable m_openedCv;
    bool m_opened = false;
    bool m_usable = false;  // the writer opened it
    bool m_empty = false;   // nothing remembered when it opened: no recall
    std::size_t m_readers = 0;
    bool m_closing = false;
    std::string m_problem;  // the first problem of any connection
    bool m_told = false;
    std::thread m_writer;  // the readers are its own
};

std::string ChecksumMemory::DefaultPath() {
    return os::UserCacheFolder() + "/kelvane/checksums.sqlite";
}

ChecksumMemory::ChecksumMemory(const std::string& path, std::function<int64_t()> clock)
    : m_clock(clock ? std::move(clock) : DefaultClock),
      m_store(std::make_unique<Store>(path, m_clock)) {}

ChecksumMemory::~ChecksumMemory() = default;

void ChecksumMemory::Recall(std::span<const os::FileIdentity> files, std::span<ChecksumTexts> out) {
    m_store->Recall(files, out);
}

void ChecksumMemory::Remember(std::span<const RememberedFile> files) { m_store->Remember(files); }

std::string ChecksumMemory::TakeProblem() { return m_store->TakeProblem(); }

Result<void> ChecksumMemory::Forget(const std::string& path) { return Database::Forget(path); }

}  // namespace kelvane
