// Starting and waiting for programs on Windows: CreateProcessW with the output files as the
// child's standard handles. The process handle is kept until waitProcess takes it, so the exit
// status survives the child's end.
#if defined(_WIN32)
#include "vantra/src/os/windows_api.h"

#include <map>
#include <mutex>

#include "testsupport/processes.h"

namespace archivon_test {

namespace {

std::mutex g_mutex;
std::map<pid_t, HANDLE> g_running;  // started and not yet waited for

std::wstring wide(const std::string &text) {
    if (text.empty()) return {};
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                          length);
    return out;
}

// One argument as the C runtime of the child splits its command line again: quoted when it holds
// a blank or a quote (or is empty), backslashes doubled where a quote follows them.
void appendArgument(std::wstring &line, const std::wstring &arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

HANDLE createOutput(const std::string &path) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

pid_t startProcess(const std::vector<std::string> &args, const std::string &outPath,
                   const std::string &errPath) {
    if (args.empty()) return -1;
    std::wstring line;
    for (const std::string &a : args) appendArgument(line, wide(a));
    HANDLE out = createOutput(outPath);
    HANDLE err = createOutput(errPath);
    pid_t pid = -1;
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION started{};
        if (::CreateProcessW(wide(args[0]).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &started)) {
            ::CloseHandle(started.hThread);
            pid = static_cast<pid_t>(started.dwProcessId);
            std::lock_guard lock(g_mutex);
            g_running[pid] = started.hProcess;
        }
    }
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
    return pid;
}

void killProcess(pid_t pid) {
    std::lock_guard lock(g_mutex);
    auto found = g_running.find(pid);
    if (found != g_running.end()) ::TerminateProcess(found->second, 1);
}

int waitProcess(pid_t pid) {
    HANDLE process = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto found = g_running.find(pid);
        if (found == g_running.end()) return -1;
        process = found->second;
        g_running.erase(found);
    }
    DWORD code = 0;
    const bool ended = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                       ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    return ended ? static_cast<int>(code) : -1;
}

}  // namespace archivon_test
#endif
