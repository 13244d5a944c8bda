// Fixture databases and requests for the tests of the transaction services.
#include "testsupport/transactions/trans_fixtures.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "testsupport/design_notes.h"
#include "testsupport/processes.h"
#include "vantra/vacl.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vviewformat.h"
#include "avzapi.h"

namespace archivon_test {

namespace {

// Prepares databases, views and documents through the library, and drops to the platform's note
// handle where a signature, an ACL, a view note or the list of updaters is needed. Work as the
// server runs inside the test process, under a LibrarySession; work as a user goes through a vtool
// run with that user's settings file, and the note id it prints is what signing takes next. Failed
// steps are recorded as test failures and most helpers then carry on, so a returned 0 has already
// been reported. The functions that read a document back return "<gone>" instead of failing when
// it cannot be opened.
constexpr uint32_t kLibraryVersion = 0x45005;

// Puts the program and the user's settings file in front of `args`. The caller must pass at least
// two arguments, because the failure message reads args[3] and args[4], which are the caller's
// first two after the three inserted here.
std::string runVtoolAs(const ServerDirectory &server, const std::string &idFile,
                       std::vector<std::string> args) {
    args.insert(args.begin(), {vtoolPath(), "--ini", server.userIni(idFile)});
    const ProcessResult result = runProcess(args);
    EXPECT_EQ(result.exitCode, 0) << args[3] << " " << args[4] << ": " << result.err;
    return result.out;
}

// Gives the platform note behind an open library document, 0 if the call fills nothing in. The
// callers finish with the handle before they close the document.
uint16_t noteOf(ZKHANDLE document) {
    uint16_t note = 0;
    ZKDocumentGetVantraHandle(document, 0x40000000, &note);
    return note;
}

}  // namespace

// Needs the platform running already, so a LibrarySession is declared after the PlatformSession
// and thereby destroyed before it. The flag here matches the one given to ZKTerm.
LibrarySession::LibrarySession() {
    started_ = _ZKInit(kLibraryVersion, ZKINITF_NO_KVAPI, 0, nullptr) == 0;
}

LibrarySession::~LibrarySession() {
    // A library that did not start must not be ended.
    if (started_) ZKTerm(ZKTERMF_NO_KVAPI);
}

// After a failed creation it still tries to open the path, so the test log shows both results and
// the caller gets the handle openDatabase returns.
ZKHANDLE createDatabase(const std::string &path) {
    EXPECT_EQ(ZKDatabaseCreate("", path.c_str(), path.c_str(), nullptr, nullptr, nullptr, 0, 0),
              0u)
        << path;
    return openDatabase(path);
}

ZKHANDLE openDatabase(const std::string &path) {
    // Stays 0 when the open does not give a handle; callers receive that as the failure value.
    ZKHANDLE database = 0;
    EXPECT_EQ(ZKDatabaseOpen("", path.c_str(), 0, &database), 0u) << path;
    // The fixture databases hold no forms: documents open without their form, as the task's do.
    const uint32_t strictBindingOff = 0;
    // Set on the handle after each open, so a database opened again through this function gets it
    // too.
    if (database != 0) ZKDatabaseSetProperty(database, 3, &strictBindingOff);
    return database;
}

// Returns void because ASSERT_EQ leaves the function with a plain return. The ACL is built in
// memory and stored in one step at the end.
void storeAcl(ZKHANDLE database, const std::vector<std::pair<std::string, uint16_t>> &entries) {
    uint16_t db = 0;
    ASSERT_EQ(ZKDatabaseGetVantraHandle(database, 0x40000000, &db), 0u);
    VHANDLE acl = 0;
    ASSERT_EQ(ACLCreate(&acl), VNOERROR);
    // A new ACL holds the server (Manager) and the default entry already.
    for (const auto &[name, level] : entries) {
        // Adding is tried first and an entry that exists is updated instead. Listing the server
        // with level 4 therefore lowers its existing Manager entry to 4, and a name listed twice
        // ends with the later level.
        VSTATUS status = ACLAddEntry(acl, name.c_str(), level, nullptr, 0);
        if (status == VERR_ACL_EXISTS) {
            status = ACLUpdateEntry(acl, nullptr, ACL_UPDATE_LEVEL, name.c_str(), level, nullptr, 0);
        }
        EXPECT_EQ(status, VNOERROR) << name;
    }
    EXPECT_EQ(VSFDbStoreACL(db, acl, 0, 0), VNOERROR);
    // The ACL was created here in platform memory, so it is freed here once it has been stored.
    OSMemFree(acl);
}

// Writes the view through the platform handle of the library's database. The formula in `column`
// becomes the sort key, so a lookup in the view goes by that value.
uint32_t addSortedView(ZKHANDLE database, const std::string &title, const std::string &selection,
                       const std::string &column) {
    uint16_t db = 0;
    EXPECT_EQ(ZKDatabaseGetVantraHandle(database, 0x40000000, &db), 0u);
    ViewDesign view;
    view.title = title;
    view.selection = selection;
    ViewColumn key;
    key.formula = column;
    key.flags = VCOLUMN_SORTED | VCOLUMN_CASE_BLIND;
    view.columns.push_back(key);
    NOTEID id = 0;
    EXPECT_EQ(writeViewNote(db, view, &id), VNOERROR) << title;
    return id;
}

uint32_t addServersLookup(ZKHANDLE addressBook) {
    return addSortedView(addressBook, "$ServersLookup", "SELECT Form = \"Server\"", "ServerName");
}

// Puts each item as text, saves, and only then asks for the note id. A failed step is recorded but
// does not stop the rest, so the document is closed in any case.
uint32_t createDocument(ZKHANDLE database, const TextItems &items) {
    ZKHANDLE document = 0;
    EXPECT_EQ(ZKDocumentCreate(database, 0, &document), 0u);
    for (const auto &[name, text] : items) {
        EXPECT_EQ(ZKItemPut(document, name.c_str(), ZKTYPE_TEXT, 0, ZKTYPE_TEXT, text.c_str(), 0),
                  0u)
            << name;
    }
    EXPECT_EQ(ZKDocumentSave(document, 0), 0u);
    uint32_t id = 0;
    EXPECT_EQ(ZKDocumentGetProperty(document, ZKDOCUMENT_NOTE_ID, &id), 0u);
    ZKDocumentClose(document, 0);
    return id;
}

void signAsServer(ZKHANDLE database, uint32_t noteId, const std::string &item,
                  const std::string &text) {
    ZKHANDLE document = 0;
    ASSERT_EQ(ZKDocumentOpen(database, noteId, 0, &document), 0u);
    EXPECT_EQ(ZKItemPut(document, item.c_str(), ZKTYPE_TEXT, 0, ZKTYPE_TEXT, text.c_str(), 0), 0u);
    // Signed after the item is put, so that the signature is made over the new text, and before
    // the save, which stores both.
    EXPECT_EQ(VSFNoteSign(noteOf(document)), VNOERROR);
    EXPECT_EQ(ZKDocumentSave(document, ZKDOCWRITEF_FORCE_OVERWRITE), 0u);
    // The save above has stored what is wanted; if it failed, the changes are dropped here.
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
}

std::string itemText(ZKHANDLE database, uint32_t noteId, const std::string &item) {
    ZKHANDLE document = 0;
    if (ZKDocumentOpen(database, noteId, 0, &document) != 0) return "<gone>";
    std::string text = "<none>";
    uint32_t length = 0;
    uint32_t wanted = ZKTYPE_TEXT;
    const void *value = nullptr;
    if (ZKItemGetPointer(document, item.c_str(), nullptr, &length, &wanted, &value) == 0) {
        // The pointer refers to memory of the open document, so the text is copied before the
        // close below.
        text.assign(static_cast<const char *>(value), length);
    }
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    return text;
}

std::string verifiedSigner(ZKHANDLE database, uint32_t noteId) {
    ZKHANDLE document = 0;
    if (ZKDocumentOpen(database, noteId, 0, &document) != 0) return "<gone>";
    char signer[VSEC_NAME_SIZE] = "";
    if (VSFNoteVerifySignature(noteOf(document), nullptr, nullptr, signer, nullptr) != VNOERROR) {
        // Clears whatever the call may have written, so a name is returned only for a signature
        // that verifies.
        signer[0] = '\0';
    }
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    return signer;
}

std::string lastUpdaterOf(ZKHANDLE database, uint32_t noteId) {
    ZKHANDLE document = 0;
    if (ZKDocumentOpen(database, noteId, 0, &document) != 0) return "<gone>";
    const uint16_t note = noteOf(document);
    const uint16_t count = VSFItemGetTextListEntries(note, "$UpdatedBy");
    char entry[256] = "";
    const uint16_t length =
        count == 0 ? 0
                   : VSFItemGetTextListEntry(note, "$UpdatedBy", static_cast<uint16_t>(count - 1),
                                             entry, sizeof entry - 1);
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    return std::string(entry, length);
}

// A noteId of 0 makes a new document; any other value adds "--note" and the number, so the items
// go into that note.
uint32_t saveAsUser(const ServerDirectory &server, const std::string &idFile,
                    const std::string &path, const TextItems &items, uint32_t noteId) {
    std::vector<std::string> args = {"doc", "put", path};
    if (noteId != 0) args.insert(args.end(), {"--note", std::to_string(noteId)});
    for (const auto &[name, text] : items) args.push_back(name + "=text:" + text);
    const std::string out = runVtoolAs(server, idFile, args);
    // Parsing stops at the first character that is not a digit, so a line end after the number
    // does no harm. Output without a number gives 0.
    return static_cast<uint32_t>(std::strtoul(out.c_str(), nullptr, 10));
}

// Both the settings file and the "--id" argument name the same user, so signer and last updater
// agree.
void signAsUser(const ServerDirectory &server, const std::string &idFile, const std::string &path,
                uint32_t noteId) {
    runVtoolAs(server, idFile,
               {"sign", path, std::to_string(noteId), "--id", server.dataFile(idFile)});
}

}  // namespace archivon_test
