// The transaction manager carrying out N pending lock-status requests in one pass, with the
// task's own class (TransUpdateLock): each request names one working copy of a cabinet by
// replica id and UNID, is signed by the server and authenticated against the address book, and
// is recorded with its outcome. Target: the time per request flat within 1.5x from N = 100 to
// N = 10,000, and the task's memory flat. Counters: `per_request` (CPU time per request),
// `wall_ms_per_request` (wall time per request, most of it waiting for synced commits),
// `rss_mib` (the process's resident memory after the pass) and `rss_growth_mib` (what the pass
// added to it).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "taddin/generic_addin.h"
#include "testsupport/transactions/followup_fixtures.h"
#include "testsupport/transactions/trans_database.h"
#include "zkdatabase.h"

namespace {

void lockBenchCheck(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "bench_lock_status: %s failed\n", what);
        std::abort();
    }
}

// The process's resident memory in MiB.
double residentMiB() {
    long pages = 0;
    long resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    if (read != 2) return 0;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// A server directory (IDs, address book with "$ServersLookup", transaction database), the
// platform started in this process as the task, a cabinet database, and the task initialised.
class LockBench {
  public:
    LockBench()
        : server_("AVMTransDB=trans.vsf\nAVMTransSaveOnSuccess=Yes\n"),
          platform_(server_, "avmtran") {
        lockBenchCheck(platform_.started() && library_.started(), "starting the platform");
        lockBenchCheck(archivon_test::createTransDatabase() == 0, "the transaction database");
        ZKHANDLE names = archivon_test::openDatabase("names.vsf");
        archivon_test::addServersLookup(names);
        ZKDatabaseClose(names, 0);
        cabinet_ = archivon_test::createDatabase("cabinet.vsf");
        archivon_test::addServerProfiles(cabinet_, archivon_test::kTestServerName);
        cabinetId_ = archivon_test::followupReplicaIdText(cabinet_);
        trans_ = archivon_test::openDatabase("trans.vsf");
        task_ = new GenericAddin(0);
        Addin = task_;
        lockBenchCheck(task_->AddInInit() == 0, "starting the task");
    }
    ~LockBench() {
        task_->AddInTerm();
        Addin = nullptr;
        delete task_;
        ZKDatabaseClose(trans_, 0);
        ZKDatabaseClose(cabinet_, 0);
    }

    // `count` working copies, each with the server's request to unlock it.
    void addPending(int count) {
        for (int i = 0; i < count; ++i) {
            const uint32_t copy = archivon_test::createDocument(
                cabinet_, {{"Form", "Document"}, {"LockStatus", "4"}, {"IsProvisional", "1"}});
            const uint32_t request = archivon_test::serverSignedRequest(
                trans_, {{"IntendedServer", archivon_test::kTestServerName},
                         {"TransType", "UpdateLockStatus"},
                         {"LockReplicaId", cabinetId_},
                         {"LockDocUNID", archivon_test::followupUnidText(cabinet_, copy)},
                         {"LockAuthors", "[Administrator]"},
                         {"LockStatus", "0"},
                         {"IsProvisional", "0"}});
            lockBenchCheck(copy != 0 && request != 0, "saving a request");
            last_ = request;
        }
    }
    // Whether the last request added was carried out with success.
    bool lastDone() const {
        const auto stored = archivon_test::readNote("trans.vsf", last_);
        return stored && stored->text("Status") == "Success";
    }

    GenericAddin &task() { return *task_; }

  private:
    archivon_test::ServerDirectory server_;
    archivon_test::PlatformSession platform_;
    archivon_test::LibrarySession library_;
    ZKHANDLE cabinet_ = 0;
    ZKHANDLE trans_ = 0;
    std::string cabinetId_;
    uint32_t last_ = 0;
    GenericAddin *task_ = nullptr;
};

LockBench &lockBench() {
    static LockBench instance;
    return instance;
}

void BM_LockStatusPass(benchmark::State &state) {
    const int pending = static_cast<int>(state.range(0));
    double before = 0;
    double after = 0;
    double wallMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lockBench().addPending(pending);
        before = residentMiB();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        lockBenchCheck(lockBench().task().AddInMainLoop() == 0, "the pass");
        wallMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        state.PauseTiming();
        after = residentMiB();
        lockBenchCheck(lockBench().lastDone(), "carrying out the requests");
        state.ResumeTiming();
    }
    state.counters["per_request"] = benchmark::Counter(
        static_cast<double>(pending),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["wall_ms_per_request"] =
        wallMs / static_cast<double>(state.iterations()) / static_cast<double>(pending);
    state.counters["rss_mib"] = after;
    state.counters["rss_growth_mib"] = after - before;
}
BENCHMARK(BM_LockStatusPass)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
