// Status line and log output of the task, and the raising routines built on them.
#include "avutil/status_output.h"

#include <string>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/text_cut.h"
#include "vantra/vaddin.h"

namespace {

// The first word of every log line: the task's name (message 6).
const char *taskName() {
    return MessageText(MSG_TASK_NAME);
}

void showAndLog(const char *shown, const char *text, const char *detail) {
    AddInSetStatusText(CutToLineLength(shown).c_str());
    std::string line = taskName();
    line += ": ";
    line += text;
    if (detail != nullptr) {
        line += ' ';
        line += detail;
    }
    AddInLogMessageText(CutToLineLength(line).c_str(), 0);
}

}  // namespace

uint32_t AddinResMgmt::hResourceHandle = 0;

uint32_t AddinResMgmt::GetResHandle() {
    return hResourceHandle;
}

void WriteStatus(int32_t id, int32_t show) {
    if (show == 0) return;
    const char *text = MessageText(id);
    showAndLog(text, text, nullptr);
}

void WriteStatusWithInfo(int32_t id, const char *detail, int32_t show) {
    if (show == 0) return;
    const char *text = MessageText(id);
    showAndLog(text, text, detail != nullptr ? detail : "");
}

void WriteStatusStr(const char *text, int32_t show) {
    if (show == 0) return;
    if (text == nullptr) text = "";
    showAndLog(text, text, nullptr);
}

void StatusThrowId(int32_t condition, int32_t id) {
    if (condition == 0) return;
    WriteStatus(id, 1);
    throw MessageFailure{id};
}

void StatusThrowZK(uint32_t status, int32_t id, const char *detail) {
    if (status == 0) return;
    if (detail != nullptr && detail[0] != '\0') {
        WriteStatusWithInfo(id, detail, 1);
    } else {
        WriteStatus(id, 1);
    }
    throw LibraryFailure{status};
}

void StatusThrowN(uint16_t status, int32_t id, const char *detail) {
    if (status == 0) return;
    WriteStatusWithInfo(id, detail, 1);
    throw PlatformFailure{status};
}
