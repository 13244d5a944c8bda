/*
 * Finds the ID file the settings name and answers two questions from it: the process's name, from
 * the public part, and the opened ID, which needs the password. Both answers are kept in one
 * record guarded by a mutex and hold only while path and file stamp match; the opened ID also
 * needs the same password digest. Settings and password are looked up on each call, so a change to
 * them takes effect without forgetIdInUse.
 */
#include "identity/id_in_use.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "identity/crypto_ready.h"
#include "identity/id_files_io.h"
#include "identity/id_names.h"
#include "os/confined_open.h"
#include "os/file_ops.h"
#include "runtime/runtime.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

// What identifies one version of a file: a change of any of its parts means it was replaced.
using FileStamp = os::FileVersion;

bool stampOf(const std::string &path, FileStamp &out) {
    return os::versionOfPath(path, out) == 0;
}

struct Kept {
    std::mutex mutex;
    // The name of the last ID file read.
    std::string namePath;
    // Taken before the file is read: if the file is replaced in between, the stamp kept is the
    // older one and the next call reads again.
    FileStamp nameStamp;
    std::string name;
    // The last ID opened (or refused) with a password.
    std::string openPath;
    FileStamp openStamp;
    SecretBytes openDigest;
    // Refusals are kept as well; then this holds the error and `opened` is null.
    VSTATUS openStatus = VNOERROR;
    // Callers get a share of their own, so dropping or replacing the kept ID does not take the
    // keys from under them.
    std::shared_ptr<const OpenedId> opened;
};

// Never destroyed: other units may ask for the name while the process exits.
Kept &kept() {
    static Kept *const instance = new Kept;
    return *instance;
}

// An empty setting counts as absent, so "ServerKeyFileName=" lets the next source decide.
std::optional<std::string> nonEmptySetting(const char *name) {
    auto value = getSetting(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// The digest of the password in a password file.
VSTATUS passwordFromFile(const std::string &path, SecretBytes &digest) {
    SecretBytes text;
    if (VSTATUS status = readPasswordFile(path, text); status != VNOERROR) return status;
    // readPasswordFile refuses a NUL inside the line and puts one after it, so strlen gives the
    // exact length.
    digest = passwordDigest(reinterpret_cast<const char *>(text.data()),
                            std::strlen(reinterpret_cast<const char *>(text.data())));
    return VNOERROR;
}

// The first setting that is not empty decides. A value that cannot be made canonical is used as
// written; it does not make the search go on to "KeyFileOwner".
std::optional<std::string> settingsName() {
    for (const char *setting : {"ServerName", "KeyFileOwner"}) {
        if (auto value = nonEmptySetting(setting)) {
            auto canonical = canonicalName(*value);
            return canonical ? *canonical : *value;
        }
    }
    return std::nullopt;
}

}  // namespace

VSTATUS idFileStatus(VSTATUS status) {
    return status == VERR_NOEXIST || status == VERR_IO ? VSTATUS{VERR_ID_FILE_MISSING} : status;
}

// The first setting that is not empty decides even when its path resolves to nothing, so callers
// must tell two cases apart: no value means no ID is configured, an empty string means the
// configured one cannot be reached.
std::optional<std::string> idInUsePath() {
    for (const char *setting : {kServerKeyFileSetting, kKeyFileSetting}) {
        if (auto value = nonEmptySetting(setting)) return resolveIdPath(*value);
    }
    return std::nullopt;
}

VSTATUS readPasswordFile(const std::string &path, SecretBytes &text) {
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) ::close(fd);
        }
    } file{os::openConfined(path.c_str(), O_RDONLY | os::kOpenNoInherit | os::kOpenNoTerminal, 0)};
    if (file.fd < 0) return VERR_ID_PASSWORD_FILE;
    struct stat info {};
    // A password others can read is no secret; one others can write is not the owner's choice.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || !os::privateToUser(file.fd))
        return VERR_ID_PASSWORD_FILE;
    try {
        // Read straight into secret memory; only the first line counts.
        SecretBytes buffer(kMaxPasswordBytes + 2);
        size_t length = 0;
        // The buffer has two bytes more than the longest password, room for its CR LF. If it fills
        // without a newline, the line still counts as at least one byte too long after a CR is
        // dropped, and is refused below.
        while (length < buffer.size() && std::memchr(buffer.data(), '\n', length) == nullptr) {
            const auto n = ::read(file.fd, buffer.data() + length, buffer.size() - length);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return VERR_ID_PASSWORD_FILE;
            if (n == 0) break;
            length += static_cast<size_t>(n);
        }
        const auto *end =
            static_cast<const unsigned char *>(std::memchr(buffer.data(), '\n', length));
        size_t line = end != nullptr ? static_cast<size_t>(end - buffer.data()) : length;
        // For "pw\r\n" the newline is at index 3, so `line` is 3 and becomes 2 without the CR.
        if (line > 0 && buffer.data()[line - 1] == '\r') --line;
        // A NUL within the line would make strlen cut the password short, so it is refused
        // instead.
        if (line > kMaxPasswordBytes || std::memchr(buffer.data(), '\0', line) != nullptr)
            return VERR_ID_PASSWORD_FILE;
        SecretBytes result(line + 1);
        std::memcpy(result.data(), buffer.data(), line);
        text = std::move(result);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS processUserName(std::string &name) {
    if (!platformInitialised()) return VERR_NOT_INITIALIZED;
    const auto path = idInUsePath();
    // The settings' names serve only when no ID file is configured. A configured file that is
    // missing is an error, so the process never quietly acts under another name.
    if (!path) {
        auto fallback = settingsName();
        if (!fallback) return VERR_ID_NO_ID;
        name = *fallback;
        return VNOERROR;
    }
    if (path->empty()) return VERR_ID_FILE_MISSING;
    FileStamp stamp;
    if (!stampOf(*path, stamp)) return VERR_ID_FILE_MISSING;
    Kept &k = kept();
    {
        // The lock is not held while the file is read. Two threads may both read it, which costs
        // little as no key is derived.
        std::lock_guard<std::mutex> guard(k.mutex);
        if (k.namePath == *path && k.nameStamp == stamp) {
            name = k.name;
            return VNOERROR;
        }
    }
    IdPublic pub;
    if (VSTATUS status = readIdPublic(*path, pub); status != VNOERROR)
        return idFileStatus(status);
    std::lock_guard<std::mutex> guard(k.mutex);
    k.namePath = *path;
    k.nameStamp = stamp;
    k.name = pub.name();
    name = k.name;
    return VNOERROR;
}

VSTATUS idInUsePassword(SecretBytes &digest) {
    try {
        // A configured password file is final: when it fails, neither the environment nor the
        // empty password is tried.
        if (auto file = nonEmptySetting(kPasswordFileSetting)) {
            const std::string path = resolveIdPath(*file);
            if (path.empty()) return VERR_ID_PASSWORD_FILE;
            return passwordFromFile(path, digest);
        }
        if (const char *password = std::getenv(kPasswordVariable)) {
            const size_t length = std::strlen(password);
            if (length > kMaxPasswordBytes) return VERR_BAD_PARAM;
            digest = passwordDigest(password, length);
            return VNOERROR;
        }
        digest = passwordDigest("", 0);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS loadIdInUse(std::shared_ptr<const OpenedId> &out) {
    if (!platformInitialised()) return VERR_NOT_INITIALIZED;
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    const auto path = idInUsePath();
    if (!path) return VERR_ID_NO_ID;
    if (path->empty()) return VERR_ID_FILE_MISSING;
    SecretBytes digest;
    // Fetched before the kept answer is looked at, because the digest is part of what must match.
    if (VSTATUS status = idInUsePassword(digest); status != VNOERROR) return status;
    FileStamp stamp;
    if (!stampOf(*path, stamp)) return VERR_ID_FILE_MISSING;

    // Held across the key derivation, so parallel first uses derive once.
    Kept &k = kept();
    std::lock_guard<std::mutex> guard(k.mutex);
    // The sizes must be compared first: sodium_memcmp reads digest.size() bytes from both sides,
    // and the kept digest is empty before the first use and after forgetIdInUse.
    if (k.openPath == *path && k.openStamp == stamp && k.openDigest.size() == digest.size() &&
        sodium_memcmp(k.openDigest.data(), digest.data(), digest.size()) == 0) {
        if (k.openStatus != VNOERROR) return k.openStatus;
        out = k.opened;
        return VNOERROR;
    }
    auto opened = std::make_shared<OpenedId>();
    const VSTATUS status = idFileStatus(openIdFile(*path, digest, *opened));
    // Only answers about this file and this password are kept; a missing or unreadable file is
    // asked again next time.
    if (status == VNOERROR || status == VERR_ID_BAD_PASSWORD || status == VERR_ID_BAD_FILE ||
        status == VERR_ID_VERSION) {
        k.openPath = *path;
        k.openStamp = stamp;
        k.openDigest = std::move(digest);
        k.openStatus = status;
        // A refusal stores null here, which also lets go of the keys kept for an earlier file or
        // password.
        k.opened = status == VNOERROR ? std::shared_ptr<const OpenedId>(opened) : nullptr;
    }
    if (status != VNOERROR) return status;
    out = std::move(opened);
    return VNOERROR;
}

// Clearing the paths is enough to make both lookups miss, since an empty path is turned away
// before either comparison; the stamps can stay. An ID already handed out lives until its last
// holder releases it.
void forgetIdInUse() {
    Kept &k = kept();
    std::lock_guard<std::mutex> guard(k.mutex);
    k.namePath.clear();
    k.name.clear();
    k.openPath.clear();
    k.openDigest = SecretBytes();
    k.openStatus = VNOERROR;
    k.opened.reset();
}

}  // namespace vantra::identity
