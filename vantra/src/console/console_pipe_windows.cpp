// The server console's named pipe on Windows: its name, its instances, the client's connection,
// the check of the process at the other end, and reads and writes with a time limit (overlapped
// I/O that is cancelled when the limit passes).
#if defined(_WIN32)
#include "console/console_pipe_windows.h"

#include <fcntl.h>
#include <io.h>
#include <sodium.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "console/console_socket.h"
#include "os/wide_path.h"
#include "vantra/vstatus.h"

namespace vantra::console {

namespace {

// Time limits set by setTimeouts, by descriptor (each side sets its own right after connecting);
// a pipe without one waits this long.
constexpr DWORD kDefaultPipeTimeoutMs = 30000;
std::mutex g_pipeTimeoutMutex;
std::map<int, DWORD> g_pipeTimeouts;

// How long a client waits for a busy server to offer its next instance.
constexpr DWORD kPipeBusyWaitMs = 5000;

DWORD pipeTimeoutOf(int fd) {
    std::lock_guard lock(g_pipeTimeoutMutex);
    auto found = g_pipeTimeouts.find(fd);
    return found == g_pipeTimeouts.end() ? kDefaultPipeTimeoutMs : found->second;
}

HANDLE pipeHandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The user a token names, copied into `storage`; null when it cannot be read.
PSID consoleTokenUser(HANDLE token, std::vector<unsigned char> &storage) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return nullptr;
    storage.resize(size);
    if (!::GetTokenInformation(token, TokenUser, storage.data(), size, &size)) return nullptr;
    return reinterpret_cast<TOKEN_USER *>(storage.data())->User.Sid;
}

// The user the process `pid` runs as; null when it cannot be read.
PSID consoleProcessUser(DWORD pid, std::vector<unsigned char> &storage) {
    HANDLE process = pid == ::GetCurrentProcessId()
                         ? ::GetCurrentProcess()
                         : ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return nullptr;
    HANDLE token = nullptr;
    PSID user = nullptr;
    if (::OpenProcessToken(process, TOKEN_QUERY, &token)) {
        user = consoleTokenUser(token, storage);
        ::CloseHandle(token);
    }
    if (process != ::GetCurrentProcess()) ::CloseHandle(process);
    return user;
}

// One read or write on an overlapped pipe within `limit`; the bytes moved, -1 on an error, a
// broken pipe or the time limit (the operation is then cancelled).
long pipeTransfer(HANDLE pipe, void *buffer, DWORD size, bool reading, DWORD limit) {
    OVERLAPPED request{};
    request.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (request.hEvent == nullptr) return -1;
    DWORD moved = 0;
    const BOOL done = reading ? ::ReadFile(pipe, buffer, size, nullptr, &request)
                              : ::WriteFile(pipe, buffer, size, nullptr, &request);
    bool ok = true;
    if (!done) {
        if (::GetLastError() == ERROR_IO_PENDING) {
            if (::WaitForSingleObject(request.hEvent, limit) != WAIT_OBJECT_0) {
                ::CancelIo(pipe);
                ok = false;
            }
        } else {
            ok = false;
            ::CloseHandle(request.hEvent);
            return -1;
        }
    }
    // Waits for the end of the operation, cancelled or not: the buffer is the caller's.
    if (!::GetOverlappedResult(pipe, &request, &moved, TRUE)) ok = false;
    ::CloseHandle(request.hEvent);
    return ok ? static_cast<long>(moved) : -1;
}

}  // namespace

std::string socketPath(std::string_view dataDirectory) {
    // One name for every spelling of the directory: its full path, '\' as separator, letters in
    // one case, no separator at its end.
    std::wstring wide = widePath(dataDirectory);
    std::string full(dataDirectory);
    if (!wide.empty()) {
        const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        std::wstring path(size, L'\0');
        if (size != 0 && ::GetFullPathNameW(wide.c_str(), size, path.data(), nullptr) < size) {
            path.resize(std::wcslen(path.c_str()));
            ::CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
            full = utf8Path(path);
        }
    }
    for (char &c : full)
        if (c == '/') c = '\\';
    while (full.size() > 3 && full.back() == '\\') full.pop_back();
    unsigned char digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(full.data()),
                       full.size(), nullptr, 0);
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string("\\\\.\\pipe\\vantra-console-") + hex;
}

HANDLE makePipeInstance(const std::string &name, bool first) {
    // An access list that lets this process's user alone open the pipe or make instances of it.
    std::vector<unsigned char> userStorage;
    PSID user = consoleProcessUser(::GetCurrentProcessId(), userStorage);
    if (user == nullptr) return INVALID_HANDLE_VALUE;
    const DWORD aclSize =
        sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(user) - sizeof(DWORD);
    std::vector<unsigned char> aclStorage(aclSize);
    auto *acl = reinterpret_cast<ACL *>(aclStorage.data());
    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) ||
        !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    const std::wstring wide = widePath(name);
    return ::CreateNamedPipeW(
        wide.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributes);
}

int pipeDescriptor(HANDLE pipe) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(pipe), _O_BINARY);
    if (fd < 0) ::CloseHandle(pipe);
    return fd;
}

VSTATUS connectTo(const std::string &path, int &fd) {
    fd = -1;
    const std::wstring name = widePath(path);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    // A server busy with another console offers its next instance a moment later.
    for (int attempt = 0; attempt < 2 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
        pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe == INVALID_HANDLE_VALUE &&
            (::GetLastError() != ERROR_PIPE_BUSY || !::WaitNamedPipeW(name.c_str(), kPipeBusyWaitMs)))
            break;
    }
    if (pipe == INVALID_HANDLE_VALUE) return VERR_NS_UNREACHABLE;
    fd = pipeDescriptor(pipe);
    return fd < 0 ? VERR_NS_UNREACHABLE : VNOERROR;
}

bool peerTrusted(int fd) {
    HANDLE pipe = pipeHandleOf(fd);
    DWORD flags = 0;
    ULONG peer = 0;
    if (pipe == INVALID_HANDLE_VALUE || !::GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr))
        return false;
    const BOOL known = (flags & PIPE_SERVER_END) != 0 ? ::GetNamedPipeClientProcessId(pipe, &peer)
                                                      : ::GetNamedPipeServerProcessId(pipe, &peer);
    if (!known) return false;
    std::vector<unsigned char> ownStorage, peerStorage;
    PSID own = consoleProcessUser(::GetCurrentProcessId(), ownStorage);
    PSID other = consoleProcessUser(peer, peerStorage);
    return own != nullptr && other != nullptr &&
           (::EqualSid(own, other) || ::IsWellKnownSid(other, WinLocalSystemSid));
}

void setTimeouts(int fd, int milliseconds) {
    std::lock_guard lock(g_pipeTimeoutMutex);
    g_pipeTimeouts[fd] = static_cast<DWORD>(milliseconds);
}

bool writeAll(int fd, std::string_view bytes) {
    HANDLE pipe = pipeHandleOf(fd);
    const DWORD limit = pipeTimeoutOf(fd);
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
        const long written =
            pipeTransfer(pipe, const_cast<char *>(bytes.data()), chunk, false, limit);
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool readExactly(int fd, void *buffer, std::size_t size) {
    HANDLE pipe = pipeHandleOf(fd);
    const DWORD limit = pipeTimeoutOf(fd);
    auto *out = static_cast<char *>(buffer);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 16));
        const long got = pipeTransfer(pipe, out, chunk, true, limit);
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace vantra::console
#endif
