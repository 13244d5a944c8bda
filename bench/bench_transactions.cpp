// The transaction manager's passes: one pass over N pending requests of a cheap type costs O(N)
// (the time per request at 10,000 pending stays within 1.5x of that at 100), and a pass over an
// empty view costs next to no CPU (target: under 1 ms), so an idle server idles.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "taddin/addin_trans_mgmt.h"
#include "taddin/generic_addin.h"
#include "taddin/trans_registry.h"
#include "testsupport/design_notes.h"
#include "vantra/vantra.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// A request that is done at once: it records its success.
class CheapTrans : public AddinTransMgmt {
  public:
    CheapTrans(ZKHANDLE database, uint32_t noteId, ZKHANDLE document)
        : AddinTransMgmt(database, noteId, document) {}
    int32_t Process() override {
        LogTransSuccess();
        return 1;
    }
};

// A server directory with a transaction database, the platform started over it and the task
// initialised; requests of the cheap type are meant for this server.
class TaskBench {
  public:
    TaskBench() {
        dir_ = std::filesystem::temp_directory_path() /
               ("bench-transactions-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "data");
        std::ofstream(dir_ / "VANTRA.INI") << "Directory=data\nServerName=CN=Srv1/O=Test\n"
                                              "AVMTransDB=trans.vsf\nAVMTransSaveOnSuccess=Yes\n";
        std::string argument = "=" + (dir_ / "VANTRA.INI").string();
        char *argv[] = {argument.data(), nullptr};
        check(VantraInitExtended(1, argv) == VNOERROR);
        check(VSFDbCreate("trans.vsf", 0, VFALSE) == VNOERROR);
        check(VSFDbOpen("trans.vsf", &db_) == VNOERROR);
        archivon_test::ViewDesign view;
        view.title = "PendingTransactions";
        view.selection = "SELECT Form = \"TransactionForm\" & Status = \"Pending\"";
        view.columns = {archivon_test::ViewColumn{"@Created", VCOLUMN_SORTED, 0,
                                                  VCOLUMN_DATA_TIME, "Created"}};
        NOTEID id = 0;
        check(archivon_test::writeViewNote(db_, view, &id) == VNOERROR);
        view.title = "FailedRetryTransactions";
        view.selection = "SELECT Status = \"FailedRetry\"";
        check(archivon_test::writeViewNote(db_, view, &id) == VNOERROR);
        RegisterTransStandIn(TransType::CopyFile,
                             &MakeTransaction<TransType::CopyFile, CheapTrans>);
        task_ = new GenericAddin(0);
        Addin = task_;
        check(task_->AddInInit() == 0);
    }
    ~TaskBench() {
        task_->AddInTerm();
        Addin = nullptr;
        delete task_;
        VSFDbClose(db_);
        VantraTerm();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void addPending(int count) {
        for (int i = 0; i < count; ++i) {
            VHANDLE note = VNULLHANDLE;
            check(VSFNoteCreate(db_, &note) == VNOERROR);
            for (const auto &[name, value] :
                 {std::pair{"Form", "TransactionForm"}, std::pair{"Status", "Pending"},
                  std::pair{"TransType", "CopyFile"}, std::pair{"IntendedServer", "CN=Srv1/O=Test"}}) {
                check(VSFItemSetText(note, name, value, 65535) == VNOERROR);
            }
            check(VSFNoteUpdate(note, 0) == VNOERROR);
            VSFNoteClose(note);
        }
    }

    GenericAddin &task() { return *task_; }

  private:
    std::filesystem::path dir_;
    VHANDLE db_ = VNULLHANDLE;
    GenericAddin *task_ = nullptr;
};

TaskBench &bench() {
    static TaskBench instance;
    return instance;
}

void BM_PassOverPending(benchmark::State &state) {
    const int pending = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        bench().addPending(pending);
        state.ResumeTiming();
        check(bench().task().AddInMainLoop() == 0);
    }
    state.counters["per_request"] = benchmark::Counter(
        static_cast<double>(pending), benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_PassOverPending)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_IdlePass(benchmark::State &state) {
    for (auto _ : state) check(bench().task().AddInMainLoop() == 0);
}
BENCHMARK(BM_IdlePass)->Unit(benchmark::kMicrosecond);

}  // namespace
