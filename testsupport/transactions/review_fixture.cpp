// Fixture databases and requests of the review and approval transactions.
#include "testsupport/transactions/review_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "testsupport/processes.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "avzapi.h"

namespace archivon_test {

namespace {

// The formulas of the draft database's agents.
struct FixtureAgent {
    // Both pointers refer to string literals, which live as long as the program, so nothing has to
    // be freed.
    const char *name;
    const char *formula;
};
// Each agent leaves a trace on the document it runs on. TRANSENDMAIL sets Sent, which mailRequests
// reads, and the others add their own name to AgentRuns, where @Trim drops the empty entry of a
// first run. Two agents also print a result: "0", or a text starting with "1" when AgentFails
// holds their name. With AgentFails "TranUpdateReviewerList", that agent prints "1 refused" but is
// still listed in AgentRuns.
const FixtureAgent kReviewFixtureAgents[] = {
    {"TRANSENDMAIL", R"(FIELD Sent := "1")"},
    {"TranCompleteRvwAprv", R"(FIELD AgentRuns := @Trim(AgentRuns : "TranCompleteRvwAprv"))"},
    {"TranCreateVersionFromDraft",
     R"(FIELD AgentRuns := @Trim(AgentRuns : "TranCreateVersionFromDraft");)"
     R"( @Print(@If(AgentFails = "TranCreateVersionFromDraft"; "1 no version"; "0")))"},
    {"TranUpdateReviewerList",
     R"(FIELD AgentRuns := @Trim(AgentRuns : "TranUpdateReviewerList");)"
     R"( @Print(@If(AgentFails = "TranUpdateReviewerList"; "1 refused"; "0")))"},
    {"TRANCANCELREVIEW", R"(FIELD AgentRuns := @Trim(AgentRuns : "TRANCANCELREVIEW"))"},
};

void addFixtureAgent(ZKHANDLE database, const FixtureAgent &agent) {
    ZKAGENT design = ZKAGENT_DEFAULT;
    // Copies at most one character less than the array holds, so the last byte keeps its value
    // from ZKAGENT_DEFAULT; a longer name is cut.
    std::strncpy(design.name, agent.name, sizeof design.name - 1);
    // The field is a pointer to non-const text, so the cast is needed; the formula is a literal
    // and must not be written through it.
    design.codeText = const_cast<char *>(agent.formula);
    design.trigger = 1;
    design.search = 1;
    EXPECT_EQ(ZKAgentCreate(database, &design, nullptr), 0u) << agent.name;
}

std::string hexWord(uint32_t word) {
    char text[9];
    // Zero padding keeps the joined ids at a fixed width: 0x1A2B becomes "00001A2B".
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(word));
    return text;
}

void putFixtureItem(ZKHANDLE document, const FixtureItem &item) {
    const char *name = item.name.c_str();
    // The kind decides which member is read: `texts` for text and lists, `number` or `time` for
    // the other two. Values in the remaining members are ignored.
    switch (item.kind) {
        case FixtureItem::Kind::Text:
            // Only the first text counts, and an item without one is stored as empty text rather
            // than left out.
            EXPECT_EQ(ZKItemPut(document, name, ZKTYPE_TEXT, 0, ZKTYPE_TEXT,
                                item.texts.empty() ? "" : item.texts[0].c_str(), 0),
                      0u)
                << name;
            break;
        case FixtureItem::Kind::TextList:
            // The list item must exist before entries are appended, and it is made even when there
            // are none to append.
            EXPECT_EQ(ZKItemPut(document, name, ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, "", 0), 0u)
                << name;
            for (const std::string &entry : item.texts) {
                EXPECT_EQ(ZKItemAppendTextList(document, name, entry.c_str(), 0, 1), 0u) << name;
            }
            break;
        case FixtureItem::Kind::Number:
            // Numbers and times are passed as raw bytes with their size, unlike texts, which are
            // passed with length 0 and end at their terminator.
            EXPECT_EQ(ZKItemPut(document, name, ZKTYPE_NUMBER, sizeof item.number, ZKTYPE_NUMBER,
                                &item.number, 0),
                      0u)
                << name;
            break;
        case FixtureItem::Kind::Time:
            EXPECT_EQ(ZKItemPut(document, name, ZKTYPE_DATETIME, sizeof item.time,
                                ZKTYPE_DATETIME, &item.time, 0),
                      0u)
                << name;
            break;
    }
}

uint16_t fixtureNoteOf(ZKHANDLE document) {
    // Starts at 0, so a call that fills nothing in hands 0 to the caller, which passes it straight
    // on to VSFNoteSign.
    uint16_t note = 0;
    ZKDocumentGetVantraHandle(document, 0x40000000, &note);
    return note;
}

// Opens the stored document for reading; closed, unchanged, with the object.
struct FixtureReader {
    ZKHANDLE document = 0;
    FixtureReader(ZKHANDLE database, uint32_t noteId) {
        // Resets the handle when opening fails, so that 0 reliably means "no document" for the
        // destructor and for the callers that test it.
        if (ZKDocumentOpen(database, noteId, 0, &document) != 0) document = 0;
    }
    ~FixtureReader() {
        // Discards changes, so reading can never alter a document under test.
        if (document != 0) ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    }
    // A copy would hold the same handle and close it a second time.
    FixtureReader(const FixtureReader &) = delete;
    FixtureReader &operator=(const FixtureReader &) = delete;
    std::string text(const char *item) const {
        uint32_t length = 0;
        uint32_t wanted = ZKTYPE_TEXT;
        const void *value = nullptr;
        // Returns "" for a missing item, so callers cannot tell it from an item holding empty
        // text.
        if (ZKItemGetPointer(document, item, nullptr, &length, &wanted, &value) != 0) return "";
        // Copied by length, because the pointer leads into the document, which the destructor
        // closes.
        return std::string(static_cast<const char *>(value), length);
    }
};

}  // namespace

// Leaves `kind` at the type's default; the three makers below set it explicitly.
FixtureItem textItem(const std::string &name, const std::string &text) {
    FixtureItem item;
    item.name = name;
    item.texts = {text};
    return item;
}

// A single entry still makes a list item, which is stored differently from a textItem of the same
// value.
FixtureItem listItem(const std::string &name, const std::vector<std::string> &entries) {
    FixtureItem item;
    item.name = name;
    item.kind = FixtureItem::Kind::TextList;
    item.texts = entries;
    return item;
}

FixtureItem numberItem(const std::string &name, double number) {
    FixtureItem item;
    item.name = name;
    item.kind = FixtureItem::Kind::Number;
    item.number = number;
    return item;
}

FixtureItem timeItem(const std::string &name, const ZKDATETIME &time) {
    FixtureItem item;
    item.name = name;
    item.kind = FixtureItem::Kind::Time;
    item.time = time;
    return item;
}

ZKDATETIME nowPlus(int32_t seconds) {
    ZKDATETIME now{};
    ZKDatetimeGetCurrent(&now);
    // All other amounts stay zero, so only the seconds shift. A negative value gives a moment in
    // the past: nowPlus(-60) is one minute ago.
    ZKTIMEPARTS amounts{};
    amounts.second = seconds;
    ZKDatetimeAdjust(&amounts, &now);
    return now;
}

void ReviewDatabases::close() {
    // Loops over the addresses of the handles, so that each one in the object is set to 0 after
    // closing. A second call then finds nothing to close.
    for (ZKHANDLE *db : {&draftDb, &libraryDb}) {
        if (*db != 0) ZKDatabaseClose(*db, 0);
        *db = 0;
    }
}

ReviewDatabases createReviewDatabases(const std::string &draftPath, const std::string &libraryPath,
                                      const std::string &master,
                                      const std::vector<std::string> &extraServers) {
    ReviewDatabases made;
    made.libraryDb = createDatabase(libraryPath);
    made.draftDb = createDatabase(draftPath);
    // Both databases get the same ACL. Alice's level 4 is one above Bob's Author level 3, which
    // lets tests compare their rights; the server and each extra server have level 6, Manager.
    std::vector<std::pair<std::string, uint16_t>> acl = {
        {"-Default-", 2}, {kTestUserAlice, 4}, {kTestUserBob, 3}, {kTestServerName, 6}};
    for (const std::string &server : extraServers) acl.emplace_back(server, 6);
    storeAcl(made.draftDb, acl);
    storeAcl(made.libraryDb, acl);
    // Read before the profiles are made, since the GlobalProfile below stores the library's
    // replica id.
    made.draftReplicaId = replicaIdText(made.draftDb);
    made.libraryReplicaId = replicaIdText(made.libraryDb);

    addSortedView(made.libraryDb, "StatusDocByID", "SELECT Form = \"StatusDoc\"", "DocID");
    // Sorted by Form, the view finds the profile under the key "GlobalProfile".
    addSortedView(made.draftDb, "InternalAdmin", "SELECT Form = \"GlobalProfile\"", "Form");
    addSortedView(made.draftDb, "ServerProfileInfo", "SELECT Form = \"ServerProfile\"", "Server");
    for (const FixtureAgent &agent : kReviewFixtureAgents) addFixtureAgent(made.draftDb, agent);
    // The draft database refers to its library in two ways: by replica id in this document and by
    // path in the ServerProfile.
    createFixtureDocument(made.draftDb, {textItem("Form", "GlobalProfile"),
                                         textItem("LibraryReplicaId", made.libraryReplicaId)});
    // Only the master gets a profile. Names in `extraServers` appear in the ACL but in no
    // ServerProfile, so a test that needs one must add it.
    createFixtureDocument(made.draftDb, {textItem("Form", "ServerProfile"),
                                         textItem("Server", master), textItem("IsMaster", "1"),
                                         textItem("HomeServer", master),
                                         textItem("HomeLibraryPath", libraryPath)});
    return made;
}

uint32_t createFixtureDocument(ZKHANDLE database, const FixtureItems &items) {
    ZKHANDLE document = 0;
    EXPECT_EQ(ZKDocumentCreate(database, 0, &document), 0u);
    for (const FixtureItem &item : items) putFixtureItem(document, item);
    // Saved without a signature, unlike the documents serverRequest makes; changeFixtureDocument
    // can sign it later.
    EXPECT_EQ(ZKDocumentSave(document, 0), 0u);
    uint32_t id = 0;
    EXPECT_EQ(ZKDocumentGetProperty(document, ZKDOCUMENT_NOTE_ID, &id), 0u);
    ZKDocumentClose(document, 0);
    return id;
}

void changeFixtureDocument(ZKHANDLE database, uint32_t noteId, const FixtureItems &items,
                           bool sign) {
    ZKHANDLE document = 0;
    // If the document cannot be opened, the helper stops here and changes nothing, but the calling
    // test continues.
    ASSERT_EQ(ZKDocumentOpen(database, noteId, 0, &document), 0u);
    for (const FixtureItem &item : items) putFixtureItem(document, item);
    // Signing follows the last item change so that it covers the new values. With `sign` false, an
    // earlier signature is not renewed and may no longer match the content.
    if (sign) {
        EXPECT_EQ(VSFNoteSign(fixtureNoteOf(document)), VNOERROR);
    }
    EXPECT_EQ(ZKDocumentSave(document, ZKDOCWRITEF_FORCE_OVERWRITE), 0u);
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
}

std::string replicaIdText(ZKHANDLE database) {
    ZKDATETIME id{};
    EXPECT_EQ(ZKDatabaseGetProperty(database, ZKDATABASE_REPLICA_ID, &id), 0u);
    // Takes the second word first: data {0xB, 0xA} gives "0000000A0000000B".
    return hexWord(id.data[1]) + hexWord(id.data[0]);
}

std::string unidText(ZKHANDLE database, uint32_t noteId) {
    FixtureReader reader(database, noteId);
    uint32_t unid[4] = {};
    EXPECT_EQ(ZKDocumentGetProperty(reader.document, ZKDOCUMENT_UNID, unid), 0u);
    // Swaps the words within each half, so {0xA, 0xB, 0xC, 0xD} gives
    // "0000000B0000000A0000000D0000000C".
    return hexWord(unid[1]) + hexWord(unid[0]) + hexWord(unid[3]) + hexWord(unid[2]);
}

std::optional<std::vector<std::string>> listOf(ZKHANDLE database, uint32_t noteId,
                                               const std::string &item) {
    FixtureReader reader(database, noteId);
    // No value means that the document or the item is missing; an existing list without entries
    // comes back as an empty vector.
    if (reader.document == 0) return std::nullopt;
    uint32_t length = 0;
    uint32_t wanted = ZKTYPE_TEXT_LIST;
    const void *value = nullptr;
    if (ZKItemGetPointer(reader.document, item.c_str(), nullptr, &length, &wanted, &value) != 0) {
        return std::nullopt;
    }
    std::vector<std::string> entries;
    const uint32_t count = ZKTextListGetCount(value);
    for (uint32_t i = 1; i <= count; ++i) {
        uint32_t entryLength = 0;
        const char *entry = ZKTextListGetPointer(value, i, &entryLength);
        // Makes a copy, because the reader closes the document when the function returns.
        entries.emplace_back(entry, entryLength);
    }
    return entries;
}

std::optional<double> numberOf(ZKHANDLE database, uint32_t noteId, const std::string &item) {
    FixtureReader reader(database, noteId);
    double value = 0;
    // Goes in as the size of the buffer, since the fetch copies the value into it instead of
    // giving a pointer.
    uint32_t length = sizeof value;
    uint32_t wanted = ZKTYPE_NUMBER;
    // The handle is tested first, so the fetch is never tried without a document.
    if (reader.document == 0 ||
        ZKItemFetch(reader.document, item.c_str(), nullptr, &length, &wanted, &value) != 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<ZKDATETIME> timeOf(ZKHANDLE database, uint32_t noteId, const std::string &item) {
    FixtureReader reader(database, noteId);
    ZKDATETIME value{};
    uint32_t length = sizeof value;
    uint32_t wanted = ZKTYPE_DATETIME;
    if (reader.document == 0 ||
        ZKItemFetch(reader.document, item.c_str(), nullptr, &length, &wanted, &value) != 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint32_t> flagsOf(ZKHANDLE database, uint32_t noteId, const std::string &item) {
    FixtureReader reader(database, noteId);
    uint32_t flags = 0;
    if (reader.document == 0 ||
        ZKItemGetInfo(reader.document, item.c_str(), nullptr, &flags, nullptr) != 0) {
        return std::nullopt;
    }
    return flags;
}

bool documentExists(ZKHANDLE database, uint32_t noteId) {
    FixtureReader reader(database, noteId);
    // Being able to open the note is the test, so a failure to open for any reason counts as
    // absent.
    return reader.document != 0;
}

std::vector<MailRequest> mailRequests(ZKHANDLE draftDb) {
    std::vector<MailRequest> requests;
    ZKHANDLE index = 0;
    EXPECT_EQ(ZKIndexOpen(draftDb, &index), 0u);
    std::vector<uint32_t> ids;
    // No hit is no failure here: a test may expect no mail at all.
    const bool found = ZKIndexSearch(index, "SELECT @IsAvailable(mailtype)", 0, nullptr) == 0;
    // `found` does not change inside the loop; it skips the loop when there was no hit, and the
    // break ends it after the last one.
    while (found) {
        uint32_t id = 0;
        if (ZKIndexNavigate(index, ZKNAV_NEXT, 0, &id, nullptr) != 0) break;
        ids.push_back(id);
    }
    // All ids are collected before the index is closed, and only then are the documents opened one
    // by one.
    ZKIndexClose(index);
    std::sort(ids.begin(), ids.end());  // note ids are given in the order notes are made
    for (uint32_t id : ids) {
        FixtureReader reader(draftDb, id);
        // The values follow the member order of MailRequest. The last is true only if Sent holds
        // "1", the mark left by the TRANSENDMAIL agent.
        requests.push_back(MailRequest{reader.text("mailtype"), reader.text("Recipients"),
                                       reader.text("UserName"), reader.text("DocUnID"),
                                       reader.text("Sent") == "1"});
    }
    return requests;
}

uint32_t serverRequest(ZKHANDLE transDb, const std::string &requester, const FixtureItems &items) {
    ZKHANDLE document = 0;
    EXPECT_EQ(ZKDocumentCreate(transDb, 0, &document), 0u);
    putFixtureItem(document, textItem("Form", "TransactionForm"));
    putFixtureItem(document, textItem("Status", "Pending"));
    putFixtureItem(document, textItem("IntendedServer", kTestServerName));
    // An empty requester leaves LastUpdatedBy out altogether instead of storing it empty, so a
    // test can make a request that names nobody.
    if (!requester.empty()) putFixtureItem(document, textItem("LastUpdatedBy", requester));
    for (const FixtureItem &item : items) putFixtureItem(document, item);
    // Signs with the ID of this process, after the last item and before the save, so that the
    // stored request carries a signature over its final content.
    EXPECT_EQ(VSFNoteSign(fixtureNoteOf(document)), VNOERROR);
    EXPECT_EQ(ZKDocumentSave(document, 0), 0u);
    uint32_t id = 0;
    EXPECT_EQ(ZKDocumentGetProperty(document, ZKDOCUMENT_NOTE_ID, &id), 0u);
    ZKDocumentClose(document, 0);
    return id;
}

uint32_t userRequest(const ServerDirectory &server, const std::string &idFile,
                     const std::string &transPath, const std::vector<std::string> &items) {
    const std::string ini = server.userIni(idFile);
    std::vector<std::string> put = {vtoolPath(),
                                    "--ini",
                                    ini,
                                    "doc",
                                    "put",
                                    transPath,
                                    "Form=text:TransactionForm",
                                    "Status=text:Pending",
                                    std::string("IntendedServer=text:") + kTestServerName};
    // The caller's items are already in vtool's own form, such as "Status=text:Pending", and
    // follow the three fixed ones.
    put.insert(put.end(), items.begin(), items.end());
    const ProcessResult stored = runProcess(put);
    EXPECT_EQ(stored.exitCode, 0) << stored.err;
    // Base 0 lets the prefix decide how the id is read: "2294" and "0x8F6" both give 2294.
    const uint32_t id = static_cast<uint32_t>(std::strtoul(stored.out.c_str(), nullptr, 0));
    // Without a stored document there is nothing to sign; the caller sees 0.
    if (id == 0) return 0;
    // Signing is a second vtool run on the stored note. It uses the same ini and ID file as the
    // first, so the user who saved the request also signs it.
    const ProcessResult signedRun = runProcess({vtoolPath(), "--ini", ini, "sign", transPath,
                                                std::to_string(id), "--id",
                                                server.dataFile(idFile)});
    EXPECT_EQ(signedRun.exitCode, 0) << signedRun.err;
    return id;
}

std::vector<uint32_t> requestsOfType(ZKHANDLE transDb, const std::string &type) {
    ZKHANDLE index = 0;
    EXPECT_EQ(ZKIndexOpen(transDb, &index), 0u);
    // The type goes between the quotes as it stands, so it must not contain a double quote.
    const std::string formula = "SELECT TransType = \"" + type + "\"";
    std::vector<uint32_t> ids;
    // A search that fails or finds nothing leaves the list empty and adds no test failure, so a
    // test can check that no such request was made.
    if (ZKIndexSearch(index, formula.c_str(), 0, nullptr) == 0) {
        for (;;) {
            uint32_t id = 0;
            if (ZKIndexNavigate(index, ZKNAV_NEXT, 0, &id, nullptr) != 0) break;
            ids.push_back(id);
        }
    }
    ZKIndexClose(index);
    // Puts the ids in ascending order, whatever order the search gave, so that tests can rely on
    // positions in the result.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace archivon_test
