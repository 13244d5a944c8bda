// Fixture databases for the tests of the checkout's follow-ups and of activity-log requests.
#include "testsupport/transactions/followup_fixtures.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "avzapi.h"
#include "testsupport/processes.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace archivon_test {

namespace {

// Builds databases and pending requests through the ZK API, then reads back what a transaction
// left in them. createBinderDatabase puts the other helpers together and returns an open handle,
// which the caller has to close. Requests take one of two routes, in this process or through
// vtool, but both start from the same default items. Identifiers are written as upper-case words
// padded to eight digits, so that the joined texts keep a fixed width.
std::string followupHexWord(uint32_t word) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

}  // namespace

std::string followupReplicaIdText(ZKHANDLE database) {
    ZKDATETIME replicaId{};
    EXPECT_EQ(ZKDatabaseGetProperty(database, ZKDATABASE_REPLICA_ID, &replicaId), 0u);
    // The second word goes first: data[0] = 0x1234 and data[1] = 0x85258000 give
    // "8525800000001234".
    return followupHexWord(replicaId.data[1]) + followupHexWord(replicaId.data[0]);
}

std::string followupUnidText(ZKHANDLE database, uint32_t noteId) {
    ZKHANDLE document = 0;
    // A document that cannot be opened yields a text that can never equal a 32-digit UNID, so a
    // comparison with a real one fails and shows why.
    if (ZKDocumentOpen(database, noteId, 0, &document) != 0) return "<gone>";
    uint32_t unid[4] = {};
    EXPECT_EQ(ZKDocumentGetProperty(document, ZKDOCUMENT_UNID, unid), 0u);
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    // The words are swapped within each half: {1, 2, 3, 4} gives
    // "00000002000000010000000400000003". unidText uses the same order, so texts from the two
    // helpers can be compared.
    return followupHexWord(unid[1]) + followupHexWord(unid[0]) + followupHexWord(unid[3]) +
           followupHexWord(unid[2]);
}

void addServerProfiles(ZKHANDLE database, const std::string &master,
                       const std::vector<std::string> &others) {
    addSortedView(database, "ServerProfileInfo", "SELECT Form = \"ServerProfile\"", "Server");
    createDocument(database, {{"Form", "ServerProfile"},
                              {"Server", master},
                              {"IsMaster", "1"},
                              {"HomeLibraryPath", "library.vsf"},
                              {"HomeServer", master}});
    // The other servers also name the master as their HomeServer and differ only in Server and
    // IsMaster. With no others, the master's profile is the only one made.
    for (const std::string &server : others) {
        createDocument(database, {{"Form", "ServerProfile"},
                                  {"Server", server},
                                  {"IsMaster", "0"},
                                  {"HomeLibraryPath", "library.vsf"},
                                  {"HomeServer", master}});
    }
}

uint32_t parentNoteId(ZKHANDLE database, uint32_t noteId) {
    ZKHANDLE document = 0;
    if (ZKDocumentOpen(database, noteId, 0, &document) != 0) return 0;
    uint32_t parent[4] = {};
    // A failed read of the parent property is how a main document is told from a response.
    const bool isResponse = ZKDocumentGetProperty(document, ZKDOCUMENT_PARENT_UNID, parent) == 0;
    // The parent's UNID is already copied into the local array, so the document can be closed
    // before the look-up.
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    return isResponse ? ZKDocumentLocateByUnid(database, parent) : 0;
}

BinderDatabase createBinderDatabase(const std::string &path, const std::string &binderId,
                                    const std::string &master,
                                    const std::vector<std::string> &authors,
                                    const TextItems &binderItems) {
    BinderDatabase binder;
    binder.database = createDatabase(path);
    // On failure the caller gets database 0, binder 0 and an empty replica id; none of the later
    // steps runs on a missing database.
    if (binder.database == 0) return binder;
    // The numbers are access levels: 2 is Reader, 3 Author and 6 Manager.
    std::vector<std::pair<std::string, uint16_t>> acl = {{"-Default-", 2}, {kTestServerName, 6}};
    for (const std::string &author : authors) acl.emplace_back(author, 3);
    storeAcl(binder.database, acl);
    addSortedView(binder.database, "(BinderLookup)", "SELECT Form = \"Binder\"", "BinderID");
    addServerProfiles(binder.database, master);
    TextItems items = {{"Form", "Binder"}, {"BinderID", binderId}, {"Title", "Binder " + binderId}};
    // The extra items are appended, not merged, so a name already in the list, such as "Title", is
    // handed to createDocument twice.
    items.insert(items.end(), binderItems.begin(), binderItems.end());
    binder.binder = createDocument(binder.database, items);
    binder.replicaId = followupReplicaIdText(binder.database);
    return binder;
}

namespace {

TextItems followupRequestTexts(const TextItems &texts) {
    TextItems all = {{"Form", "TransactionForm"},
                     {"Status", "Pending"},
                     {"RetryFailCount", "0"},
                     {"RetryFailCountLeft", "0"}};
    // The defaults come first and the caller's texts after them; a repeated name is kept twice in
    // the list, with the caller's value last.
    all.insert(all.end(), texts.begin(), texts.end());
    return all;
}

}  // namespace

uint32_t serverSignedRequest(ZKHANDLE trans, const TextItems &texts, const TextLists &lists) {
    ZKHANDLE document = 0;
    EXPECT_EQ(ZKDocumentCreate(trans, 0, &document), 0u);
    // EXPECT_EQ records a failure but does not leave the function, so a missing document needs its
    // own return.
    if (document == 0) return 0;
    for (const auto &[name, text] : followupRequestTexts(texts)) {
        EXPECT_EQ(ZKItemPut(document, name.c_str(), ZKTYPE_TEXT, 0, ZKTYPE_TEXT, text.c_str(), 0),
                  0u)
            << name;
    }
    for (const auto &[name, entries] : lists) {
        // The loop below only appends, so the item is put first; this also means that a list
        // without entries still leaves an item of that name.
        ZKItemPut(document, name.c_str(), ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, "", 0);
        for (const std::string &entry : entries) {
            EXPECT_EQ(ZKItemAppendTextList(document, name.c_str(), entry.c_str(),
                                           static_cast<uint32_t>(entry.size()), 1),
                      0u)
                << name;
        }
    }
    uint16_t note = 0;
    // Signing works on the Vantra note behind the ZK document, so its handle is fetched first.
    EXPECT_EQ(ZKDocumentGetVantraHandle(document, 0x40000000, &note), 0u);
    // The order matters: an item changed after signing would no longer match the signature, and a
    // signature made after the save would not be stored.
    EXPECT_EQ(VSFNoteSign(note), VNOERROR);
    EXPECT_EQ(ZKDocumentSave(document, 0), 0u);
    uint32_t id = 0;
    EXPECT_EQ(ZKDocumentGetProperty(document, ZKDOCUMENT_NOTE_ID, &id), 0u);
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    return id;
}

uint32_t userSignedRequest(const ServerDirectory &server, const std::string &idFile,
                           const std::string &path, const TextItems &texts,
                           const TextLists &lists) {
    std::vector<std::string> args = {vtoolPath(), "--ini", server.userIni(idFile),
                                     "doc",       "put",   path};
    for (const auto &[name, text] : followupRequestTexts(texts))
        args.push_back(name + "=text:" + text);
    for (const auto &[name, entries] : lists) {
        std::string joined;
        // Joins with commas, so {"a", "b"} becomes "a,b". Nothing is escaped, so an entry should
        // not contain a comma itself.
        for (const std::string &entry : entries) joined += (joined.empty() ? "" : ",") + entry;
        args.push_back(name + "=textlist:" + joined);
    }
    const ProcessResult result = runProcess(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // vtool prints the new note id in decimal; output that does not start with a number gives 0,
    // and then there is nothing to sign.
    const auto id = static_cast<uint32_t>(std::strtoul(result.out.c_str(), nullptr, 10));
    if (id != 0) signAsUser(server, idFile, path, id);
    return id;
}

void putCurrentTime(ZKHANDLE database, uint32_t noteId, const std::string &item) {
    ZKHANDLE document = 0;
    // A fatal assertion needs a function returning void. It leaves only this helper, and the
    // calling test goes on.
    ASSERT_EQ(ZKDocumentOpen(database, noteId, 0, &document), 0u);
    ZKDATETIME now{};
    ZKDatetimeGetCurrent(&now);
    EXPECT_EQ(
        ZKItemPut(document, item.c_str(), ZKTYPE_DATETIME, sizeof now, ZKTYPE_DATETIME, &now, 0),
        0u);
    // There is no separate save: closing without the discard flag is what stores the new item.
    EXPECT_EQ(ZKDocumentClose(document, 0), 0u);
}

std::vector<std::string> textListItem(ZKHANDLE database, uint32_t noteId, const std::string &item) {
    std::vector<std::string> entries;
    ZKHANDLE document = 0;
    if (ZKDocumentOpen(database, noteId, 0, &document) != 0) return entries;
    uint32_t length = 0;
    uint32_t wanted = ZKTYPE_TEXT_LIST;
    const void *list = nullptr;
    // A missing item and an empty list both end as an empty vector; listOf tells them apart.
    if (ZKItemGetPointer(document, item.c_str(), nullptr, &length, &wanted, &list) == 0) {
        const uint32_t count = ZKTextListGetCount(list);
        // List positions start at 1, so the last valid index is the count itself.
        for (uint32_t i = 1; i <= count; ++i) {
            uint32_t entryLength = 0;
            const char *entry = ZKTextListGetPointer(list, i, &entryLength);
            // The entry is copied by pointer and length while the document is still open, because
            // the pointer leads into the document's data.
            entries.emplace_back(entry, entryLength);
        }
    }
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    return entries;
}

}  // namespace archivon_test
