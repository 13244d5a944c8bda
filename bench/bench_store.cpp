// Storage engine speed: notes with ten text items created, updated, and opened and read, each
// beside the same work written directly against SQLite (one table of documents, the items
// packed into one blob, found by universal id and by modification time through indexes, ids never
// given twice, modified times newer than every earlier one across processes, WAL, the same page
// cache, one transaction per document).
//
//   *_Create   a new document with ten items, stored in its own transaction
//   *_Update   a stored document read, one item changed, stored again
//   *_Read     a stored document read and every item's value copied out
//
// Writes run twice: Durable (synced before the call returns: VNOTE_UPDATE flags 0 against
// synchronous=FULL) and NoCommit (VNOTE_UPDATE_NOCOMMIT against synchronous=NORMAL), so the
// engine's own cost shows apart from the disk's. The ratios platform / SQLite are recorded in
// docs/platform.md.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "vantra/vantra.h"

namespace {

using bench::check;
using bench::Scratch;
using bench::startPlatformIn;

constexpr int kItems = 10;
constexpr int kStoredNotes = 1000;

std::string itemName(int i) {
    return "Field" + std::to_string(i);
}

std::string itemValue(int i, int version) {
    return "Value of item " + std::to_string(i) + ", version " + std::to_string(version) +
           " of this document";
}

// A scratch directory for one run.
// ---- the platform ----

class Platform {
  public:
    static Platform &get() {
        static Platform platform;
        return platform;
    }

    // A new empty database of this run.
    VHANDLE freshDatabase() {
        const std::string name = "bench" + std::to_string(++databases_) + ".vsf";
        VHANDLE db = VNULLHANDLE;
        check(VSFDbCreate(name.c_str(), 0, VFALSE) == VNOERROR);
        check(VSFDbOpen(name.c_str(), &db) == VNOERROR);
        return db;
    }

  private:
    Platform() : scratch_("store-platform") { startPlatformIn(scratch_.path()); }
    ~Platform() { VantraTerm(); }

    Scratch scratch_;
    int databases_ = 0;
};

NOTEID createNote(VHANDLE db, uint16_t flags, int version = 0) {
    VHANDLE note = VNULLHANDLE;
    check(VSFNoteCreate(db, &note) == VNOERROR);
    for (int i = 0; i < kItems; ++i) {
        const std::string name = itemName(i), value = itemValue(i, version);
        check(VSFItemAppend(note, VITEM_SUMMARY, name.data(), static_cast<uint16_t>(name.size()),
                            VTYPE_TEXT, value.data(),
                            static_cast<uint32_t>(value.size())) == VNOERROR);
    }
    check(VSFNoteUpdate(note, flags) == VNOERROR);
    NOTEID id = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    VSFNoteClose(note);
    return id;
}

std::vector<NOTEID> storedNotes(VHANDLE db) {
    std::vector<NOTEID> ids;
    for (int i = 0; i < kStoredNotes; ++i) ids.push_back(createNote(db, VNOTE_UPDATE_NOCOMMIT));
    return ids;
}

void platformCreate(benchmark::State &state, uint16_t flags) {
    VHANDLE db = Platform::get().freshDatabase();
    for (auto _ : state) benchmark::DoNotOptimize(createNote(db, flags));
    VSFDbClose(db);
    state.SetItemsProcessed(state.iterations());
}

void platformUpdate(benchmark::State &state, uint16_t flags) {
    VHANDLE db = Platform::get().freshDatabase();
    const std::vector<NOTEID> ids = storedNotes(db);
    std::size_t next = 0;
    int version = 1;
    for (auto _ : state) {
        VHANDLE note = VNULLHANDLE;
        check(VSFNoteOpen(db, ids[next], 0, &note) == VNOERROR);
        const std::string value = itemValue(3, ++version);
        check(VSFItemSetText(note, "Field3", value.c_str(), 0xFFFF) == VNOERROR);
        check(VSFNoteUpdate(note, flags) == VNOERROR);
        VSFNoteClose(note);
        next = (next + 1) % ids.size();
    }
    VSFDbClose(db);
    state.SetItemsProcessed(state.iterations());
}

void BM_Platform_Read(benchmark::State &state) {
    VHANDLE db = Platform::get().freshDatabase();
    const std::vector<NOTEID> ids = storedNotes(db);
    std::vector<std::string> names;
    for (int i = 0; i < kItems; ++i) names.push_back(itemName(i));
    std::size_t next = 0;
    std::string copy;
    for (auto _ : state) {
        VHANDLE note = VNULLHANDLE;
        check(VSFNoteOpen(db, ids[next], 0, &note) == VNOERROR);
        for (const std::string &name : names) {
            VBLOCKID value{};
            uint32_t length = 0;
            check(VSFItemInfo(note, name.data(), static_cast<uint16_t>(name.size()), nullptr,
                              nullptr, &value, &length) == VNOERROR);
            const char *base = static_cast<const char *>(OSLockObject(value.pool));
            copy.assign(base + value.offset + 2, length - 2);
            OSUnlockObject(value.pool);
            benchmark::DoNotOptimize(copy.data());
        }
        VSFNoteClose(note);
        next = (next + 1) % ids.size();
    }
    VSFDbClose(db);
    state.SetItemsProcessed(state.iterations());
}

void BM_Platform_Create_Durable(benchmark::State &state) {
    platformCreate(state, 0);
}
void BM_Platform_Create_NoCommit(benchmark::State &state) {
    platformCreate(state, VNOTE_UPDATE_NOCOMMIT);
}
void BM_Platform_Update_Durable(benchmark::State &state) {
    platformUpdate(state, 0);
}
void BM_Platform_Update_NoCommit(benchmark::State &state) {
    platformUpdate(state, VNOTE_UPDATE_NOCOMMIT);
}

// ---- the same work directly against SQLite ----

// Items packed as: u32 count; per item u16 name length, u32 value length, name, value.
std::vector<unsigned char> packItems(
    const std::vector<std::pair<std::string, std::string>> &items) {
    std::vector<unsigned char> out;
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    put(items.size(), 4);
    for (const auto &[name, value] : items) {
        put(name.size(), 2);
        put(value.size(), 4);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), value.begin(), value.end());
    }
    return out;
}

uint32_t loadLE(const unsigned char *p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
    return v;
}

// Hands each packed item's name and value to `use(std::string_view, std::string_view)` where
// they lie.
template <class Use>
void walkItems(const unsigned char *p, std::size_t size, Use &&use) {
    check(size >= 4);
    const uint32_t count = loadLE(p, 4);
    std::size_t at = 4;
    for (uint32_t n = 0; n < count; ++n) {
        check(size - at >= 6);
        const std::size_t nameLength = loadLE(p + at, 2), valueLength = loadLE(p + at + 2, 4);
        at += 6;
        check(size - at >= nameLength + valueLength);
        const char *name = reinterpret_cast<const char *>(p + at);
        use(std::string_view(name, nameLength), std::string_view(name + nameLength, valueLength));
        at += nameLength + valueLength;
    }
}

std::vector<std::pair<std::string, std::string>> unpackItems(const unsigned char *p,
                                                             std::size_t size) {
    std::vector<std::pair<std::string, std::string>> items;
    walkItems(p, size, [&](std::string_view name, std::string_view value) {
        items.emplace_back(std::string(name), std::string(value));
    });
    return items;
}

class Direct {
  public:
    explicit Direct(bool durable) : scratch_("store-sqlite") {
        const std::string path = (scratch_.path() / "direct.db").string();
        db_ = bench::openDirect(path, durable);
        // What the platform keeps too: an id never given twice (AUTOINCREMENT), and a modified
        // time newer than every one before it whichever process wrote them (the clock, or one
        // more than the newest in the index).
        exec(
            "CREATE TABLE docs(id INTEGER PRIMARY KEY AUTOINCREMENT, unid BLOB NOT NULL UNIQUE, "
            "sequence INTEGER NOT NULL, modified INTEGER NOT NULL, items BLOB NOT NULL)");
        exec("CREATE INDEX docs_by_modified ON docs(modified)");
        insert_ = prepare(
            "INSERT INTO docs(unid, sequence, modified, items) VALUES(?1, 1, "
            "max(?2, coalesce((SELECT max(modified) FROM docs), 0) + 1), ?3)");
        select_ = prepare("SELECT items FROM docs WHERE id = ?1");
        update_ = prepare(
            "UPDATE docs SET items = ?2, sequence = sequence + 1, "
            "modified = max(?3, (SELECT max(modified) FROM docs) + 1) WHERE id = ?1");
    }
    ~Direct() {
        sqlite3_finalize(insert_);
        sqlite3_finalize(select_);
        sqlite3_finalize(update_);
        sqlite3_close(db_);
    }

    int64_t create(int version) {
        std::vector<std::pair<std::string, std::string>> items;
        for (int i = 0; i < kItems; ++i) items.emplace_back(itemName(i), itemValue(i, version));
        const std::vector<unsigned char> blob = packItems(items);
        unsigned char unid[16];
        for (unsigned char &b : unid) b = static_cast<unsigned char>(random_());
        exec("BEGIN IMMEDIATE");
        sqlite3_bind_blob(insert_, 1, unid, sizeof unid, SQLITE_STATIC);
        sqlite3_bind_int64(insert_, 2, now());
        sqlite3_bind_blob(insert_, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        check(sqlite3_step(insert_) == SQLITE_DONE);
        sqlite3_reset(insert_);
        exec("COMMIT");
        return sqlite3_last_insert_rowid(db_);
    }

    void update(int64_t id, int version) {
        exec("BEGIN IMMEDIATE");
        std::vector<std::pair<std::string, std::string>> items = read(id);
        for (auto &[name, value] : items)
            if (name == "Field3") value = itemValue(3, version);
        const std::vector<unsigned char> blob = packItems(items);
        sqlite3_bind_int64(update_, 1, id);
        sqlite3_bind_blob(update_, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        sqlite3_bind_int64(update_, 3, now());
        check(sqlite3_step(update_) == SQLITE_DONE);
        sqlite3_reset(update_);
        exec("COMMIT");
    }

    std::vector<std::pair<std::string, std::string>> read(int64_t id) {
        sqlite3_bind_int64(select_, 1, id);
        check(sqlite3_step(select_) == SQLITE_ROW);
        const auto *blob = static_cast<const unsigned char *>(sqlite3_column_blob(select_, 0));
        auto items = unpackItems(blob, static_cast<std::size_t>(sqlite3_column_bytes(select_, 0)));
        sqlite3_reset(select_);
        return items;
    }

    // Reads a document as a reader of its values does: the blob is walked where SQLite holds it
    // and each item's value copied out into `copy`, a buffer kept from read to read (as the
    // platform's reader copies each value out of the open note), nothing else allocated.
    void readValues(int64_t id, std::string &copy) {
        sqlite3_bind_int64(select_, 1, id);
        check(sqlite3_step(select_) == SQLITE_ROW);
        const auto *blob = static_cast<const unsigned char *>(sqlite3_column_blob(select_, 0));
        walkItems(blob, static_cast<std::size_t>(sqlite3_column_bytes(select_, 0)),
                  [&](std::string_view, std::string_view value) {
                      copy.assign(value);
                      benchmark::DoNotOptimize(copy.data());
                  });
        sqlite3_reset(select_);
    }

  private:
    // The time in hundredths of a second, as the platform stamps its saves.
    static int64_t now() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 10;
    }
    void exec(const char *sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == 0); }
    sqlite3_stmt *prepare(const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        check(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK);
        return stmt;
    }

    Scratch scratch_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    sqlite3_stmt *select_ = nullptr;
    sqlite3_stmt *update_ = nullptr;
    std::mt19937_64 random_{42};
};

void sqliteCreate(benchmark::State &state, bool durable) {
    Direct direct(durable);
    for (auto _ : state) benchmark::DoNotOptimize(direct.create(0));
    state.SetItemsProcessed(state.iterations());
}

void sqliteUpdate(benchmark::State &state, bool durable) {
    Direct direct(durable);
    std::vector<int64_t> ids;
    for (int i = 0; i < kStoredNotes; ++i) ids.push_back(direct.create(0));
    std::size_t next = 0;
    int version = 1;
    for (auto _ : state) {
        direct.update(ids[next], ++version);
        next = (next + 1) % ids.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SQLite_Read(benchmark::State &state) {
    Direct direct(false);
    std::vector<int64_t> ids;
    for (int i = 0; i < kStoredNotes; ++i) ids.push_back(direct.create(0));
    std::size_t next = 0;
    std::string copy;
    for (auto _ : state) {
        direct.readValues(ids[next], copy);
        next = (next + 1) % ids.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SQLite_Create_Durable(benchmark::State &state) {
    sqliteCreate(state, true);
}
void BM_SQLite_Create_NoCommit(benchmark::State &state) {
    sqliteCreate(state, false);
}
void BM_SQLite_Update_Durable(benchmark::State &state) {
    sqliteUpdate(state, true);
}
void BM_SQLite_Update_NoCommit(benchmark::State &state) {
    sqliteUpdate(state, false);
}

}  // namespace

BENCHMARK(BM_Platform_Create_Durable);
BENCHMARK(BM_SQLite_Create_Durable);
BENCHMARK(BM_Platform_Create_NoCommit);
BENCHMARK(BM_SQLite_Create_NoCommit);
BENCHMARK(BM_Platform_Update_Durable);
BENCHMARK(BM_SQLite_Update_Durable);
BENCHMARK(BM_Platform_Update_NoCommit);
BENCHMARK(BM_SQLite_Update_NoCommit);
BENCHMARK(BM_Platform_Read);
BENCHMARK(BM_SQLite_Read);
