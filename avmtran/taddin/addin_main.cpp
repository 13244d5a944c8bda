// AddInMain: the transaction manager's life as a task of the server host. The add-in start-up
// code has started the platform before and ends it after.
#include <memory>

#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/generic_addin.h"
#include "vantra/vaddin.h"
#include "zkconst.h"
#include "zkcore.h"

namespace {

// Written when the task object cannot be made (on Windows: its message library cannot be loaded)
// or a failure escapes start-up, a pass or termination.
constexpr const char *kTaskFailedText = "Could not load supporting resource dll for NAVMTRAN.EXE";

void runTask(GenericAddin &task) {
    if (task.AddInInit() != 0) {
        WriteStatus(MSG_INITIALIZATION_FAILED, 1);
        task.AddInTerm();
        return;
    }
    while (ZKAddinShouldTerminate() != ZKFAIL_ADDIN_TERM) {
        if (task.AddInMainLoop() != 0) break;
        ZKAddinYield(static_cast<uint32_t>(task.pollingMs));
    }
    WriteStatus(MSG_TERMINATING, 1);
    task.AddInTerm();
}

}  // namespace

VSTATUS AddInMain(VHMODULE module, int, char **) {
    try {
        auto task = std::make_unique<GenericAddin>(module);
        Addin = task.get();
        runTask(*task);
        Addin = nullptr;
    } catch (...) {
        Addin = nullptr;
        AddInSetStatusText(kTaskFailedText);
        AddInLogMessageText(kTaskFailedText, 0);
    }
    return 0;
}
