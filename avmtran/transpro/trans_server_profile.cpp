// Writing a server's profile into every database of a file cabinet.
#include "transpro/trans_server_profile.h"

#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/admin_lookups.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "vantra/vacl.h"
#include "zkuser.h"

namespace {

// Copies the server settings of a request into new profile documents: one in the database that
// ReplicaID names, marked as binder, and one in each database of ListOfDocReplicas. The
// constructor reads the texts into member buffers, and createProfiles goes from database to
// database, letting OpenProfileFromReplicaId find it and create an empty document and
// SetProfileFields fill and save that. isBinder differs between the two kinds, so it must be set
// before SetProfileFields runs. A failure ends the run and leaves the profiles already saved in
// place.
constexpr int32_t kServerProfileNoIndex = 26;
constexpr int32_t kServerProfileCannotWrite = 28;
constexpr int32_t kServerProfileNoDatabase = 29;
constexpr int32_t kServerProfileCannotClose = 30;
// Shown where the existing profile is found; the request itself then fails with 109, as
// OpenProfileFromReplicaId hands back no document.
constexpr int32_t kServerProfileExists = 108;
constexpr int32_t kServerProfileNotCreated = 109;
constexpr uint32_t kServerProfileReplicaBound = 16000;
constexpr uint32_t kServerProfileListBound = 65536;
constexpr const char *kServerProfileOpening = "An error occurred opening the document";
constexpr const char *kServerProfileClosing = "An error occurred closing the document or database";

void serverProfilePut(ZKHANDLE profile, const char *item, const char *text) {
    StatusThrowZK(PutTextItem(profile, item, text), kServerProfileCannotWrite, item);
}

// Whether the view has a profile keyed by the server's name. Profiles are keyed by the name as
// written, so the name is looked for as the request gives it, in canonical and in abbreviated
// form.
bool profileKeyedFor(ZKHANDLE index, const char *name) {
    uint32_t existing = 0;
    if (FindByTextKeys(index, {name}, &existing) == 0) return true;
    char canonical[ZKMAXLEN_USER_NAME] = "";
    char abbreviated[ZKMAXLEN_USER_NAME] = "";
    // A name that cannot be converted counts as having no profile, so creation goes on.
    if (ZKUserConvertName(ZKUSERCONVERT_CANONICALIZE, name, nullptr, canonical, nullptr) != 0) {
        return false;
    }
    // Each form is looked up only where it differs from the given name: a name given in canonical
    // form takes at most two lookups, not three.
    if (std::strcmp(canonical, name) != 0 && FindByTextKeys(index, {canonical}, &existing) == 0) {
        return true;
    }
    return ZKUserConvertName(ZKUSERCONVERT_ABBREVIATE, canonical, nullptr, abbreviated,
                             nullptr) == 0 &&
           std::strcmp(abbreviated, name) != 0 &&
           FindByTextKeys(index, {abbreviated}, &existing) == 0;
}

}  // namespace

TransServerProfile::TransServerProfile(ZKHANDLE database, uint32_t noteId, ZKHANDLE document)
    : AddinTransMgmt(database, noteId, document) {
    TransServerProfileInit();
    const int32_t read = RecordFailures([&] {
        struct Item {
            const char *name;
            char *member;
            // Carried along because member is a pointer, whose sizeof would not be the buffer's
            // size.
            uint32_t size;
        };
        const Item before[] = {
            {"ReplicaID", replicaId, sizeof replicaId},
            {"Server", server, sizeof server},
            {"HomeServer", homeServer, sizeof homeServer},
            {"HomeLibraryPath", homeLibraryPath, sizeof homeLibraryPath},
            {"IsMaster", isMaster, sizeof isMaster},
            {"CurrDocDBPath", currDocDbPath, sizeof currDocDbPath},
        };
        const Item after[] = {
            {"DefaultDocDB", defaultDocDb, sizeof defaultDocDb},
            {"BinderDbPath", binderDbPath, sizeof binderDbPath},
            {"SaveOptions", saveOptions, sizeof saveOptions},
            {"PreventCheckouts", preventCheckouts, sizeof preventCheckouts},
            {"MailWhenComplete", mailWhenComplete, sizeof mailWhenComplete},
            {"CheckoutOption", checkoutOption, sizeof checkoutOption},
        };
        // Reading stops at the first item that fails, so the order of the two tables, with the
        // list between them, decides which one is reported: without ReplicaID and SaveOptions it
        // is ReplicaID.
        for (const Item &item : before) {
            FetchTextItemOrRaise(hDoc, item.name, item.member, item.size, MSG_CANNOT_GET_FIELD);
        }
        FetchTextListOrRaise(hDoc, "ListOfDocReplicas", kServerProfileReplicaBound, replicaList,
                             MSG_CANNOT_GET_FIELD);
        for (const Item &item : after) {
            FetchTextItemOrRaise(hDoc, item.name, item.member, item.size, MSG_CANNOT_GET_FIELD);
        }
    });
    if (read == 0) constructionFailed = 1;
}

TransServerProfile::~TransServerProfile() = default;

void TransServerProfile::TransServerProfileInit() {
    for (char *text : {replicaId, server, homeServer, homeLibraryPath, isMaster, currDocDbPath,
                       defaultDocDb, binderDbPath, saveOptions, preventCheckouts, mailWhenComplete,
                       checkoutOption, isBinder}) {
        text[0] = '\0';
    }
}

int32_t TransServerProfile::Process() {
    return RecordFailures([&] { createProfiles(); });
}

void TransServerProfile::createProfiles() {
    CheckSecurity();
    ScopedDatabase database;
    // Declared after the database so that it is destroyed first, the document going before the
    // database it belongs to.
    ScopedDocument profile;
    profile.handle = OpenProfileFromReplicaId(replicaId, &database.handle);
    // Checked before the missing document is reported, since the database can be open although no
    // document came back; a requester without the right gets the rights failure, not 109.
    if (database.handle != 0) CheckRequesterRights(ACL_LEVEL_MANAGER, database.handle);
    if (profile.handle == 0) throw MessageFailure{kServerProfileNotCreated};
    std::strcpy(isBinder, "1");
    // SetProfileFields takes over the document, so the scope here gives it up first; otherwise
    // both would close it.
    const ZKHANDLE binderProfile = profile.handle;
    profile.handle = 0;
    SetProfileFields(binderProfile);
    database.Close(ZKDBCLOSEF_SAVE_DOCS);

    std::strcpy(isBinder, "0");
    const uint32_t count = ZKTextListGetCount(replicaList.data());
    // With an empty list the loop does not run and the request succeeds with the one profile
    // above.
    for (uint32_t i = 1; i <= count; ++i) {
        char idText[kReplicaIdTextSize];
        ReplicaIdEntryOrRaise(replicaList, i, idText, "ListOfDocReplicas", MSG_CANNOT_GET_FIELD);
        profile.handle = OpenProfileFromReplicaId(idText, &database.handle);
        if (database.handle != 0) CheckRequesterRights(ACL_LEVEL_MANAGER, database.handle);
        if (profile.handle == 0) throw MessageFailure{kServerProfileNotCreated};
        const ZKHANDLE documentProfile = profile.handle;
        profile.handle = 0;
        SetProfileFields(documentProfile);
        StatusThrowZK(database.Close(ZKDBCLOSEF_SAVE_DOCS), kServerProfileCannotClose,
                      kServerProfileClosing);
    }
    LogTransSuccess();
}

// Returns a new, unsaved document, or 0 after a message or library failure or when the server
// already has a profile. The opened database is handed out through the pointer even when 0 is
// returned, so closing it is the caller's task.
ZKHANDLE TransServerProfile::OpenProfileFromReplicaId(const char *replicaIdText,
                                                      ZKHANDLE *database) {
    ScopedIndex index;
    try {
        char foundServer[ZKMAXLEN_SERVER_NAME];
        char path[ZKMAXLEN_FILEPATH];
        StatusThrowZK(LocateReplicaHere(replicaIdText, foundServer, path),
                      kServerProfileNoDatabase, kServerProfileOpening);
        StatusThrowZK(ZKDatabaseOpen(foundServer, path, 0, database), kServerProfileNoDatabase,
                      kServerProfileOpening);
        StatusThrowId(ZKIndexOpen(*database, &index.handle) != 0 ? 1 : 0, kServerProfileNoIndex);
        const uint32_t view = ZKViewLocateByName(*database, "ServerProfileInfo");
        // A database without the view is no failure: the search for an existing profile is left
        // out and a new one is made.
        if (view != 0) {
            // Rebuilt on opening so that the lookup sees profiles saved since the view was last
            // built.
            StatusThrowId(
                ZKIndexOpenViewFolder(index.handle, 0, view, ZKOPENVIEWF_FORCE_REBUILD) != 0 ? 1
                                                                                            : 0,
                kServerProfileNoIndex);
            if (profileKeyedFor(index.handle, server)) {
                WriteStatus(kServerProfileExists, 1);
                return 0;
            }
        }
        ZKHANDLE profile = 0;
        StatusThrowZK(ZKDocumentCreate(*database, 0, &profile), kServerProfileCannotWrite,
                      "An error occured creating a new document");
        return profile;
    } catch (const MessageFailure &) {
        return 0;
    } catch (const LibraryFailure &) {
        return 0;
    }
}

// Takes ownership of the handle at once, so the document is closed when a put raises, too.
int32_t TransServerProfile::SetProfileFields(ZKHANDLE handle) {
    ScopedDocument profile;
    profile.handle = handle;
    serverProfilePut(profile.handle, "IsBinderDB", isBinder);
    StatusThrowZK(ZKItemAppendTextList(profile.handle, "ComputedAuthors", "[Administrator]", 0, 1),
                  MSG_SETTING_FIELD_FAILED, "ComputedAuthors");
    serverProfilePut(profile.handle, "Server", server);
    serverProfilePut(profile.handle, "HomeServer", homeServer);
    serverProfilePut(profile.handle, "HomeLibraryPath", homeLibraryPath);
    serverProfilePut(profile.handle, "IsMaster", isMaster);
    serverProfilePut(profile.handle, "CurrDocDBPath", currDocDbPath);

    listBuffer.assign(kServerProfileListBound, '\0');
    const uint32_t count = GetTextList(hDoc, "ListOfDocDBs", listBuffer.data(),
                                       kServerProfileListBound, 0, 0);
    // The item is put without entries first and filled by appending, so it exists even when the
    // request lists no databases.
    StatusThrowZK(ZKItemPut(profile.handle, "ListOfDocDBs", ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, "", 0),
                  kServerProfileCannotWrite, "ListOfDocDBs");
    for (uint32_t entry = 1; entry <= count; ++entry) {
        uint32_t length = 0;
        const char *text = ZKTextListGetPointer(listBuffer.data(), entry, &length);
        // A missing entry is turned into ZKFAIL_NOT_FOUND, so it raises message 28 like a failed
        // append instead of passing a null text on.
        StatusThrowZK(text == nullptr ? ZKFAIL_NOT_FOUND
                                      : ZKItemAppendTextList(profile.handle, "ListOfDocDBs", text,
                                                             length, 1),
                      kServerProfileCannotWrite, "ListOfDocDBs");
    }

    serverProfilePut(profile.handle, "DefaultDocDB", defaultDocDb);
    serverProfilePut(profile.handle, "BinderDbPath", binderDbPath);
    serverProfilePut(profile.handle, "SaveOptions", saveOptions);
    serverProfilePut(profile.handle, "PreventCheckouts", preventCheckouts);
    serverProfilePut(profile.handle, "MailWhenComplete", mailWhenComplete);
    serverProfilePut(profile.handle, "CheckoutOption", checkoutOption);
    serverProfilePut(profile.handle, "IsAdmin", "1");
    serverProfilePut(profile.handle, "TypeName", "ServerProfile");
    serverProfilePut(profile.handle, "Form", "ServerProfile");
    // Closing is what writes the document, so its status decides whether the profile was stored.
    StatusThrowZK(profile.Close(ZKDOCWRITEF_FORCE_OVERWRITE), kServerProfileCannotWrite,
                  kServerProfileClosing);
    return 1;
}

AVMTRAN_REGISTER_TRANS(CreateServerProfile, TransServerProfile);
