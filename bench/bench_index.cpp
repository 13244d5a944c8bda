// Index speed over the 100,000-document view of bench_views (Region categorised, Subject sorted,
// Amount totalled), each beside the same work done with the platform's own calls on the same view:
//
//   Index_Walk/rows      the whole view walked with ZKIndexNavigate (next) through an index with
//                        that many cache rows (1: no cache, one platform read per entry)
//   Platform_Walk/rows   the whole view read with VIFReadEntries, `rows` entries per call, the
//                        index's read mask
//   Index_KeySearch      ZKIndexKeySearch on (region, subject) and the entry read ("current")
//   Platform_FindByKey   VIFFindByKey with the same keys and the entry read with VIFReadEntries
//
// The ratios index / platform are recorded in docs/ARCHITECTURE.md ("Indexes").
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "avzapi.h"
#include "bench_support.h"
#include "bench_view_data.h"

namespace {

using namespace bench::viewdata;
using bench::check;

// Note id, class, indent and summary values: what an index reads of each entry.
constexpr uint32_t kIndexReadMask =
    VREAD_NOTEID | VREAD_NOTECLASS | VREAD_INDENT | VREAD_SUMMARY_VALUES;
// Entries of the view: the documents, one category per region and the grand total.
constexpr uint64_t kEntries = kDocuments + kRegions + 1;

class Fixture {
  public:
    static Fixture &get() {
        static Fixture fixture;
        return fixture;
    }

    ZKHANDLE database = ZKNULLHANDLE;
    VHANDLE db = VNULLHANDLE;
    NOTEID view = 0;

  private:
    Fixture() {
        std::ofstream(scratch_.path() / "VANTRA.INI")
            << "Directory=" << scratch_.path().string() << "\n";
        std::string ini = "=" + (scratch_.path() / "VANTRA.INI").string();
        char *argv[] = {const_cast<char *>("bench"), ini.data()};
        check(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 2, argv) == ZKSUCCESS);
        check(VSFDbCreate("index.vsf", 0, VFALSE) == VNOERROR);
        VHANDLE writer = VNULLHANDLE;
        check(VSFDbOpen("index.vsf", &writer) == VNOERROR);
        view = writeViewData(writer, nullptr);
        VSFDbClose(writer);
        check(ZKDatabaseOpen(nullptr, "index.vsf", 0, &database) == ZKSUCCESS);
        check(ZKDatabaseGetVantraHandle(database, 0x40000000, &db) == ZKSUCCESS);
        // Build the stored index once, so that every measurement opens it as it is.
        VHANDLE collection = VNULLHANDLE;
        check(VIFOpenCollection(db, db, view, 0, VNULLHANDLE, &collection, nullptr, nullptr,
                                nullptr, nullptr) == VNOERROR);
        VIFCloseCollection(collection);
    }
    ~Fixture() {
        ZKDatabaseClose(database, 0);
        ZKTerm(0);
    }

    bench::Scratch scratch_{"index"};
};

ZKHANDLE openIndex(uint32_t rows) {
    Fixture &f = Fixture::get();
    ZKHANDLE index = ZKNULLHANDLE;
    check(ZKIndexOpen(f.database, &index) == ZKSUCCESS);
    check(ZKIndexOpenView(index, 0, f.view, 0) == ZKSUCCESS);
    check(ZKIndexSetProperty(index, ZKINDEX_CACHE_ROWS, &rows) == ZKSUCCESS);
    return index;
}

VHANDLE openCollection() {
    Fixture &f = Fixture::get();
    VHANDLE collection = VNULLHANDLE;
    check(VIFOpenCollection(f.db, f.db, f.view, 0, VNULLHANDLE, &collection, nullptr, nullptr,
                            nullptr, nullptr) == VNOERROR);
    return collection;
}

void BM_Index_Walk(benchmark::State &state) {
    const ZKHANDLE index = openIndex(static_cast<uint32_t>(state.range(0)));
    uint64_t entries = 0;
    for (auto _ : state) {
        check(ZKIndexSetPosition(index, 0) == ZKSUCCESS);
        uint32_t id = 0;
        uint16_t level = 0;
        while (ZKIndexNavigate(index, ZKNAV_NEXT, 0, &id, &level) == ZKSUCCESS) {
            benchmark::DoNotOptimize(id);
            ++entries;
        }
    }
    ZKIndexClose(index);
    check(entries == kEntries * state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(entries));
}

void BM_Platform_Walk(benchmark::State &state) {
    const VHANDLE collection = openCollection();
    const uint32_t rows = static_cast<uint32_t>(state.range(0));
    uint64_t entries = 0;
    for (auto _ : state) {
        VCOLLECTIONPOSITION position{};
        for (;;) {
            VHANDLE buffer = VNULLHANDLE;
            uint32_t returned = 0;
            check(VIFReadEntries(collection, &position, VNAV_NEXT, 1, VNAV_NEXT, rows,
                                 kIndexReadMask, &buffer, nullptr, nullptr, &returned,
                                 nullptr) == VNOERROR);
            if (buffer == VNULLHANDLE) break;
            benchmark::DoNotOptimize(OSLockObject(buffer));
            OSUnlockObject(buffer);
            OSMemFree(buffer);
            entries += returned;
        }
    }
    VIFCloseCollection(collection);
    check(entries == kEntries * state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(entries));
}

void BM_Index_KeySearch(benchmark::State &state) {
    const ZKHANDLE index = openIndex(static_cast<uint32_t>(state.range(0)));
    std::mt19937 random(7);
    for (auto _ : state) {
        const int i = static_cast<int>(random() % kDocuments);
        const std::string region = regionOf(i), subject = subjectOf(i);
        ZKINDEXKEY keys[2] = {};
        keys[0].column = 1;
        keys[0].type = ZKTYPE_TEXT;
        keys[0].value.text = region.c_str();
        keys[1].column = 2;
        keys[1].type = ZKTYPE_TEXT;
        keys[1].value.text = subject.c_str();
        uint32_t matches = 0, id = 0;
        check(ZKIndexKeySearch(index, 2, keys, 0, &matches) == ZKSUCCESS);
        check(ZKIndexNavigate(index, ZKNAV_CURRENT, 0, &id, nullptr) == ZKSUCCESS);
        benchmark::DoNotOptimize(id);
    }
    ZKIndexClose(index);
}

void BM_Platform_FindByKey(benchmark::State &state) {
    const VHANDLE collection = openCollection();
    std::mt19937 random(7);
    for (auto _ : state) {
        const int i = static_cast<int>(random() % kDocuments);
        const std::vector<unsigned char> table = keyTable(regionOf(i), subjectOf(i));
        VCOLLECTIONPOSITION position{};
        uint32_t matches = 0;
        check(VIFFindByKey(collection, table.data(), 0, &position, &matches) == VNOERROR);
        VHANDLE buffer = VNULLHANDLE;
        check(VIFReadEntries(collection, &position, VNAV_CURRENT, 0, VNAV_CURRENT, 1,
                             kIndexReadMask, &buffer, nullptr, nullptr, nullptr,
                             nullptr) == VNOERROR);
        benchmark::DoNotOptimize(OSLockObject(buffer));
        OSUnlockObject(buffer);
        OSMemFree(buffer);
    }
    VIFCloseCollection(collection);
}

}  // namespace

BENCHMARK(BM_Index_Walk)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Platform_Walk)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Index_KeySearch)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Platform_FindByKey)->Unit(benchmark::kMicrosecond);
