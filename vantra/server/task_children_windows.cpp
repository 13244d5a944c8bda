// The server host's tasks on Windows: each started with CreateProcessW into a job object that
// the system closes when the host ends, however it ends, and that then ends every task in it.
// A task asked to stop gets its quit request as on UNIX; one that outstays the stop timeout is
// ended with TerminateProcess.
#if defined(_WIN32)
#include "task_children.h"

#include "addin/task_registry.h"
#include "os/wide_path.h"
#include "os/windows_api.h"

namespace vserver {

namespace {

// The job every task of this host runs in; made at the first start, held until the process ends.
HANDLE tasksJob() {
    static HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits)) {
            ::CloseHandle(made);
            return static_cast<HANDLE>(nullptr);
        }
        return made;
    }();
    return job;
}

std::string systemMessage(DWORD code) {
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message = length != 0 ? vantra::utf8Path(std::wstring_view(text, length)) : "";
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(code) : message;
}

// One argument as the C runtime of the task splits its command line again: quoted when it holds
// a blank or a quote (or is empty), backslashes doubled where a quote follows them.
void appendTaskArgument(std::wstring &line, const std::wstring &arg) {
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

std::string howTaskEnded(HANDLE process) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return "";
    return "exit status " + std::to_string(code);
}

}  // namespace

bool TaskChildren::start(const std::string &entry, const std::string &program,
                         const std::string &settingsPath, std::string &error, pid_t &pid) {
    HANDLE job = tasksJob();
    if (job == nullptr) {
        error = "cannot make the job the tasks run in: " + systemMessage(::GetLastError());
        return false;
    }
    const std::wstring wideProgram = vantra::widePath(program);
    std::wstring line;
    appendTaskArgument(line, wideProgram);
    appendTaskArgument(line, vantra::widePath("=" + settingsPath));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Started suspended, so that it runs no instruction outside the job.
    if (!::CreateProcessW(wideProgram.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED, nullptr, nullptr, &startup, &started)) {
        error = systemMessage(::GetLastError());
        return false;
    }
    if (!::AssignProcessToJobObject(job, started.hProcess)) {
        error = "cannot tie it to the server: " + systemMessage(::GetLastError());
        ::TerminateProcess(started.hProcess, 1);
        ::WaitForSingleObject(started.hProcess, INFINITE);
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
        return false;
    }
    ::ResumeThread(started.hThread);
    ::CloseHandle(started.hThread);
    pid = static_cast<pid_t>(started.dwProcessId);
    children_.push_back({entry, vantra::addin::taskKey(program), pid, started.hProcess});
    return true;
}

bool TaskChildren::runs(const std::string &key) const {
    for (const Child &child : children_)
        if (child.key == key) return true;
    return false;
}

std::vector<EndedTask> TaskChildren::reap() {
    std::vector<EndedTask> ended;
    for (auto child = children_.begin(); child != children_.end();) {
        if (::WaitForSingleObject(child->process, 0) == WAIT_OBJECT_0) {
            ended.push_back({child->entry, child->key, child->pid, howTaskEnded(child->process)});
            ::CloseHandle(child->process);
            child = children_.erase(child);
        } else {
            ++child;
        }
    }
    return ended;
}

void TaskChildren::requestStop(const std::string &tasksDirectory) const {
    for (const Child &child : children_)
        vantra::addin::requestStop(tasksDirectory, child.key, child.pid);
}

std::vector<EndedTask> TaskChildren::killRemaining() {
    std::vector<EndedTask> killed;
    for (const Child &child : children_) {
        ::TerminateProcess(child.process, 1);
        ::WaitForSingleObject(child.process, INFINITE);
        ::CloseHandle(child.process);
        killed.push_back({child.entry, child.key, child.pid, "killed"});
    }
    children_.clear();
    return killed;
}

}  // namespace vserver
#endif
