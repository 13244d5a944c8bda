// View index speed over 100,000 documents in a view with three columns: "Region" categorised,
// "Subject" sorted, "Amount" totalled. Each beside the same work written directly against SQLite
// (one table of the three values with an index on (region, subject), WAL):
//
//   *_Build       the whole index built afresh (open with the rebuild flag) / the rows inserted
//                 into the indexed table in one transaction
//   *_Open        the stored index opened with nothing changed: its rows loaded in collation
//                 order and the snapshot built / every row read with ORDER BY over the index
//   *_ReadAll     every entry read in blocks of 1000 (VIFReadEntries: note id, class, indent,
//                 summary values) / every row read with ORDER BY and its values copied
//   *_KeyLookup   one document found by (region, subject) / SELECT ... WHERE region=? AND
//                 subject=? with its count
//   *_Update/N    N documents changed, then the index brought up to date (only the update is
//                 timed) / N rows updated in one transaction
//
// The ratios platform / SQLite are recorded in docs/platform.md ("View indexes").
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bench_view_data.h"
#include "vantra/vantra.h"
#include "vantra/vcollection.h"
#include "vantra/vformula.h"

namespace {

using namespace bench::viewdata;
using bench::check;
using bench::Scratch;
using bench::startPlatformIn;

constexpr uint32_t kBlock = 1000;

// One database with the view and the documents, and the same data in a plain SQLite file.
class Fixture {
  public:
    static Fixture &get() {
        static Fixture fixture;
        return fixture;
    }

    VHANDLE db = VNULLHANDLE;
    NOTEID view = 0;
    std::vector<NOTEID> ids;
    sqlite3 *direct = nullptr;

  private:
    Fixture() {
        startPlatformIn(scratch_.path());
        check(VSFDbCreate("views.vsf", 0, VFALSE) == VNOERROR);
        check(VSFDbOpen("views.vsf", &db) == VNOERROR);
        view = writeViewData(db, &ids);
        const std::string path = (scratch_.path() / "direct.sqlite").string();
        check(sqlite3_open(path.c_str(), &direct) == SQLITE_OK);
        check(sqlite3_exec(direct,
                           "PRAGMA journal_mode=WAL; CREATE TABLE docs(note_id INTEGER PRIMARY "
                           "KEY, region TEXT, subject TEXT, amount REAL); CREATE INDEX "
                           "docs_order ON docs(region, subject);",
                           nullptr, nullptr, nullptr) == SQLITE_OK);
        fillDirect();
    }
    ~Fixture() {
        sqlite3_close(direct);
        VSFDbClose(db);
        VantraTerm();
    }

  public:
    void fillDirect() {
        check(sqlite3_exec(direct, "BEGIN; DELETE FROM docs;", nullptr, nullptr, nullptr) ==
              SQLITE_OK);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(direct, "INSERT INTO docs VALUES(?1, ?2, ?3, ?4)", -1, &insert, nullptr);
        for (int i = 0; i < kDocuments; ++i) {
            const std::string region = regionOf(i), subject = subjectOf(i);
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, region.data(), static_cast<int>(region.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, subject.data(), static_cast<int>(subject.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 4, amountOf(i, 0));
            check(sqlite3_step(insert) == SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        check(sqlite3_exec(direct, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK);
    }

  private:
    Scratch scratch_{"views"};
};

VHANDLE openView(uint16_t flags) {
    Fixture &f = Fixture::get();
    VHANDLE c = VNULLHANDLE;
    check(VIFOpenCollection(f.db, f.db, f.view, flags, VNULLHANDLE, &c, nullptr, nullptr, nullptr,
                            nullptr) == VNOERROR);
    return c;
}

// ---- building ----

void BM_Platform_Build(benchmark::State &state) {
    Fixture::get();
    for (auto _ : state) check(VIFCloseCollection(openView(VCOLL_OPEN_REBUILD)) == VNOERROR);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_SQLite_Build(benchmark::State &state) {
    Fixture &f = Fixture::get();
    for (auto _ : state) f.fillDirect();
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

// ---- opening the stored index / reading every row in order ----

void readDirectOrdered(sqlite3 *direct, std::vector<std::string> *copy) {
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(direct,
                       "SELECT note_id, region, subject, amount FROM docs ORDER BY region, subject",
                       -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int(q, 0));
        if (copy != nullptr) {
            copy->emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(q, 1)));
            copy->emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(q, 2)));
            benchmark::DoNotOptimize(sqlite3_column_double(q, 3));
        }
    }
    sqlite3_finalize(q);
}

void BM_Platform_Open(benchmark::State &state) {
    VIFCloseCollection(openView(0));  // stored and up to date
    for (auto _ : state) check(VIFCloseCollection(openView(0)) == VNOERROR);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_SQLite_Open(benchmark::State &state) {
    Fixture &f = Fixture::get();
    for (auto _ : state) {
        std::vector<std::string> copy;
        copy.reserve(2 * kDocuments);
        readDirectOrdered(f.direct, &copy);
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_Platform_ReadAll(benchmark::State &state) {
    VHANDLE c = openView(0);
    uint64_t entries = 0;
    for (auto _ : state) {
        VCOLLECTIONPOSITION position{};
        // A block is full until the last one; "more" also asks for another read.
        for (bool more = true; more;) {
            VHANDLE buffer = VNULLHANDLE;
            uint32_t returned = 0;
            uint16_t signal = 0;
            check(
                VIFReadEntries(c, &position, VNAV_NEXT, 1, VNAV_NEXT, kBlock,
                               VREAD_NOTEID | VREAD_NOTECLASS | VREAD_INDENT | VREAD_SUMMARY_VALUES,
                               &buffer, nullptr, nullptr, &returned, &signal) == VNOERROR);
            if (buffer == VNULLHANDLE) break;
            entries += returned;
            benchmark::DoNotOptimize(OSLockObject(buffer));
            OSUnlockObject(buffer);
            OSMemFree(buffer);
            more = returned == kBlock || (signal & VSIGNAL_MORE) != 0;
        }
    }
    VIFCloseCollection(c);
    // Every document row and its categories, every time.
    check(entries >= static_cast<uint64_t>(state.iterations()) * kDocuments);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_SQLite_ReadAll(benchmark::State &state) {
    Fixture &f = Fixture::get();
    for (auto _ : state) {
        std::vector<std::string> copy;
        copy.reserve(2 * kDocuments);
        readDirectOrdered(f.direct, &copy);
    }
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

// ---- key lookup ----

void BM_Platform_KeyLookup(benchmark::State &state) {
    VHANDLE c = openView(0);
    std::mt19937 random(7);
    for (auto _ : state) {
        const int i = static_cast<int>(random() % kDocuments);
        const std::vector<unsigned char> table = keyTable(regionOf(i), subjectOf(i));
        VCOLLECTIONPOSITION position{};
        uint32_t matches = 0;
        check(VIFFindByKey(c, table.data(), 0, &position, &matches) == VNOERROR);
        benchmark::DoNotOptimize(matches);
    }
    VIFCloseCollection(c);
}

void BM_SQLite_KeyLookup(benchmark::State &state) {
    Fixture &f = Fixture::get();
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(f.direct,
                       "SELECT min(note_id), count(*) FROM docs WHERE region = ?1 AND subject = ?2",
                       -1, &q, nullptr);
    std::mt19937 random(7);
    for (auto _ : state) {
        const int i = static_cast<int>(random() % kDocuments);
        const std::string region = regionOf(i), subject = subjectOf(i);
        sqlite3_bind_text(q, 1, region.data(), static_cast<int>(region.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 2, subject.data(), static_cast<int>(subject.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(q) == SQLITE_ROW);
        benchmark::DoNotOptimize(sqlite3_column_int(q, 1));
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
}

// ---- update after N changed documents ----

void BM_Platform_Update(benchmark::State &state) {
    Fixture &f = Fixture::get();
    const int changes = static_cast<int>(state.range(0));
    VHANDLE c = openView(0);
    int version = 0, next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++version;
        for (int n = 0; n < changes; ++n, next = (next + 7919) % kDocuments) {
            VHANDLE note = VNULLHANDLE;
            check(VSFNoteOpen(f.db, f.ids[next], 0, &note) == VNOERROR);
            writeDocument(note, next, version);
            check(VSFNoteUpdate(note, VNOTE_UPDATE_NOCOMMIT) == VNOERROR);
            VSFNoteClose(note);
        }
        state.ResumeTiming();
        check(VIFUpdateCollection(c) == VNOERROR);
    }
    VIFCloseCollection(c);
    state.SetItemsProcessed(state.iterations() * changes);
}

void BM_SQLite_Update(benchmark::State &state) {
    Fixture &f = Fixture::get();
    const int changes = static_cast<int>(state.range(0));
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(f.direct, "UPDATE docs SET amount = ?2 WHERE note_id = ?1", -1, &q, nullptr);
    int version = 0, next = 0;
    for (auto _ : state) {
        ++version;
        check(sqlite3_exec(f.direct, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK);
        for (int n = 0; n < changes; ++n, next = (next + 7919) % kDocuments) {
            sqlite3_bind_int(q, 1, next + 1);
            sqlite3_bind_double(q, 2, amountOf(next, version));
            check(sqlite3_step(q) == SQLITE_DONE);
            sqlite3_reset(q);
        }
        check(sqlite3_exec(f.direct, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK);
    }
    sqlite3_finalize(q);
    state.SetItemsProcessed(state.iterations() * changes);
}

}  // namespace

BENCHMARK(BM_Platform_Build)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SQLite_Build)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Platform_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Platform_ReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_ReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Platform_KeyLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SQLite_KeyLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Platform_Update)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Update)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
