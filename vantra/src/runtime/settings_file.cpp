#include "runtime/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "os/file_ops.h"
#include "runtime/change_count.h"
#include "runtime/path_text.h"
#include "vantra/vstatus.h"

namespace vantra {

namespace {

// Closes a descriptor when it leaves scope.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a failed close can mean lost data).
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

enum class ReadResult { kRead, kMissing, kFailed };

// Reads the whole file. `info` receives its status.
ReadResult readWholeFile(const std::string &path, std::string &text, struct stat &info) {
    Fd fd(::open(path.c_str(), O_RDONLY | os::kOpenNoInherit));
    if (fd.get() < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return ReadResult::kFailed;
    text.clear();
    char chunk[8192];
    for (;;) {
        const auto n = ::read(fd.get(), chunk, sizeof chunk);
        if (n == 0) return ReadResult::kRead;
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::kFailed;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const auto n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file that is actually rewritten: the target of a symbolic link, so the link survives.
std::string rewriteTarget(const std::string &path) {
    std::error_code failed;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, failed))) {
        std::filesystem::path resolved = std::filesystem::canonical(path, failed);
        if (!failed) return resolved.string();
    }
    return path;
}

// Replaces `target` with `text`: a temporary file beside it is written and flushed, renamed over
// the target, and the directory flushed so the rename itself survives a crash. The new file takes
// the old one's mode (a file kept private stays private) and, where allowed, its owner.
bool replaceFile(const std::string &target, std::string_view text, const struct stat *old) {
    const std::string temp = target + ".tmp." + std::to_string(os::processId());
    ::unlink(temp.c_str());  // left over by a writer that crashed
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | os::kOpenNoFollow | os::kOpenNoInherit,
                 0600));
    if (fd.get() < 0) return false;
    if (old != nullptr) os::giveOwner(fd.get(), *old);
    const unsigned mode = old != nullptr ? (old->st_mode & 07777) : 0644;
    bool ok = os::setFileMode(fd.get(), mode) == 0 && writeAll(fd.get(), text) &&
              os::syncFile(fd.get()) == 0;
    ok = fd.close() && ok;
    ok = ok && os::renameReplace(temp, target) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Some file systems cannot flush a directory (EINVAL); the rename has happened all the same.
    const int synced = os::syncDirectory(directoryOf(target));
    return synced == 0 || synced == EINVAL || synced == ENOENT;
}

// Holds an exclusive lock on the lock file beside the settings file while it lives. Every writer
// of this platform, in any process, takes it before reading the file it is about to replace.
class CrossProcessLock {
  public:
    explicit CrossProcessLock(const std::string &settingsPath)
        : fd_(::open((settingsPath + ".lock").c_str(), O_RDWR | O_CREAT | os::kOpenNoInherit,
                     0666)) {
        if (fd_.get() < 0) return;
        locked_ = os::lockFile(fd_.get(), os::LockKind::exclusive, true) == 0;
    }
    bool locked() const { return locked_; }

  private:
    Fd fd_;  // closing it releases the lock
    bool locked_ = false;
};

std::atomic<uint64_t> g_readScopes{0};
thread_local uint64_t t_readScope = 0;  // the outermost read scope open on this thread

}  // namespace

SettingsReadScope::SettingsReadScope() : outermost_(t_readScope == 0) {
    if (outermost_) t_readScope = ++g_readScopes;
}

SettingsReadScope::~SettingsReadScope() {
    if (outermost_) t_readScope = 0;
}

void SettingsFile::refreshLocked() {
    if (t_readScope != 0 && checkedInScope_ == t_readScope) return;
    checkedInScope_ = t_readScope;
    os::FileVersion now;
    if (os::versionOfPath(path_, now) != 0) {
        loaded_ = false;
        entries_.clear();
        return;
    }
    if (loaded_ && now == version_) return;

    std::string text;
    struct stat info;
    if (readWholeFile(path_, text, info) != ReadResult::kRead) {
        loaded_ = false;
        entries_.clear();
        return;
    }
    // The version seen before the read: a change during the read makes the next look read again.
    version_ = now;
    entries_ = parseSettings(text);
    loaded_ = true;
}

std::optional<std::string> SettingsFile::get(std::string_view name) {
    if (!isValidSettingName(name)) return std::nullopt;
    std::lock_guard<std::mutex> guard(mutex_);
    refreshLocked();
    for (const auto &entry : entries_)
        if (settingNamesEqual(entry.first, name)) return entry.second;
    return std::nullopt;
}

SettingsEntries SettingsFile::entries() {
    std::lock_guard<std::mutex> guard(mutex_);
    refreshLocked();
    return entries_;
}

VSTATUS SettingsFile::set(std::string_view name, std::string_view value) {
    if (!isValidSettingName(name) || !isValidSettingValue(value)) return VERR_BAD_SETTING;
    std::lock_guard<std::mutex> guard(mutex_);
    const std::string target = rewriteTarget(path_);
    CrossProcessLock lock(target);
    if (!lock.locked()) return VERR_IO;

    // Re-read under the lock: another process may have changed the file since our last read.
    std::string text;
    struct stat info;
    const ReadResult read = readWholeFile(target, text, info);
    if (read == ReadResult::kFailed) return VERR_IO;
    if (read == ReadResult::kMissing) text.clear();  // the write creates the file
    const struct stat *old = read == ReadResult::kRead ? &info : nullptr;
    if (!replaceFile(target, withSetting(text, name, value), old)) return VERR_IO;
    loaded_ = false;  // the next read takes the new file's identity
    checkedInScope_ = 0;
    announceChange();
    return VNOERROR;
}

SettingsFile::~SettingsFile() {
    os::unmapSharedWord(sharedWord_.load());
}

uint32_t *SettingsFile::sharedWord() {
    if (sharedWordTried_.load(std::memory_order_acquire)) return sharedWord_.load();
    std::lock_guard<std::mutex> guard(sharedWordMutex_);
    if (!sharedWordTried_.load()) {
        // The lock file every writer takes, beside the file that is rewritten (a link's target).
        sharedWord_ = static_cast<uint32_t *>(os::mapSharedWord(rewriteTarget(path_) + ".lock"));
        sharedWordTried_.store(true, std::memory_order_release);
    }
    return sharedWord_.load();
}

bool SettingsFile::sharedChanges(uint32_t &count) {
    uint32_t *word = sharedWord();
    if (word == nullptr) return false;
    count = std::atomic_ref<uint32_t>(*word).load(std::memory_order_acquire);
    return true;
}

void SettingsFile::raiseSharedChanges() {
    if (uint32_t *word = sharedWord())
        std::atomic_ref<uint32_t>(*word).fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace vantra
