/*
 * Sets who may read and write a file from a POSIX-style mode and reports success as a bool.
 * Elsewhere than on Windows this is a plain chmod; on Windows the mode is translated into an
 * access list with at most one entry for the current user and one for Everyone.
 */
#include "testsupport/file_access.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>

#include <vector>
#else
#include <sys/stat.h>
#endif

namespace archivon_test {

#if defined(_WIN32)
namespace {

// Execute bits and higher bits are ignored, so 6 and 7 both give read and write.
DWORD fileAccessRights(unsigned bits) {  // bits: 4 read, 2 write
    return ((bits & 4) != 0 ? GENERIC_READ : 0) | ((bits & 2) != 0 ? GENERIC_WRITE : 0);
}

}  // namespace

bool setFileAccess(const std::string &path, unsigned mode) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // `user` must outlive the building of the list, because the SID pointer in TOKEN_USER points
    // into this same buffer.
    std::vector<unsigned char> user(size);
    const bool known = size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    if (!known) return false;
    DWORD worldSize = SECURITY_MAX_SID_SIZE;
    std::vector<unsigned char> world(worldSize);
    if (!::CreateWellKnownSid(WinWorldSid, nullptr, world.data(), &worldSize)) return false;

    EXPLICIT_ACCESSW entries[2] = {};
    ULONG count = 0;
    const auto grant = [&](DWORD rights, PSID sid) {
        // No rights means no entry, so mode 0600 yields a list with the user's entry alone.
        if (rights == 0) return;
        EXPLICIT_ACCESSW &entry = entries[count++];
        entry.grfAccessPermissions = rights;
        entry.grfAccessMode = GRANT_ACCESS;
        entry.grfInheritance = NO_INHERITANCE;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entry.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    };
    grant(fileAccessRights(mode >> 6), reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid);
    // Group and others share the Everyone entry, which gets the union of their bits: 0640 gives
    // Everyone read.
    grant(fileAccessRights((mode >> 3) | mode), world.data());
    PACL acl = nullptr;
    if (::SetEntriesInAclW(count, entries, nullptr, &acl) != ERROR_SUCCESS) return false;
    // UTF-16 never needs more units than UTF-8 has bytes, so the path's size plus the terminator
    // is enough.
    std::wstring wide(path.size() + 1, L'\0');
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(),
                                             static_cast<int>(wide.size()));
    if (length <= 0) {
        ::LocalFree(acl);
        return false;
    }
    // The list replaces the file's whole list, inherited entries included.
    SECURITY_DESCRIPTOR descriptor;
    // The protected flag keeps the parent directory's entries from being inherited. The descriptor
    // only points to `acl`, which is therefore freed after the call that applies it.
    const bool set =
        ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        ::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
        ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) &&
        ::SetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, &descriptor);
    ::LocalFree(acl);
    return set;
}
#else
bool setFileAccess(const std::string &path, unsigned mode) {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}
#endif

}  // namespace archivon_test
