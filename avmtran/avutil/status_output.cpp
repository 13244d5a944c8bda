// Status line and log output of the task, and the raising routines built on them.
#include "avutil/status_output.h"

#include <string>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/text_cut.h"
#include "vantra/vaddin.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "vantra/vloader.h"
#endif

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

#if defined(_WIN32)
namespace {

// The message library lies beside the program that uses it: "nxactrc.dll" in the directory of
// avmtran.exe, named by its full path so that a FilterDirectory setting (where bare library
// names are looked up) does not take the task's texts away.
std::string messageLibraryPath() {
    std::wstring program(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0) return {};
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::size_t slash = program.find_last_of(L"\\/");
    program.resize(slash == std::wstring::npos ? 0 : slash + 1);
    program += L"nxactrc.dll";
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, program.data(),
                                           static_cast<int>(program.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string path(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, program.data(), static_cast<int>(program.size()),
                          path.data(), size, nullptr, nullptr);
    return path;
}

}  // namespace

uint32_t AddinResMgmt::GetResHandle() {
    // A library that could not be loaded is tried again at the next call.
    if (hResourceHandle == 0) {
        VHMODULE module = 0;
        OSLoadLibrary(messageLibraryPath().c_str(), 0, &module, nullptr);
        hResourceHandle = module;
    }
    return hResourceHandle;
}

void AddinResMgmt::ReleaseResHandle() {
    if (hResourceHandle != 0) OSFreeLibrary(static_cast<VHMODULE>(hResourceHandle));
    hResourceHandle = 0;
}
#else
uint32_t AddinResMgmt::GetResHandle() {
    return hResourceHandle;
}

void AddinResMgmt::ReleaseResHandle() {}
#endif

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
