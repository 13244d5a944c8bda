/*
 * Keeps each running task as a small group of files sharing the base name "directory/K.P", with
 * the lock on the ".task" file as the only proof of life. A task makes its entry with create,
 * rewrites its status lines and polls for a quit file. Other processes find entries with
 * liveTasks, which lists those whose lock is held and clears away those whose lock is free.
 * Requests travel the other way as plain files: a quit file that merely has to exist, and a start
 * file that gathers one name per line until the host takes it.
 */
#include "addin/task_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "addin/lock_file.h"
#include "os/file_ops.h"
#include "vantra/vstatus.h"

namespace vantra::addin {

namespace {

constexpr char kTaskSuffix[] = ".task";
constexpr std::size_t kMaxKey = 64;

// Every path of an entry is built from this base, so writers and readers must pass the same key
// and process id. Key "mail" and process 412 give "directory/mail.412".
std::string baseOf(const std::string &directory, const std::string &key, pid_t pid) {
    return directory + "/" + key + "." + std::to_string(pid);
}

// Any new file kind of an entry belongs in this list: the destructor and liveTasks remove just
// these names and the lock file, so one left out would stay behind after the task.
std::vector<std::string> companionsOf(const std::string &base) {
    return {base + ".status", base + ".status.tmp", base + ".quit", base + ".start",
            base + ".start.taken"};
}

// A single write may take fewer bytes than asked, so the loop continues from where the last one
// stopped. An interrupted call is repeated; any other error, or no progress, gives false with part
// of the bytes possibly written.
bool writeWhole(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A status file that is missing or cannot be opened gives no lines, which is normal for a task
// that has not written any yet.
std::vector<ShownLine> readStatus(const std::string &path) {
    std::vector<ShownLine> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The first tab splits the line; one without a tab becomes text with an empty label.
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            lines.push_back({std::string(), line});
        else
            lines.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return lines;
}

// "K.P.task" -> key K and process id P; false for any other name.
bool parseEntryName(std::string_view name, std::string &key, pid_t &pid) {
    const std::string_view suffix = kTaskSuffix;
    // The size test also refuses a name that is nothing but ".task".
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
    name.remove_suffix(suffix.size());
    // The last dot separates key from process id: "mail.412.task" loses its suffix, then splits
    // into "mail" and 412. An empty key or an empty number is refused.
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    long long value = 0;
    for (char c : name.substr(dot + 1)) {
        if (c < '0' || c > '9' || value > 1'000'000'000) return false;
        value = value * 10 + (c - '0');
    }
    if (value <= 0) return false;
    key.assign(name.substr(0, dot));
    pid = static_cast<pid_t>(value);
    return true;
}

// Tabs separate label from text in the status file and line ends separate lines.
std::string fieldText(std::string_view text) {
    std::string field(text);
    std::replace(field.begin(), field.end(), '\t', ' ');
    std::replace(field.begin(), field.end(), '\n', ' ');
    return field;
}

}  // namespace

std::string taskKey(std::string_view program) {
#if defined(_WIN32)
    // Windows names a program with either separator and runs it by its file name "NAME.exe":
    // the task is NAME, as people call it.
    std::size_t slash = program.find_last_of("/\\");
    if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
    // The name must be longer than the extension, so a file called just ".exe" keeps its text and
    // becomes the key "_exe". Setting bit 0x20 turns an ASCII capital into its small letter, which
    // makes ".EXE" match too.
    if (program.size() > 4) {
        std::string_view extension = program.substr(program.size() - 4);
        if (extension[0] == '.' && (extension[1] | 0x20) == 'e' && (extension[2] | 0x20) == 'x' &&
            (extension[3] | 0x20) == 'e')
            program.remove_suffix(4);
    }
#else
    std::size_t slash = program.rfind('/');
    if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
#endif
    std::string key;
    for (char c : program) {
        if (key.size() == kMaxKey) break;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Dots and slashes become '_', so a key can neither lead out of the tasks directory nor
        // add a dot to the entry name: "Mail.Sync" becomes "mail_sync".
        bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        key += kept ? c : '_';
    }
    return key.empty() ? std::string("task") : key;
}

VSTATUS TaskRegistration::create(const std::string &tasksDirectory, const std::string &key,
                                 std::unique_ptr<TaskRegistration> &out) {
    const std::string base = baseOf(tasksDirectory, key, ::getpid());
    // The lock comes before any clean-up: when it cannot be had, the call returns with the other
    // files untouched and `out` unchanged.
    int fd = lockExclusive(base + kTaskSuffix);
    if (fd < 0) return VERR_IO;
    // A status file left by an earlier process of this number is not ours. A quit file is kept:
    // the server host may ask a task to stop before the task has made its entry.
    ::unlink((base + ".status").c_str());
    out.reset(new TaskRegistration(base, fd));
    return VNOERROR;
}

TaskRegistration::~TaskRegistration() {
    // The companions go first, while the ".task" file still exists. liveTasks finds entries only
    // by that file, so companions outliving it would never be cleaned up.
    for (const std::string &companion : companionsOf(base_)) ::unlink(companion.c_str());
#if defined(_WIN32)
    ::close(fd_);  // Windows deletes no file that a process holds open
    ::unlink((base_ + kTaskSuffix).c_str());
#else
    ::unlink((base_ + kTaskSuffix).c_str());
    ::close(fd_);
#endif
}

void TaskRegistration::writeStatus(const std::vector<ShownLine> &lines) const {
    std::string content;
    for (const ShownLine &line : lines)
        content += fieldText(line.label) + '\t' + fieldText(line.text) + '\n';
    // The temporary file lies in the same directory under a name that companionsOf lists, so one
    // left by a crash before the rename is removed with the entry.
    const std::string temporary = base_ + ".status.tmp";
    int fd = ::open(temporary.c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | os::kOpenNoInherit | os::kOpenNoFollow, 0644);
    // Failure is not reported; the previous status file simply stays in place.
    if (fd < 0) return;
    bool written = writeWhole(fd, content);
    ::close(fd);
    // Readers see the old or the new lines, never a half-written file.
    if (written) os::renameReplace(temporary, base_ + ".status");
}

bool TaskRegistration::quitRequested() const {
    // Only the existence of the file counts, and looking does not remove it, so the answer stays
    // true on later calls until the file is deleted.
    return ::access((base_ + ".quit").c_str(), F_OK) == 0;
}

std::vector<TaskEntry> liveTasks(const std::string &tasksDirectory) {
    std::vector<TaskEntry> tasks;
    DIR *dir = ::opendir(tasksDirectory.c_str());
    if (dir == nullptr) return tasks;
    // Names are collected and the directory closed before any entry is probed, so that leftovers
    // are not deleted in the middle of the directory scan.
    std::vector<TaskEntry> found;
    while (const dirent *entry = ::readdir(dir)) {
        TaskEntry task;
        if (parseEntryName(entry->d_name, task.key, task.pid)) found.push_back(std::move(task));
    }
    ::closedir(dir);
    for (TaskEntry &task : found) {
        const std::string base = baseOf(tasksDirectory, task.key, task.pid);
        const std::string lockPath = base + kTaskSuffix;
        // Just two results lead to action: a held lock lists the task, a free one removes its
        // files. With any other result the entry is neither listed nor deleted.
        LockState state = probeLock(lockPath);
        if (state == LockState::held) {
            task.lines = readStatus(base + ".status");
            tasks.push_back(std::move(task));
        } else if (state == LockState::free) {
            removeLeftover(lockPath, companionsOf(base));
        }
    }
    std::sort(tasks.begin(), tasks.end(), [](const TaskEntry &a, const TaskEntry &b) {
        return a.key != b.key ? a.key < b.key : a.pid < b.pid;
    });
    return tasks;
}

bool requestStop(const std::string &tasksDirectory, const std::string &key, pid_t pid) {
    const std::string path = baseOf(tasksDirectory, key, pid) + ".quit";
    // The file is not opened exclusively, so asking the same task twice succeeds and writes the
    // same bytes again.
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | os::kOpenNoInherit | os::kOpenNoFollow, 0644);
    if (fd < 0) return false;
    bool written = writeWhole(fd, "quit\n");
    ::close(fd);
    return written;
}

bool requestStart(const std::string &tasksDirectory, pid_t serverPid, const std::string &name) {
    // One line per request; a name that could split a line is no task name.
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos) return false;
    // The key "server" is fixed here; the host must pass that same key to takeStartRequests or it
    // will look at a different file.
    const std::string path = baseOf(tasksDirectory, "server", serverPid) + ".start";
    int fd = ::open(path.c_str(),
                    O_WRONLY | O_CREAT | O_APPEND | os::kOpenNoInherit | os::kOpenNoFollow, 0644);
    if (fd < 0) return false;
    bool written = writeWhole(fd, name + "\n");
    ::close(fd);
    return written;
}

std::vector<std::string> takeStartRequests(const std::string &tasksDirectory,
                                           const std::string &key, pid_t pid) {
    std::vector<std::string> names;
    // A failed rename is the ordinary case of no waiting requests and gives an empty list.
    const std::string base = baseOf(tasksDirectory, key, pid);
    // Renamed first, so a request written meanwhile goes into a new file for the next look.
    if (os::renameReplace(base + ".start", base + ".start.taken") != 0) return names;
    std::ifstream in(base + ".start.taken", std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    // Closed explicitly before the unlink, because Windows does not delete a file that is still
    // open.
    in.close();
    ::unlink((base + ".start.taken").c_str());
    return names;
}

std::string describeTasks(const std::vector<TaskEntry> &tasks) {
    std::string text;
    for (const TaskEntry &task : tasks) {
        // For key "mail", process 412, label "State" and text "Idle" the line reads "mail[412]
        // State: Idle"; with an empty label the text stands alone, without the colon.
        const std::string name = task.key + "[" + std::to_string(task.pid) + "]";
        if (task.lines.empty()) text += name + '\n';
        for (const ShownLine &line : task.lines) {
            text += name + "  ";
            text += line.label.empty() ? line.text : line.label + ": " + line.text;
            text += '\n';
        }
    }
    return text;
}

}  // namespace vantra::addin
