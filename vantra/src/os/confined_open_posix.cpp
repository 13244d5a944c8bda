#if !defined(_WIN32)
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "os/confined_open.h"

namespace vantra::os {

namespace {

// Links followed in one walk before it is given up, as the system does.
constexpr int kConfinedMostLinks = 40;

// Directories are held only to open what lies in them: no right to read them is needed.
#if defined(O_PATH)
constexpr int kConfinedDirectoryOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kConfinedDirectoryOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Never destroyed: connections still closing while the process exits open their logs through here.
std::shared_mutex &confinedRootsMutex() {
    static auto *mutex = new std::shared_mutex;
    return *mutex;
}
std::set<std::string> &confinedRoots() {
    static auto *registered = new std::set<std::string>;
    return *registered;
}

bool confinedLexicallyBelow(const std::string &path, const std::string &root) {
    if (root == "/") return false;  // the whole system is no data directory to keep inside
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// The longest registered root that `path` lies in or below; empty when none.
std::string confinedRootOf(const std::string &path) {
    std::shared_lock lock(confinedRootsMutex());
    std::string best;
    for (const std::string &root : confinedRoots())
        if (root.size() > best.size() && confinedLexicallyBelow(path, root)) best = root;
    return best;
}

void splitConfinedPath(const std::string &text, std::vector<std::string> &into) {
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t slash = text.find('/', from);
        if (slash == std::string::npos) slash = text.size();
        if (slash > from) into.push_back(text.substr(from, slash - from));
        from = slash + 1;
    }
}

// The directories of the walk so far, the root first; each descriptor closed with the walk.
class ConfinedWalk {
  public:
    explicit ConfinedWalk(int root) { held_.push_back(root); }
    ConfinedWalk(const ConfinedWalk &) = delete;
    ConfinedWalk &operator=(const ConfinedWalk &) = delete;
    ~ConfinedWalk() {
        for (const int fd : held_) ::close(fd);
    }
    int current() const { return held_.back(); }
    void enter(int fd) { held_.push_back(fd); }
    bool leave() {  // ".." above the root is refused
        if (held_.size() == 1) return false;
        ::close(held_.back());
        held_.pop_back();
        return true;
    }
    void toRoot() {
        while (held_.size() > 1) leave();
    }

  private:
    std::vector<int> held_;
};

int failConfined(int error) {
    errno = error;
    return -1;
}

// Replaces the link `name` (in the walk's current directory) by its target's components in
// front of `rest` (read back to front); an absolute target must lie below the root.
bool spliceConfinedLink(ConfinedWalk &walk, const std::string &root, const std::string &name,
                std::vector<std::string> &rest) {
    char target[4096];
    const ssize_t length = ::readlinkat(walk.current(), name.c_str(), target, sizeof target - 1);
    if (length < 0) return false;
    const std::string text(target, static_cast<std::size_t>(length));
    std::vector<std::string> parts;
    if (!text.empty() && text.front() == '/') {
        if (!confinedLexicallyBelow(text, root)) {
            errno = EXDEV;
            return false;
        }
        splitConfinedPath(text.substr(root.size()), parts);
        walk.toRoot();
    } else {
        splitConfinedPath(text, parts);
    }
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
    return true;
}

// Walks `relative` from the root directory `rootFd` (which it closes).
int walkConfinedBelow(int rootFd, const std::string &root, const std::string &relative, int flags,
              int mode) {
    ConfinedWalk walk(rootFd);
    std::vector<std::string> rest;  // the components still to walk, the next one last
    {
        std::vector<std::string> parts;
        splitConfinedPath(relative, parts);
        rest.assign(parts.rbegin(), parts.rend());
    }
    if (rest.empty()) return ::openat(walk.current(), ".", flags | O_CLOEXEC, mode);
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.back();
        rest.pop_back();
        if (name == ".") {
            if (rest.empty()) return ::openat(walk.current(), ".", flags | O_CLOEXEC, mode);
            continue;
        }
        if (name == "..") {
            if (!walk.leave()) return failConfined(EXDEV);
            if (rest.empty()) return ::openat(walk.current(), ".", flags | O_CLOEXEC, mode);
            continue;
        }
        const bool last = rest.empty();
        struct stat info {};
        const bool isLink = ::fstatat(walk.current(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(info.st_mode);
        if (isLink) {
            if (++links > kConfinedMostLinks) return failConfined(ELOOP);
            if (!spliceConfinedLink(walk, root, name, rest)) return -1;
            if (rest.empty()) return ::openat(walk.current(), ".", flags | O_CLOEXEC, mode);
            continue;
        }
        // Opened without following a link: one put there since the look above makes this fail.
        if (last) return ::openat(walk.current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        const int next = ::openat(walk.current(), name.c_str(), kConfinedDirectoryOnly | O_NOFOLLOW);
        if (next < 0) return -1;
        walk.enter(next);
    }
    return failConfined(ENOENT);
}

// The database engine's own open (its signature), replaced by openConfined. It is called from C
// frames of the engine that may hold the engine's own mutex, so no exception may leave it: a
// failed allocation is an open that failed for want of memory.
thread_local bool engineOpenOutOfMemory = false;

int confinedEngineOpen(const char *path, int flags, int mode) noexcept {
    try {
        return openConfined(path, flags, mode);
    } catch (...) {
        engineOpenOutOfMemory = true;
        errno = ENOMEM;
        return -1;
    }
}

}  // namespace

void confineBelow(const std::string &root) {
    if (root.empty() || root.front() != '/' || root == "/") return;
    {
        std::shared_lock lock(confinedRootsMutex());
        if (confinedRoots().count(root) != 0) return;
    }
    std::unique_lock lock(confinedRootsMutex());
    confinedRoots().insert(root);
}

int openConfined(const char *path, int flags, int mode) {
    const std::string text(path);
    const std::string root = confinedRootOf(text);
    if (root.empty()) return ::open(path, flags | O_CLOEXEC, mode);
    // The root itself is trusted as named: it comes from the settings, not from callers.
    const int rootFd = ::open(root.c_str(), kConfinedDirectoryOnly);
    if (rootFd < 0) return -1;
    return walkConfinedBelow(rootFd, root, text.substr(root.size()), flags, mode);
}

namespace {

// The directory holding the last part of `path`, reached as openConfined reaches a file, and
// that part's name; -1 (errno set) when the walk fails or the path has no last part to name.
int openConfinedParent(const std::string &path, std::string &leaf) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    leaf = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") return failConfined(EINVAL);
    const std::string parent = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : trimmed.substr(0, slash);
    return openConfined(parent.c_str(), O_RDONLY | O_DIRECTORY, 0);
}

// A descriptor closed when the scope ends.
class ConfinedDescriptor {
  public:
    explicit ConfinedDescriptor(int fd) : fd_(fd) {}
    ConfinedDescriptor(const ConfinedDescriptor &) = delete;
    ConfinedDescriptor &operator=(const ConfinedDescriptor &) = delete;
    ~ConfinedDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

int statConfined(const std::string &path, struct stat &info) {
#if defined(O_PATH)
    const ConfinedDescriptor fd(openConfined(path.c_str(), O_PATH, 0));
#else
    const ConfinedDescriptor fd(openConfined(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0));
#endif
    if (fd.get() < 0) return errno;
    return ::fstat(fd.get(), &info) == 0 ? 0 : errno;
}

int unlinkConfined(const std::string &path) {
    std::string leaf;
    const ConfinedDescriptor parent(openConfinedParent(path, leaf));
    if (parent.get() < 0) return errno;
    return ::unlinkat(parent.get(), leaf.c_str(), 0) == 0 ? 0 : errno;
}

int unlinkConfinedWithCompanions(const std::string &path,
                                 std::initializer_list<const char *> suffixes) {
    std::string leaf;
    const ConfinedDescriptor parent(openConfinedParent(path, leaf));
    if (parent.get() < 0) return errno;
    std::vector<std::string> companions;
    companions.reserve(suffixes.size());
    for (const char *suffix : suffixes) companions.push_back(leaf + suffix);
    if (::unlinkat(parent.get(), leaf.c_str(), 0) != 0) return errno;
    for (const std::string &companion : companions) ::unlinkat(parent.get(), companion.c_str(), 0);
    ::fsync(parent.get());
    return 0;
}

int renameConfined(const std::string &from, const std::string &to, bool replace) {
    std::string fromLeaf, toLeaf;
    const ConfinedDescriptor fromParent(openConfinedParent(from, fromLeaf));
    if (fromParent.get() < 0) return errno;
    const ConfinedDescriptor toParent(openConfinedParent(to, toLeaf));
    if (toParent.get() < 0) return errno;
    // From here on nothing allocates: a rename that took place is never reported as failed for
    // want of memory, and the directory it changed is flushed through the descriptor held.
    if (replace) {
        if (::renameat(fromParent.get(), fromLeaf.c_str(), toParent.get(), toLeaf.c_str()) != 0)
            return errno;
        ::fsync(toParent.get());
        return 0;
    }
#if defined(RENAME_NOREPLACE)
    if (::renameat2(fromParent.get(), fromLeaf.c_str(), toParent.get(), toLeaf.c_str(),
                    RENAME_NOREPLACE) == 0) {
        ::fsync(toParent.get());
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // File systems without an atomic no-replace rename: a hard link is exclusive too.
    if (::linkat(fromParent.get(), fromLeaf.c_str(), toParent.get(), toLeaf.c_str(), 0) != 0)
        return errno;
    ::unlinkat(fromParent.get(), fromLeaf.c_str(), 0);
    ::fsync(toParent.get());
    ::fsync(fromParent.get());
    return 0;
}

int makeDirectoriesConfined(const std::string &path, unsigned mode) {
    {
        const ConfinedDescriptor existing(openConfined(path.c_str(), O_RDONLY | O_DIRECTORY, 0));
        if (existing.get() >= 0) return 0;
        if (errno != ENOENT) return errno;
    }
    std::string leaf;
    int parent = openConfinedParent(path, leaf);
    if (parent < 0 && errno == ENOENT) {
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return ENOENT;
        if (const int error = makeDirectoriesConfined(path.substr(0, slash), mode)) return error;
        parent = openConfinedParent(path, leaf);
    }
    const ConfinedDescriptor held(parent);
    if (held.get() < 0) return errno;
    if (::mkdirat(held.get(), leaf.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

int syncDirectoryConfined(const std::string &directory) {
    const ConfinedDescriptor fd(openConfined(directory.c_str(), O_RDONLY | O_DIRECTORY, 0));
    if (fd.get() < 0) return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

bool takeEngineOpenOutOfMemory() {
    const bool outOfMemory = engineOpenOutOfMemory;
    engineOpenOutOfMemory = false;
    return outOfMemory;
}

void confineDatabaseEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs *system = sqlite3_vfs_find(nullptr);
        if (system != nullptr && system->iVersion >= 3 && system->xSetSystemCall != nullptr)
            system->xSetSystemCall(system, "open",
                                   reinterpret_cast<sqlite3_syscall_ptr>(&confinedEngineOpen));
    });
}

}  // namespace vantra::os
#endif
