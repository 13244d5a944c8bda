#if defined(_WIN32)
#include <io.h>
#include "os/windows_api.h"
#include <aclapi.h>

#include <cerrno>
#include <vector>

#include "os/file_ops.h"
#include "os/wide_path.h"

namespace vantra::os {

namespace {

// The errno value closest to a Windows error.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_LOCK_VIOLATION:
        case ERROR_IO_PENDING:
            return EWOULDBLOCK;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

int identityOfHandle(HANDLE handle, FileIdentity &out) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return errnoOf(::GetLastError());
    out = {info.dwVolumeSerialNumber,
           (uint64_t{info.nFileIndexHigh} << 32) | uint64_t{info.nFileIndexLow}};
    return 0;
}

// SQLite locks bytes near 1 GiB of a database file, and Windows byte locks are mandatory: this
// layer's whole-file lock is one byte far beyond any file's end, where no read or write goes.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;

}  // namespace

int identityOf(int fd, FileIdentity &out) {
    HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    return identityOfHandle(handle, out);
}

int identityOfPath(const std::string &path, FileIdentity &out) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return ENOENT;
    // No access is asked for, so no sharing mode of another opener can refuse it; directories
    // open too with backup semantics.
    HANDLE handle =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return errnoOf(::GetLastError());
    const int result = identityOfHandle(handle, out);
    ::CloseHandle(handle);
    return result;
}

int lockFile(int fd, LockKind kind, bool wait) {
    HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    DWORD flags = (kind == LockKind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) |
                  (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(handle, flags, 0, 1, 0, &at)) return 0;
    return errnoOf(::GetLastError());
}

int syncFile(int fd) {
    return ::_commit(fd) == 0 ? 0 : errno;
}

int syncDirectory(const std::string &) {
    // The file system journals its directory entries; a directory cannot be opened for flushing
    // without the backup privilege.
    return 0;
}

int renameNoReplace(const std::string &from, const std::string &to) {
    const std::wstring source = widePath(from), target = widePath(to);
    if (source.empty() || target.empty()) return ENOENT;
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    return errnoOf(::GetLastError());
}

int renameReplace(const std::string &from, const std::string &to) {
    const std::wstring source = widePath(from), target = widePath(to);
    if (source.empty() || target.empty()) return ENOENT;
    // A file that another process has open for a moment (a reader of the settings file) cannot
    // be replaced until it is closed again: the replacement is tried again for a short while.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (attempt > 0) ::Sleep(10);
        if (::MoveFileExW(source.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
    }
    return errnoOf(error);
}

int makeDirectory(const std::string &path, unsigned) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return ENOENT;
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return 0;
    return errnoOf(::GetLastError());
}

int makeUniqueDirectory(const std::string &prefix, std::string &path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER counter{};
        ::QueryPerformanceCounter(&counter);
        const std::string candidate = prefix + std::to_string(::GetCurrentProcessId()) + "-" +
                                      std::to_string(counter.QuadPart % 1000000007);
        const int error = makeDirectory(candidate, 0700);
        if (error == 0) {
            path = candidate;
            return 0;
        }
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

int setFileMode(int, unsigned) {
    return 0;
}

void giveOwner(int, const struct stat &) {}

long long readAt(int fd, void *buffer, std::size_t size, long long offset) {
    HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE || size > 0x7FFFFFFF) return -1;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD read = 0;
    if (!::ReadFile(handle, buffer, static_cast<DWORD>(size), &read, &at))
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return read;
}

int versionOfPath(const std::string &path, FileVersion &out) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    if (int error = identityOfPath(path, out.identity)) return error;
    out.size = info.st_size;
    out.modified = int64_t{info.st_mtime} * 1000000000;
    out.changed = int64_t{info.st_ctime} * 1000000000;
    return 0;
}

int factsOf(int fd, FileFacts &out) {
    HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return errnoOf(::GetLastError());
    // File times count 100-nanosecond steps from 1601; 11644473600 seconds lie before 1970.
    const auto unixTime = [](const FILETIME &time, int64_t &seconds, uint32_t &nanos) {
        const int64_t ticks = static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) |
                                                   uint64_t{time.dwLowDateTime});
        seconds = ticks / 10000000 - int64_t{11644473600};
        nanos = static_cast<uint32_t>(ticks % 10000000) * 100;
    };
    out.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                  ::GetFileType(handle) == FILE_TYPE_DISK;
    out.size = (uint64_t{info.nFileSizeHigh} << 32) | uint64_t{info.nFileSizeLow};
    unixTime(info.ftLastWriteTime, out.modifiedSeconds, out.modifiedNanos);
    unixTime(info.ftCreationTime, out.createdSeconds, out.createdNanos);
    return 0;
}

namespace {

// The process's user, as a security identifier copied into `storage`; null when unknown.
PSID processUser(std::vector<unsigned char> &storage) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    storage.resize(size);
    const bool read = size != 0 && ::GetTokenInformation(token, TokenUser, storage.data(), size, &size);
    ::CloseHandle(token);
    return read ? reinterpret_cast<TOKEN_USER *>(storage.data())->User.Sid : nullptr;
}

// Those who may hold a private file: its user, and the system and the Administrators, who can
// take any file of the machine anyway (as root can on UNIX).
bool mayHoldPrivateFile(PSID sid, PSID user) {
    return ::EqualSid(sid, user) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
           ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

}  // namespace

bool privateToUser(int fd) {
    HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::vector<unsigned char> userStorage;
    PSID user = processUser(userStorage);
    if (user == nullptr) return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                          &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    struct Freed {
        PSECURITY_DESCRIPTOR descriptor;
        ~Freed() { ::LocalFree(descriptor); }
    } freed{descriptor};
    // No access list at all lets everyone do everything.
    if (owner == nullptr || dacl == nullptr || !mayHoldPrivateFile(owner, user)) return false;
    // Reading the data, changing it, or changing who may do either.
    constexpr ACCESS_MASK kTelling = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA |
                                     WRITE_DAC | WRITE_OWNER | GENERIC_READ | GENERIC_WRITE |
                                     GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void *entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) return false;
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        // Entries only handed down to new files, and denials, give nobody anything here.
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        // Any other kind (conditions, objects) is not understood, so not trusted.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        if ((allowed->Mask & kTelling) == 0) continue;
        PSID sid = const_cast<DWORD *>(&allowed->SidStart);
        // "Owner rights" stand for the owner, who was checked above.
        if (!mayHoldPrivateFile(sid, user) && !::IsWellKnownSid(sid, WinCreatorOwnerRightsSid))
            return false;
    }
    return true;
}

unsigned long processId() {
    return ::GetCurrentProcessId();
}

void *mapSharedWord(const std::string &) {
    return nullptr;
}

void unmapSharedWord(void *) {}

}  // namespace vantra::os
#endif
