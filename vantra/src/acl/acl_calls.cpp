// The ACL calls on an ACL in a memory handle.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "acl/acl_handle.h"
#include "acl/acl_history.h"
#include "acl/acl_lookup.h"
#include "acl/acl_model.h"
#include "runtime/call_boundary.h"
#include "vantra/vacl.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra::acl {
namespace {

// Lists the set roles by number, counted from 1 while the bits count from 0: bits 0 and 9 give "1
// 10".
std::string rolesText(const ACL_ROLES &roles) {
    std::string text;
    for (int i = 0; i < ACL_ROLE_COUNT; ++i)
        if (ACL_ROLE_IS_SET(&roles, i)) text += (text.empty() ? "" : " ") + std::to_string(i + 1);
    return text.empty() ? "none" : text;
}

// `digits` is the least width, padded with zeros. The longest result, 0x and eight digits with the
// NUL, is 11 bytes and fits the buffer.
std::string flagsText(uint32_t flags, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(flags));
    return text;
}

bool empty(const char *text) {
    return text == nullptr || text[0] == '\0';
}

}  // namespace

}  // namespace vantra::acl

using namespace vantra;
using namespace vantra::acl;

extern "C" VSTATUS ACLCreate(VHANDLE *handle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (handle == nullptr) return VERR_BAD_PARAM;
        *handle = VNULLHANDLE;

        Acl acl;
        VSTATUS st = newDatabaseAcl(acl);
        return st == VNOERROR ? newAclHandle(acl, *handle) : st;
    });
}

// The loop runs over a local Acl, so a change the callback makes through the handle does not
// affect the entries still to come. The name and roles pointers lead into that local copy and end
// with this call. Any status other than VNOERROR from the callback stops the loop and is returned.
extern "C" VSTATUS ACLEnumEntries(VHANDLE handle, ACLENTRYPROC callback, void *context) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (callback == nullptr) return VERR_BAD_PARAM;

        Acl acl;
        VSTATUS st = readAcl(handle, acl);
        if (st != VNOERROR) return st;
        for (const Entry &entry : acl.entries) {
            st = callback(context, entry.name.c_str(), entry.level, &entry.roles, entry.flags);
            if (st != VNOERROR) return st;
        }
        return VSTATUS{VNOERROR};
    });
}

extern "C" VSTATUS ACLAddEntry(VHANDLE handle, const char *name, uint16_t level,
                               const ACL_ROLES *roles, uint16_t flags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        Entry entry;
        VSTATUS st = entryName(name, entry.name);
        if (st != VNOERROR) return st;
        if (level > ACL_LEVEL_HIGHEST) return VSTATUS{VERR_ACL_LEVEL};
        entry.level = level;
        // Unknown flag bits are dropped, not refused: 0x0200 becomes 0. They must not be stored,
        // because decodeAcl rejects a block with an entry flag outside the mask.
        entry.flags = flags & ACL_FLAGS_MASK;
        if (roles != nullptr) entry.roles = *roles;
        return modifyAcl(handle, [&](Acl &acl) -> VSTATUS {
            if (findEntry(acl, entry.name)) return VERR_ACL_EXISTS;
            // The block keeps the entry count in 16 bits, so 65535 entries are the most it can
            // describe.
            if (acl.entries.size() >= UINT16_MAX) return VERR_MEMORY;
            recordChange(acl, "added " + entry.name + " as " + levelName(entry.level));
            insertEntry(acl, entry);
            return VNOERROR;
        });
    });
}

extern "C" VSTATUS ACLDeleteEntry(VHANDLE handle, const char *name) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // A null or empty name gives an empty key, which the lambda answers with VERR_ACL_NO_ENTRY
        // without searching.
        std::string key = empty(name) ? std::string() : matchKey(name);
        return modifyAcl(handle, [&](Acl &acl) -> VSTATUS {
            auto index = key.empty() ? std::nullopt : findEntry(acl, key);
            if (!index) return VERR_ACL_NO_ENTRY;
            // Recorded before the erase, while the entry's stored name can still be read.
            recordChange(acl, "deleted " + acl.entries[*index].name);
            acl.entries.erase(acl.entries.begin() + static_cast<std::ptrdiff_t>(*index));
            return VNOERROR;
        });
    });
}

extern "C" VSTATUS ACLUpdateEntry(VHANDLE handle, const char *oldName, uint16_t updateFlags,
                                  const char *newName, uint16_t level, const ACL_ROLES *roles,
                                  uint16_t flags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Bits outside ACL_UPDATE_ALL are ignored, and a request with nothing left to update is
        // refused.
        uint16_t bits = updateFlags & ACL_UPDATE_ALL;
        if (bits == 0) return VERR_BAD_PARAM;

        // Without an old name the new name names the entry to change.
        const char *target = empty(oldName) ? newName : oldName;
        if (empty(target)) return VSTATUS{VERR_ACL_NO_ENTRY};
        std::string key = matchKey(target), renamed;
        if (bits & ACL_UPDATE_NAME) {
            VSTATUS st = entryName(newName, renamed);
            if (st != VNOERROR) return st;
        }
        // Level and roles are checked only when their bit asks for them, so callers may pass
        // anything for the parts they leave alone.
        if ((bits & ACL_UPDATE_LEVEL) && level > ACL_LEVEL_HIGHEST) return VSTATUS{VERR_ACL_LEVEL};
        if ((bits & ACL_UPDATE_ROLES) && roles == nullptr) return VSTATUS{VERR_BAD_PARAM};
        return modifyAcl(handle, [&](Acl &acl) -> VSTATUS {
            auto index = findEntry(acl, key);
            if (!index) return VERR_ACL_NO_ENTRY;
            // The changes go into a copy, so a name clash found below returns with the list
            // untouched.
            Entry entry = acl.entries[*index];
            std::string what = "changed " + entry.name;
            if (bits & ACL_UPDATE_NAME) {
                auto other = findEntry(acl, renamed);
                // Finding the entry itself is no clash: a rename from "a" to "A" matches its own
                // entry and must be let through.
                if (other && *other != *index) return VERR_ACL_EXISTS;
                if (renamed != entry.name) what = "renamed " + entry.name + " to " + renamed;
                entry.name = renamed;
            }
            // Each part starts with a comma and a space, and the first comma is cut off when the
            // parts are joined to the text. Level Author with flags 1 on entry A gives "changed A:
            // level Author, flags 0x0001".
            std::string details;
            if (bits & ACL_UPDATE_LEVEL) {
                entry.level = level;
                details += std::string(", level ") + levelName(level);
            }
            if (bits & ACL_UPDATE_ROLES) {
                entry.roles = *roles;
                details += ", roles " + rolesText(entry.roles);
            }
            if (bits & ACL_UPDATE_FLAGS) {
                entry.flags = flags & ACL_FLAGS_MASK;
                details += ", flags " + flagsText(entry.flags, 4);
            }
            if (!details.empty()) what += ":" + details.substr(1);
            recordChange(acl, what);
            // Taken out and inserted again instead of overwritten, because a new name may belong
            // elsewhere in the order that decodeAcl insists on.
            acl.entries.erase(acl.entries.begin() + static_cast<std::ptrdiff_t>(*index));
            insertEntry(acl, std::move(entry));
            return VNOERROR;
        });
    });
}

// Each output pointer may be null. The level, roles and flags are written only on success, while
// the list handle is cleared at the start. Each step runs only when the one before it succeeded,
// so the first error is the one returned.
extern "C" VSTATUS ACLLookupAccess(VHANDLE handle, VHANDLE namesList, uint16_t *level,
                                   ACL_ROLES *roles, uint16_t *flags, VHANDLE *roleNames) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (roleNames != nullptr) *roleNames = VNULLHANDLE;

        std::vector<std::string> names;
        VSTATUS st = readNamesList(namesList, names);
        Acl acl;
        if (st == VNOERROR) st = readAcl(handle, acl);
        Access access;
        if (st == VNOERROR) st = effectiveAccess(acl, names, access);
        if (st != VNOERROR) return st;
        if (roleNames != nullptr) {
            // The list is built under a local handle and handed over when complete. If an addition
            // fails it is freed here, so the caller never owns a partial list.
            VHANDLE list = VNULLHANDLE;
            if ((st = ListAllocate(VFALSE, &list)) != VNOERROR) return st;
            for (const std::string &role : roleNamesOf(acl, access.roles))
                if ((st = ListAddEntry(list, VFALSE, role.data(),
                                       static_cast<uint16_t>(role.size()))) != VNOERROR) {
                    OSMemFree(list);
                    return st;
                }
            *roleNames = list;
        }
        // Written after the list is built, so a failure there leaves these outputs as they were.
        if (level != nullptr) *level = access.level;
        if (roles != nullptr) *roles = access.roles;
        if (flags != nullptr) *flags = access.flags;
        return VSTATUS{VNOERROR};
    });
}

extern "C" VSTATUS ACLGetPrivName(VHANDLE handle, uint16_t index, char *buffer) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (buffer == nullptr) return VERR_BAD_PARAM;
        // Emptied before the index check, so the caller holds a valid empty string after any later
        // error.
        buffer[0] = '\0';
        if (index >= ACL_ROLE_COUNT) return VERR_ACL_ROLE_INDEX;

        Acl acl;
        VSTATUS st = readAcl(handle, acl);
        if (st != VNOERROR) return st;
        const std::string &name = acl.roleNames[index];
        std::memcpy(buffer, name.c_str(), name.size() + 1);  // at most 17 bytes and the NUL
        return VSTATUS{VNOERROR};
    });
}

// The index counts from 0, while the history text counts from 1: index 0 is "role 1". A null or
// empty name removes the role's name.
extern "C" VSTATUS ACLSetPrivName(VHANDLE handle, uint16_t index, const char *name) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (index >= ACL_ROLE_COUNT) return VERR_ACL_ROLE_INDEX;
        std::string text = name == nullptr ? std::string() : std::string(name);
        if (text.size() > ACL_ROLE_NAME_MAX) return VERR_ACL_ROLE_NAME;

        return modifyAcl(handle, [&](Acl &acl) -> VSTATUS {
            // Setting the name it already has succeeds without a history record, so repeated calls
            // do not push older changes out.
            if (acl.roleNames[index] == text) return VNOERROR;
            std::string role = "role " + std::to_string(index + 1);
            recordChange(acl, text.empty() ? role + " name removed" : role + " named " + text);
            acl.roleNames[index] = text;
            return VNOERROR;
        });
    });
}

// The buffer's size is not passed in, so the caller must provide 256 bytes: a name of up to 255
// and its NUL.
extern "C" VSTATUS ACLGetAdminServer(VHANDLE handle, char *buffer) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (buffer == nullptr) return VERR_BAD_PARAM;
        buffer[0] = '\0';

        Acl acl;
        VSTATUS st = readAcl(handle, acl);
        if (st != VNOERROR) return st;
        std::memcpy(buffer, acl.adminServer.c_str(),
                    acl.adminServer.size() + 1);  // <= 256 bytes
        return VSTATUS{VNOERROR};
    });
}

extern "C" VSTATUS ACLSetAdminServer(VHANDLE handle, const char *name) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::string text = name == nullptr ? std::string() : std::string(name);
        // Counts bytes, not characters, to match the length limit that decodeAcl applies to this
        // field.
        if (text.size() > ACL_NAME_MAX) return VERR_ACL_NAME;

        return modifyAcl(handle, [&](Acl &acl) -> VSTATUS {
            if (acl.adminServer == text) return VNOERROR;
            recordChange(acl, text.empty() ? "administration server removed"
                                           : "administration server set to " + text);
            acl.adminServer = text;
            return VNOERROR;
        });
    });
}

extern "C" VSTATUS ACLGetFlags(VHANDLE handle, uint32_t *flags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (flags == nullptr) return VERR_BAD_PARAM;
        *flags = 0;

        Acl acl;
        VSTATUS st = readAcl(handle, acl);
        // On an error the caller sees 0, set above, along with the status.
        if (st == VNOERROR) *flags = acl.flags;
        return st;
    });
}

extern "C" VSTATUS ACLSetFlags(VHANDLE handle, uint32_t flags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return modifyAcl(handle, [&](Acl &acl) -> VSTATUS {
            if (acl.flags == flags) return VNOERROR;
            // Eight digits for the 32-bit ACL flag word, where an entry's 16-bit flags are shown
            // with four.
            recordChange(acl, "flags set to " + flagsText(flags, 8));
            // All 32 bits are kept as given; unlike entry flags, this word is not masked here or
            // checked by decodeAcl.
            acl.flags = flags;
            return VNOERROR;
        });
    });
}

extern "C" VSTATUS ACLGetHistory(VHANDLE handle, VHANDLE *history, uint16_t *count) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (history == nullptr || count == nullptr) return VERR_BAD_PARAM;
        *history = VNULLHANDLE;
        *count = 0;

        Acl acl;
        VSTATUS st = readAcl(handle, acl);
        // An ACL without history succeeds with a null handle and a count of 0. Otherwise the
        // caller must free the handle.
        return st == VNOERROR ? historyBlock(acl, *history, *count) : st;
    });
}
