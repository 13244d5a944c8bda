// Fixture databases and requests for the tests of the administration transactions.
#include "testsupport/transactions/admin_fixture.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "testsupport/design_notes.h"
#include "testsupport/transactions/trans_platform.h"
#include "vantra/vcdrecords.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vviewformat.h"
#include "avzapi.h"

namespace archivon_test {

namespace {

// Gives the Vantra handle behind a ZKHANDLE, which writeViewNote and writeDesignNote need. A
// failure is recorded in the running test without stopping it.
uint16_t adminVantraDb(ZKHANDLE database) {
    uint16_t db = 0;
    EXPECT_EQ(ZKDatabaseGetVantraHandle(database, 0x40000000, &db), 0u);
    return db;
}

// Turns each key formula into one sorted, case-blind column, in the order of `keys`. The order
// matters to lookups: with {"FilecabUNID", "LibraryServer"} rows are sorted by cabinet first and
// by server within a cabinet.
void addAdminView(uint16_t db, const std::string &title, const std::string &selection,
                  const std::vector<std::string> &keys) {
    ViewDesign view;
    view.title = title;
    view.selection = selection;
    for (const std::string &key : keys) {
        ViewColumn column;
        column.formula = key;
        column.flags = VCOLUMN_SORTED | VCOLUMN_CASE_BLIND;
        view.columns.push_back(column);
    }
    NOTEID id = 0;
    EXPECT_EQ(writeViewNote(db, view, &id), VNOERROR) << title;
}

// Puts the items on an open document in memory; nothing is stored until the caller saves it. A
// failed put is recorded under the item's name and the remaining items are still tried.
void putAdminItems(ZKHANDLE document, const AdminItems &items) {
    for (const AdminItem &item : items) {
        const char *name = item.name.c_str();
        switch (item.kind) {
            // at(0) throws when a text item has no entry, so items built by hand need one;
            // adminTextItem supplies it.
            case AdminItem::Kind::Text:
                EXPECT_EQ(ZKItemPut(document, name, ZKTYPE_TEXT, 0, ZKTYPE_TEXT,
                                    item.texts.at(0).c_str(), item.flags),
                          0u)
                    << name;
                break;
            case AdminItem::Kind::Number:
                EXPECT_EQ(ZKItemPut(document, name, ZKTYPE_NUMBER, sizeof item.number,
                                    ZKTYPE_NUMBER, &item.number, item.flags),
                          0u)
                    << name;
                break;
            // The put comes first and carries the flags, even for a list without entries; the
            // appends then add the entries in order and take no flags of their own.
            case AdminItem::Kind::TextList:
                EXPECT_EQ(ZKItemPut(document, name, ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, "",
                                    item.flags),
                          0u)
                    << name;
                for (const std::string &entry : item.texts) {
                    EXPECT_EQ(ZKItemAppendTextList(document, name, entry.c_str(), 0, 1), 0u)
                        << name;
                }
                break;
        }
    }
}

// Callers ask for the id after ZKDocumentSave, because a new document gets its note id when it is
// saved.
uint32_t savedNoteId(ZKHANDLE document) {
    uint32_t id = 0;
    EXPECT_EQ(ZKDocumentGetProperty(document, ZKDOCUMENT_NOTE_ID, &id), 0u);
    return id;
}

// The forms of the documents the administration transactions open (bound to their forms, which
// then take only the items that are fields of theirs).
struct AdminForm {
    const char *name;
    // Field names with their value types, written to the form body in this order.
    std::vector<std::pair<const char *, uint16_t>> fields;
};

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid and each database gets the same forms.
const std::vector<AdminForm> &adminForms() {
    static const std::vector<AdminForm> forms = {
        {"GlobalProfile",
         {{"ListOfDocReplicas", VTYPE_TEXT_LIST}, {"AllowableDocTypeList", VTYPE_TEXT_LIST},
          {"AllowableBinderTypeList", VTYPE_TEXT_LIST}, {"FCDefaultBinderAccess", VTYPE_TEXT},
          {"FCDefaultDocAccess", VTYPE_TEXT}, {"FCAuthors", VTYPE_TEXT_LIST},
          {"FCReaders", VTYPE_TEXT_LIST}, {"FCManagers", VTYPE_TEXT_LIST},
          {"UseMultipleDbs", VTYPE_TEXT}, {"UseBinderThreshold", VTYPE_TEXT},
          {"BinderThreshold", VTYPE_NUMBER}, {"UseDocThreshold", VTYPE_TEXT},
          {"DocThreshold", VTYPE_NUMBER}, {"UseSizeThreshold", VTYPE_TEXT},
          {"SizeThreshold", VTYPE_NUMBER}, {"DefaultDocType", VTYPE_TEXT},
          {"DefaultBinderType", VTYPE_TEXT}}},
        {"ServerProfile",
         {{"IsBinderDB", VTYPE_TEXT}, {"ComputedAuthors", VTYPE_TEXT_LIST}, {"Server", VTYPE_TEXT},
          {"HomeServer", VTYPE_TEXT}, {"HomeLibraryPath", VTYPE_TEXT}, {"IsMaster", VTYPE_TEXT},
          {"CurrDocDBPath", VTYPE_TEXT}, {"ListOfDocDBs", VTYPE_TEXT_LIST},
          {"DefaultDocDB", VTYPE_TEXT}, {"BinderDbPath", VTYPE_TEXT}, {"SaveOptions", VTYPE_TEXT},
          {"PreventCheckouts", VTYPE_TEXT}, {"MailWhenComplete", VTYPE_TEXT},
          {"CheckoutOption", VTYPE_TEXT}, {"IsAdmin", VTYPE_TEXT}, {"TypeName", VTYPE_TEXT}}},
        {"Navigation",
         {{"FilecabUNID", VTYPE_TEXT}, {"LibraryServer", VTYPE_TEXT},
          {"FilecabServer", VTYPE_TEXT}}},
    };
    return forms;
}

// Builds the form's body as a run of rich text records: for each field, a field record with the
// name behind it, then a paragraph record, so that each field stands in a paragraph of its own.
Bytes adminFormBody(const AdminForm &form) {
    Bytes body;
    for (const auto &[name, type] : form.fields) {
        const std::string fieldName = name;
        // The name goes in as bare bytes without a closing null, so nameLength alone tells a
        // reader where it ends.
        const Bytes tail(fieldName.begin(), fieldName.end());
        VCDFIELD field{};
        field.signature = VCD_SIG_FIELD;
        // The length counts the fixed part as ODSLength gives it, not sizeof VCDFIELD, which may
        // include padding, plus the name: "Server" adds 6 and "IsBinderDB" adds 10.
        field.length = static_cast<uint16_t>(ODSLength(ODS_CDFIELD) + tail.size());
        field.flags = ZKFIELDF_EDITABLE;
        field.dataType = type;
        field.listSeparator = 0x200E;
        field.fontId = 0x0100000A;
        field.nameLength = static_cast<uint16_t>(tail.size());
        const Bytes record = cdRecord(ODS_CDFIELD, &field, tail);
        body.insert(body.end(), record.begin(), record.end());
        const VCDPARAGRAPH paragraph = {VCD_SIG_PARAGRAPH, 2};
        const Bytes end = cdRecord(ODS_CDPARAGRAPH, &paragraph);
        body.insert(body.end(), end.begin(), end.end());
    }
    return body;
}

}  // namespace

// Creates and opens the database, then writes the three forms and the views the design asks for,
// so documents added later find both in place. The caller owns the returned handle and closes it.
// A failed creation is only recorded; a failed open returns 0.
ZKHANDLE createAdminDatabase(const std::string &path, const AdminDesign &design) {
    EXPECT_EQ(ZKDatabaseCreate("", path.c_str(), path.c_str(), nullptr, nullptr, nullptr, 0, 0),
              0u)
        << path;
    ZKHANDLE database = 0;
    EXPECT_EQ(ZKDatabaseOpen("", path.c_str(), 0, &database), 0u) << path;
    // The steps below all need an open database, so a failed open ends here with one recorded
    // failure instead of a series.
    if (database == 0) return 0;
    const uint16_t db = adminVantraDb(database);
    for (const AdminForm &form : adminForms()) {
        NOTEID id = 0;
        EXPECT_EQ(writeDesignNote(db, formNote({form.name}, nullptr, {adminFormBody(form)}), &id),
                  VNOERROR)
            << form.name;
    }
    if (design.internalAdmin) {
        addAdminView(db, "InternalAdmin", "SELECT Form = \"GlobalProfile\"", {"Form"});
    }
    if (design.serverProfileInfo) {
        addAdminView(db, "ServerProfileInfo", "SELECT Form = \"ServerProfile\"", {"Server"});
    }
    if (design.navigationByCabinet) {
        addAdminView(db, "(NavigationByCabinet)", "SELECT Form = \"Navigation\"",
                     {"FilecabUNID", "LibraryServer"});
    }
    return database;
}

// Prints the second 32-bit word before the first, each as 8 digits: words[0] = 0x12 and words[1] =
// 0x85 give "0000008500000012". Swapping them would give a text that names another replica.
std::string replicaIdOf(ZKHANDLE database) {
    ZKDATETIME id{};
    EXPECT_EQ(ZKDatabaseGetProperty(database, ZKDATABASE_REPLICA_ID, &id), 0u);
    uint32_t words[2] = {};
    // Guards the copy below: if ZKDATETIME had another size, memcpy would read too much or leave
    // part of the id out.
    static_assert(sizeof words == sizeof id, "a replica id is 8 bytes");
    std::memcpy(words, &id, sizeof words);
    // 16 digits and the closing null.
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X", static_cast<unsigned>(words[1]),
                  static_cast<unsigned>(words[0]));
    return text;
}

// Creates, fills, saves and closes one document. It returns 0 when the document could not be
// created; later failures are recorded in the test, and the id is returned as read.
uint32_t addAdminDocument(ZKHANDLE database, const AdminItems &items) {
    ZKHANDLE document = 0;
    EXPECT_EQ(ZKDocumentCreate(database, 0, &document), 0u);
    if (document == 0) return 0;
    putAdminItems(document, items);
    EXPECT_EQ(ZKDocumentSave(document, 0), 0u);
    const uint32_t id = savedNoteId(document);
    // The save above has stored the items, so discarding changes at the close loses nothing.
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    return id;
}

// The Form value is what the "InternalAdmin" view selects on and is keyed by, so the profile shows
// up there when the design includes that view.
uint32_t addGlobalProfile(ZKHANDLE database, const std::vector<std::string> &docReplicaIds) {
    return addAdminDocument(database, {adminTextItem("Form", "GlobalProfile"),
                                       adminListItem("ListOfDocReplicas", docReplicaIds)});
}

// Also sets HomeServer to the same server and HomeLibraryPath to "library.vsf". A test that needs
// other values for these builds its document with addAdminDocument.
uint32_t addServerProfile(ZKHANDLE database, const std::string &server, const std::string &isMaster,
                          const std::vector<std::string> &docDbPaths) {
    return addAdminDocument(database, {adminTextItem("Form", "ServerProfile"),
                                       adminTextItem("TypeName", "ServerProfile"),
                                       adminTextItem("Server", server), adminTextItem("IsMaster", isMaster),
                                       adminTextItem("HomeServer", server),
                                       adminTextItem("HomeLibraryPath", "library.vsf"),
                                       adminListItem("ListOfDocDBs", docDbPaths)});
}

// Writes the request straight through this process's library session, into a trans.vsf that must
// already exist. The order is items, attachment, signature, save; each step works on the document
// in memory, and only the save stores it.
uint32_t saveAdminRequest(const std::string &transType, const AdminItems &items,
                          const std::string &attachPath, const std::string &attachName,
                          bool sign) {
    ZKHANDLE trans = 0;
    EXPECT_EQ(ZKDatabaseOpen("", "trans.vsf", 0, &trans), 0u);
    if (trans == 0) return 0;
    const uint32_t strictBindingOff = 0;
    ZKDatabaseSetProperty(trans, 3, &strictBindingOff);
    ZKHANDLE document = 0;
    EXPECT_EQ(ZKDocumentCreate(trans, 0, &document), 0u);
    AdminItems all = {adminTextItem("Form", "TransactionForm"), adminTextItem("Status", "Pending"),
                      adminTextItem("RetryFailCount", "0"), adminTextItem("RetryFailCountLeft", "0"),
                      adminTextItem("IntendedServer", kTestServerName),
                      adminTextItem("TransType", transType)};
    // The caller's items follow the common ones without being merged: a name such as "Status"
    // given again is put a second time, after "Pending".
    all.insert(all.end(), items.begin(), items.end());
    putAdminItems(document, all);
    if (!attachPath.empty()) {
        EXPECT_EQ(ZKAttachmentAttach(document, attachPath.c_str(), attachName.c_str(), 0, 0), 0u);
    }
    // Signing comes after the items and the attachment, so that they are in the note when it is
    // signed, and before the save, since a signature made later would be dropped by the discarding
    // close.
    if (sign) {
        uint16_t note = 0;
        EXPECT_EQ(ZKDocumentGetVantraHandle(document, 0x40000000, &note), 0u);
        EXPECT_EQ(VSFNoteSign(note), VNOERROR);
    }
    EXPECT_EQ(ZKDocumentSave(document, 0), 0u);
    const uint32_t id = savedNoteId(document);
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    ZKDatabaseClose(trans, 0);
    return id;
}

// Opens the document afresh from the database, so it shows what was stored. The two markers let a
// test tell a deleted document from a missing item, and both from an item with empty text.
std::string adminItemText(ZKHANDLE database, uint32_t noteId, const std::string &item) {
    ZKHANDLE document = 0;
    if (ZKDocumentOpen(database, noteId, 0, &document) != 0) return "<gone>";
    std::string text = "<none>";
    uint32_t length = 0;
    // Asks for the value as text, whatever type the item is stored with.
    uint32_t wanted = ZKTYPE_TEXT;
    const void *value = nullptr;
    if (ZKItemGetPointer(document, item.c_str(), nullptr, &length, &wanted, &value) == 0) {
        // The pointer belongs to the open document, so the text is copied, by its length, before
        // the close.
        text.assign(static_cast<const char *>(value), length);
    }
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    return text;
}

// When the document cannot be opened, *type and *flags keep what the caller had in them. A false
// result does not say whether the document or the item was missing.
bool adminItemInfo(ZKHANDLE database, uint32_t noteId, const std::string &item, uint32_t *type,
                   uint32_t *flags) {
    ZKHANDLE document = 0;
    if (ZKDocumentOpen(database, noteId, 0, &document) != 0) return false;
    const bool found = ZKItemGetInfo(document, item.c_str(), type, flags, nullptr) == 0;
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    return found;
}

// Returns an empty list when the document cannot be opened, so a test for a missing name may want
// to check that the document exists as well.
std::vector<std::string> adminItemNames(ZKHANDLE database, uint32_t noteId) {
    std::vector<std::string> names;
    ZKHANDLE document = 0;
    if (ZKDocumentOpen(database, noteId, 0, &document) != 0) return names;
    ZKITEM item{};
    // The first call starts the walk and later ones continue it; any nonzero status ends it, an
    // error as well as the end of the items.
    for (uint32_t mode = ZKLIST_FIRST; ZKItemList(document, mode, 0, &item) == 0;
         mode = ZKLIST_NEXT) {
        names.emplace_back(item.name);
    }
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    return names;
}

}  // namespace archivon_test
