// The list of servers the platform knows (ZKServerList), merged over the ports of "Ports".
#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "vantra/vruntime.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/lists/listiter.h"
#include "zksupp/servers/servers.h"
#include "zksupp/users/users.h"

namespace {

// The cursor position that stands before the list, where the local-server name is given out.
constexpr uint16_t kBeforeList = 65535;
// The most characters of the setting "Ports" that are read.
constexpr uint16_t kPortsMax = 150;

std::vector<std::string> portNames(const char *setting) {
    std::vector<std::string> ports;
    std::string_view rest = setting;
    while (true) {
        const std::size_t comma = rest.find(',');
        ports.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return ports;
}

// Appends every entry of `from` to `to`; false when an entry could not be added.
bool appendEntries(VHANDLE to, VHANDLE from) {
    const void *source = OSLockObject(from);
    if (source == nullptr) return false;
    bool ok = true;
    const uint16_t count = ListGetNumEntries(source, VFALSE);
    for (uint16_t i = 0; ok && i < count; ++i) {
        const char *text = nullptr;
        uint16_t length = 0;
        // The source block does not move while `to` grows: they are different blocks.
        ok = ListGetText(source, VFALSE, i, &text, &length) == VNOERROR &&
             ListAddEntry(to, VFALSE, text, length) == VNOERROR;
    }
    OSUnlockObject(from);
    return ok;
}

// The list being built: freed when building it fails part-way, unless handed on.
struct PlatformList {
    VHANDLE handle = 0;
    PlatformList() = default;
    PlatformList(const PlatformList &) = delete;
    PlatformList &operator=(const PlatformList &) = delete;
    ~PlatformList() {
        if (handle != 0) OSMemFree(handle);
    }
    VHANDLE release() {
        const VHANDLE given = handle;
        handle = 0;
        return given;
    }
};

}  // namespace

extern "C" {

void ZKIServerListRemoveDuplicates(VHANDLE list) {
    for (uint16_t i = 0;; ++i) {
        const void *locked = OSLockObject(list);
        if (locked == nullptr || i >= ListGetNumEntries(locked, VFALSE)) {
            if (locked != nullptr) OSUnlockObject(list);
            return;
        }
        const char *text = nullptr;
        uint16_t length = 0;
        ListGetText(locked, VFALSE, i, &text, &length);
        OSUnlockObject(list);
        // Copied unlocked, so that running out of memory here leaves no lock behind; the block
        // moves only when the list is changed below.
        const std::string name(text, length);
        uint16_t j = static_cast<uint16_t>(i + 1);
        while (true) {
            locked = OSLockObject(list);
            const uint16_t count = ListGetNumEntries(locked, VFALSE);
            if (j >= count) {
                OSUnlockObject(list);
                break;
            }
            ListGetText(locked, VFALSE, j, &text, &length);
            const bool same = length == name.size() && strncasecmp(text, name.data(), length) == 0;
            OSUnlockObject(list);
            if (same && ListRemoveEntry(list, VFALSE, j) == VNOERROR) continue;
            ++j;
        }
    }
}

uint32_t ZKIServerListCreate(VHANDLE *list) {
    *list = 0;
    char setting[kPortsMax + 1] = {};
    PlatformList owned;
    VHANDLE &result = owned.handle;
    // A port the platform cannot list is passed over, but running out of memory fails the list:
    // a shorter list would look like servers that do not exist.
    bool outOfMemory = false;
    auto listPort = [&](const char *port, VHANDLE *known) {
        const VSTATUS status = NSGetServerList(port, known);
        if (VERR(status) == VERR_MEMORY) outOfMemory = true;
        if (status != VNOERROR) *known = 0;
    };
    if (OSGetEnvironmentString("Ports", setting, kPortsMax)) {
        for (const std::string &port : portNames(setting)) {
            VHANDLE known = 0;
            listPort(port.c_str(), &known);
            if (outOfMemory) break;
            if (known == 0) continue;
            if (result == 0) {
                result = known;
                continue;
            }
            const bool appended = appendEntries(result, known);
            OSMemFree(known);
            if (!appended) {
                outOfMemory = true;
                break;
            }
        }
    } else {
        listPort(nullptr, &result);
    }
    if (outOfMemory) return ZKFAIL_OUT_OF_MEMORY;
    if (result != 0) {
        ZKIServerListRemoveDuplicates(result);
    } else if (ListAllocate(VFALSE, &result) != VNOERROR) {
        return ZKFAIL_OUT_OF_MEMORY;
    }
    *list = owned.release();
    return ZKSUCCESS;
}

void ZKIServerClearList(SESSION *session) {
    TextListRelease(&session->serverList);
}

ZKSTATUS ZKServerList(uint32_t mode, char *serverName) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        if (serverName == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        serverName[0] = '\0';
        TEXTLISTCURSOR &cursor = session->serverList;
        const bool hasLocal = session->localServerName != nullptr;
        if (cursor.list == nullptr || mode == ZKLIST_FIRST) {
            TextListRelease(&cursor);
            if (mode == ZKLIST_CURRENT) return ZKError(ZKFAIL_DATA_UNAVAIL);
            VHANDLE list = 0;
            if (const uint32_t status = ZKIServerListCreate(&list); status != ZKSUCCESS)
                return ZKError(status);
            TextListCopy(list, &cursor);  // takes the platform's list in every case
            if (cursor.list == nullptr) return ZKError(ZKFAIL_OUT_OF_MEMORY);
            cursor.position = kBeforeList;
        } else if (hasLocal &&
                   (mode == ZKLIST_REWIND || (mode == ZKLIST_LAST && cursor.count == 0) ||
                    (mode == ZKLIST_PREVIOUS && cursor.position == 1) ||
                    (mode == ZKLIST_CURRENT && cursor.position == kBeforeList))) {
            cursor.position = kBeforeList;
        }
        if (cursor.position == kBeforeList) {
            cursor.position = 0;
            if (hasLocal) {
                const std::size_t length =
                    strnlen(session->localServerName, ZKMAXLEN_SERVER_NAME - 1);
                std::memcpy(serverName, session->localServerName, length);
                serverName[length] = '\0';
                return ZKSUCCESS;
            }
        }
        // The whole entry is read: a server name too long for the output is refused, never cut
        // into the name of another server.
        std::vector<char> entry(0x10000);
        const uint32_t status = TextListIterate(&cursor, mode, 1, entry.data(), 0xFFFF);
        if (status != ZKSUCCESS) return ZKError(status);
        if (std::strlen(entry.data()) >= ZKMAXLEN_SERVER_NAME) return ZKError(ZKFAIL_OVERFLOW);
        _FormatUsername(session, entry.data(), serverName);
        return ZKSUCCESS;
    });
}

}  // extern "C"
