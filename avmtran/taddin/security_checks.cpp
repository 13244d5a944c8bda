// Whether a transaction request is genuine and who it acts for.
//
// A request must be signed, and its signer must be the person who last saved it or a server of
// the domain (a server listed in "$ServersLookup" of one of the address books named by Names).
// Once a request passes, the task records its requester: the last updater when that is a person,
// written into LastUpdatedBy before the task saves the document for the first time (so a value a
// user wrote there never survives), or, when a server saved it last (a forward, a retry, a
// follow-up), the LastUpdatedBy that server recorded. Names written by the transaction classes
// and their rights checks use that requester, never the server that last touched the document.
#include <cstring>
#include <string>
#include <vector>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/addin_trans_mgmt.h"
#include "taddin/trans_items.h"
#include "vantra/vacl.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdesign.h"
#include "zkdocument.h"
#include "zkindex.h"
#include "zkuser.h"

namespace {

constexpr int32_t kMsgInsufficientAccess = 37;   // the request is refused
constexpr int32_t kMsgCannotVerifySecurity = 117;
constexpr int32_t kMsgAccessLookupFailed = 39;
constexpr int32_t kMsgNoAddressBook = 177;
constexpr const char *kServersView = "$ServersLookup";
constexpr const char *kDefaultAddressBook = "names.vsf";
// The longest Names value read (the variable lists the address books).
constexpr uint16_t kNamesSettingMax = 512;

[[noreturn]] void refuse(int32_t messageId) {
    throw MessageFailure{messageId};
}

uint16_t transNote(ZKHANDLE document) {
    uint16_t note = 0;
    if (ZKDocumentGetVantraHandle(document, 0x40000000, &note) != 0) return 0;
    return note;
}

// The last entry of "$UpdatedBy" into `out` (256 bytes); false when there is none or it does not
// fit: a name is never cut, since a cut name could be another person's.
bool readLastUpdater(uint16_t note, char *out, std::size_t size) {
    const uint16_t count = VSFItemGetTextListEntries(note, "$UpdatedBy");
    if (count < 1) return false;
    char entry[1024];
    const uint16_t length = VSFItemGetTextListEntry(note, "$UpdatedBy", static_cast<uint16_t>(count - 1),
                                                    entry, sizeof entry);
    if (length == 0 || length >= size) return false;
    std::memcpy(out, entry, length);
    out[length] = '\0';
    return true;
}

// The address books of the Names setting, in order; "names.vsf" when it is empty.
std::vector<std::string> addressBooks() {
    char names[kNamesSettingMax + 1] = "";
    OSGetEnvironmentString("Names", names, kNamesSettingMax);
    std::vector<std::string> books;
    std::string current;
    for (const char *p = names;; ++p) {
        if (*p == ',' || *p == ' ' || *p == '\0') {
            if (!current.empty()) books.push_back(current);
            current.clear();
            if (*p == '\0') break;
        } else {
            current += *p;
        }
    }
    if (books.empty()) books.emplace_back(kDefaultAddressBook);
    return books;
}

// Closes what a look-up in one address book opened, on every path.
struct AddressBookLookup {
    ZKHANDLE database = 0;
    ZKHANDLE index = 0;
    ~AddressBookLookup() {
        if (index != 0) ZKIndexClose(index);
        if (database != 0) ZKDatabaseClose(database, 0);
    }
};

bool keyFound(ZKHANDLE index, const char *key) {
    ZKINDEXKEY search{};
    search.column = 1;
    search.type = ZKTYPE_TEXT;
    search.value.text = key;
    uint32_t matches = 0;
    return ZKIndexKeySearch(index, 1, &search, 0, &matches) == 0 && matches > 0;
}

// Whether `name` is a key of "$ServersLookup" in `book`. An address book keeps server names in
// canonical or abbreviated form, so both forms of the name are looked for. Returns -1 when the
// book has no such view: the look-up ends there.
int32_t serverListedIn(const std::string &book, const char *name) {
    AddressBookLookup lookup;
    StatusThrowZK(ZKDatabaseOpen(nullptr, book.c_str(), 0, &lookup.database), kMsgNoAddressBook,
                  kDefaultAddressBook);
    StatusThrowZK(ZKIndexOpen(lookup.database, &lookup.index), MSG_ERROR_OPENING_INDEX,
                  kServersView);
    const uint32_t view = ZKViewLocateByName(lookup.database, kServersView);
    if (view == 0) return -1;
    StatusThrowZK(ZKIndexOpenViewFolder(lookup.index, 0, view, ZKOPENVIEWF_FORCE_REBUILD),
                  MSG_ERROR_OPENING_INDEX, kServersView);
    char canonical[ZKMAXLEN_USER_NAME] = "";
    char abbreviated[ZKMAXLEN_USER_NAME] = "";
    if (ZKUserConvertName(ZKUSERCONVERT_CANONICALIZE, name, nullptr, canonical, nullptr) != 0) {
        return keyFound(lookup.index, name) ? 1 : 0;
    }
    if (keyFound(lookup.index, canonical)) return 1;
    if (ZKUserConvertName(ZKUSERCONVERT_ABBREVIATE, canonical, nullptr, abbreviated, nullptr) ==
            0 &&
        std::strcmp(abbreviated, canonical) != 0 && keyFound(lookup.index, abbreviated)) {
        return 1;
    }
    return 0;
}

enum class ServerLookup { Listed, NotListed, Unknown };

// Looks the name up in every address book in turn. Unknown when a book cannot be searched (the
// routine that failed has shown why).
ServerLookup lookUpServer(const char *name) {
    if (name == nullptr || name[0] == '\0') return ServerLookup::NotListed;
    try {
        for (const std::string &book : addressBooks()) {
            const int32_t listed = serverListedIn(book, name);
            if (listed < 0) return ServerLookup::Unknown;
            if (listed > 0) return ServerLookup::Listed;
        }
    } catch (const LibraryFailure &) {
        return ServerLookup::Unknown;
    }
    return ServerLookup::NotListed;
}

void copyName(char *out, std::size_t size, const char *name) {
    const std::size_t length = std::strlen(name);
    if (length >= size) refuse(kMsgCannotVerifySecurity);
    std::memcpy(out, name, length + 1);
}

// The transaction's LastUpdatedBy field is shorter than a name may be: it keeps the name when it
// fits and is empty otherwise (the requester field always holds the whole name).
void keepLastUpdatedBy(char *out, std::size_t size, const char *name) {
    const std::size_t length = std::strlen(name);
    if (length >= size) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, name, length + 1);
}

// A names list of one name (the layout ACLLookupAccess reads), in a memory handle.
VHANDLE namesListOf(const char *name) {
    const std::size_t length = std::strlen(name) + 1;
    VHANDLE list = 0;
    if (OSMemAlloc(0, static_cast<uint32_t>(ACL_NAMES_HEADER_SIZE + length), &list) != VNOERROR) {
        return 0;
    }
    auto *block = static_cast<unsigned char *>(OSLockObject(list));
    std::memset(block, 0, ACL_NAMES_HEADER_SIZE);
    const uint16_t count = 1;
    std::memcpy(block, &count, sizeof count);
    std::memcpy(block + ACL_NAMES_HEADER_SIZE, name, length);
    OSUnlockObject(list);
    return list;
}

}  // namespace

int32_t AddinTransMgmt::CheckSecurity() {
    securityPassed = 0;
    const uint16_t note = transNote(hDoc);
    if (note == 0) refuse(kMsgCannotVerifySecurity);
    if (!readLastUpdater(note, lastUpdater, sizeof lastUpdater)) {
        lastUpdater[0] = '\0';
        refuse(kMsgCannotVerifySecurity);
    }
    char signer[VSEC_NAME_SIZE] = "";
    if (VSFNoteVerifySignature(note, nullptr, nullptr, signer, nullptr) != VNOERROR) {
        refuse(kMsgInsufficientAccess);
    }
    if (VerifyLastSigner(signer) == 0) refuse(kMsgInsufficientAccess);

    // Who the request acts for. A person who saved it last is the requester, recorded now, ahead
    // of any save by this server; whatever a user wrote into LastUpdatedBy or IsForwarded goes.
    // An address book that cannot be searched leaves it open whether a server or a person saved
    // the request last; the request is not carried out on a guess.
    const ServerLookup updater = lookUpServer(lastUpdater);
    if (updater == ServerLookup::Unknown) refuse(kMsgCannotVerifySecurity);
    lastUpdaterIsServer = updater == ServerLookup::Listed ? 1 : 0;
    if (lastUpdaterIsServer == 0) {
        StatusThrowZK(PutTextItem(hDoc, "LastUpdatedBy", lastUpdater), MSG_SETTING_FIELD_FAILED,
                      "LastUpdatedBy");
        ZKItemDelete(hDoc, "IsForwarded");
        isForwarded[0] = '\0';
        keepLastUpdatedBy(lastUpdatedBy, sizeof lastUpdatedBy, lastUpdater);
        copyName(requester, sizeof requester, lastUpdater);
    } else {
        char recorded[sizeof requester] = "";
        const uint32_t status = FetchTextItem(hDoc, "LastUpdatedBy", recorded, sizeof recorded);
        if (status != 0 && status != ZKFAIL_INVALID_ITEM) refuse(kMsgCannotVerifySecurity);
        keepLastUpdatedBy(lastUpdatedBy, sizeof lastUpdatedBy, recorded);
        copyName(requester, sizeof requester, recorded[0] != '\0' ? recorded : lastUpdater);
    }
    securityPassed = 1;
    return 1;
}

int32_t AddinTransMgmt::VerifyLastSigner(const char *signer) {
    try {
        if (signer == nullptr || signer[0] == '\0') return 0;
        if (NamesMatch(lastUpdater, signer)) return 1;
        return LookupName(signer);
    } catch (...) {
        return 0;
    }
}

int32_t AddinTransMgmt::LookupName(const char *name) {
    return lookUpServer(name) == ServerLookup::Listed ? 1 : 0;
}

int32_t AddinTransMgmt::VerifyLastUpdated(const char *name) {
    const uint16_t note = transNote(hDoc);
    if (note == 0) refuse(kMsgCannotVerifySecurity);
    if (!readLastUpdater(note, lastUpdater, sizeof lastUpdater)) {
        lastUpdater[0] = '\0';
        return 0;
    }
    return name != nullptr && NamesMatch(name, lastUpdater) ? 1 : 0;
}

int32_t AddinTransMgmt::VerifyLastUpdated(uint16_t accessLevel, ZKHANDLE database, uint32_t) {
    uint16_t db = 0;
    StatusThrowZK(ZKDatabaseGetVantraHandle(database, 0x40000000, &db), kMsgAccessLookupFailed,
                  "");
    // The rights are the requester's (recorded by CheckSecurity); before that, the last
    // updater's.
    const char *person = requester[0] != '\0' ? requester : lastUpdater;
    char canonical[ZKMAXLEN_USER_NAME] = "";
    if (ZKUserConvertName(ZKUSERCONVERT_CANONICALIZE, person, nullptr, canonical, nullptr) != 0) {
        return 0;
    }
    VHANDLE acl = 0;
    StatusThrowN(VSFDbReadACL(db, &acl), kMsgAccessLookupFailed, "");
    const VHANDLE names = namesListOf(canonical);
    uint16_t level = 0;
    VHANDLE roleNames = 0;
    const VSTATUS looked =
        names != 0 ? ACLLookupAccess(acl, names, &level, nullptr, nullptr, &roleNames) : VERR_MEMORY;
    if (roleNames != 0) OSMemFree(roleNames);
    if (names != 0) OSMemFree(names);
    OSMemFree(acl);
    StatusThrowN(looked, kMsgAccessLookupFailed, "");
    return level >= accessLevel ? 1 : 0;
}

void AddinTransMgmt::CheckRequesterRights(uint16_t accessLevel, ZKHANDLE database) {
    if (securityPassed == 0) CheckSecurity();
    // A server's own request (a follow-up it made) carries the server's rights.
    if (lastUpdaterIsServer != 0 && NamesMatch(requester, lastUpdater)) return;
    if (VerifyLastUpdated(accessLevel, database, 0) == 0) refuse(kMsgInsufficientAccess);
}
