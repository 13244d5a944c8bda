// The checkout's fixture databases and requests.
#include "testsupport/transactions/checkout_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "avzapi.h"
#include "testsupport/processes.h"
#include "testsupport/transactions/trans_fixtures.h"
#include "vantra/vdb.h"

namespace archivon_test {

namespace {

constexpr uint16_t kCheckoutReader = 2;
constexpr uint16_t kCheckoutAuthor = 3;
// 24 * 60 * 60 * 100, the hundredths of a second in a day.
constexpr uint32_t kHundredthsPerDay = 8640000;

// Julian day number of a Gregorian date.
uint32_t julianDay(int year, int month, int day) {
    // 1 for January and February, 0 otherwise. These two months count as the 10th and 11th after
    // March of the year before, which puts the leap day at the end of the counted year.
    const int a = (14 - month) / 12;
    const int y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    // (153 * m + 2) / 5 is the number of days before month m, counted from March: 31 for April (m
    // = 1), 61 for May. For 2000-01-01, a = 1, y = 6799 and m = 10, so the sum is 1 + 306 +
    // 2481635 + 1699 - 67 + 16 - 32045 = 2451545.
    return static_cast<uint32_t>(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 -
                                 32045);
}

// The agent turns a mail request into a memo to its recipient: the kind of notice in the
// subject; the notice, the document it is about, the title and the message in the body, followed
// by the request's document link.
constexpr const char *kMailAgentFormula =
    "@MailSend(Recipients; \"\"; \"\"; \"Archivon notice \" + mailtype; "
    "\"mailtype \" + mailtype + \" about \" + DocUnID + \" (\" + ObjectType + \"): \" + Title + "
    "\" \" + Message; \"DocLink\")";

// Chooses the stored type by the item's type word; a word other than "number" or "time" stores the
// value as text, so a misspelt type does not fail here. The document changes in memory only, and
// the caller saves it.
void putCheckoutFixtureItem(ZKHANDLE document, const CheckoutItem &item) {
    if (item.type == "number") {
        // A value that does not start with a number becomes 0.
        const double value = std::strtod(item.value.c_str(), nullptr);
        EXPECT_EQ(ZKItemPut(document, item.name.c_str(), ZKTYPE_NUMBER, sizeof value, ZKTYPE_NUMBER,
                            &value, 0),
                  0u)
            << item.name;
    } else if (item.type == "time") {
        GmtMoment moment{};
        // Reads the form isoText writes, so a moment passes through text and back unchanged. Parts
        // that cannot be read keep the 0 they were initialised with.
        std::sscanf(item.value.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &moment.year, &moment.month,
                    &moment.day, &moment.hour, &moment.minute, &moment.second, &moment.hundredth);
        const ZKDATETIME stamp = gmtStamp(moment);
        EXPECT_EQ(ZKItemPut(document, item.name.c_str(), ZKTYPE_DATETIME, sizeof stamp,
                            ZKTYPE_DATETIME, &stamp, 0),
                  0u)
            << item.name;
    } else {
        EXPECT_EQ(ZKItemPut(document, item.name.c_str(), ZKTYPE_TEXT, 0, ZKTYPE_TEXT,
                            item.value.c_str(), 0),
                  0u)
            << item.name;
    }
}

// A document of typed items, saved; its note id and UNID text.
uint32_t checkoutFixtureDocument(ZKHANDLE database, const CheckoutItems &items, std::string *unid) {
    ZKHANDLE document = 0;
    EXPECT_EQ(ZKDocumentCreate(database, 0, &document), 0u);
    if (document == 0) return 0;
    for (const CheckoutItem &item : items) putCheckoutFixtureItem(document, item);
    EXPECT_EQ(ZKDocumentSave(document, 0), 0u);
    // Read after the save, when the document has its final ids.
    uint32_t noteId = 0;
    ZKDocumentGetProperty(document, ZKDOCUMENT_NOTE_ID, &noteId);
    unsigned char bytes[16] = {};
    ZKDocumentGetProperty(document, ZKDOCUMENT_UNID, bytes);
    // Callers that have no use for the UNID pass null.
    if (unid != nullptr) *unid = unidTextOf(bytes);
    ZKDocumentClose(document, 0);
    return noteId;
}

// Both masters and the requests of checkoutRequestItems take their times from here, so a request
// agrees with its master on all four unless a test changes one.
CheckoutItems masterTimes() {
    return {{"LastModDate", "time", isoText(kMasterModified)},
            {"LastModAccess", "time", isoText(kMasterAccessed)},
            {"LastModProfile", "time", isoText(kMasterProfiled)},
            {"LastModContent", "time", isoText(kMasterContent)}};
}

// Works on its own copy of `items` and appends without looking for equal names, so the caller must
// not pass a name twice.
CheckoutItems with(CheckoutItems items, const CheckoutItems &more) {
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

void addMailAgent(ZKHANDLE database) {
    // Starts from the library's default agent, so the members not set below hold its values.
    ZKAGENT agent = ZKAGENT_DEFAULT;
    std::strcpy(agent.name, "TRANSENDMAIL");
    // The member is a pointer to non-const char, hence the cast; the text is a constant and must
    // not be written through it.
    agent.codeText = const_cast<char *>(kMailAgentFormula);
    agent.trigger = 1;
    agent.search = 1;
    EXPECT_EQ(ZKAgentCreate(database, &agent, nullptr), 0u);
}

}  // namespace

// Packs a moment as hundredths since midnight in the first word and the Julian day in the second:
// 2026-01-05 12:00:00.00 becomes 4320000 and 2461046.
ZKDATETIME gmtStamp(const GmtMoment &m) {
    ZKDATETIME stamp{};
    const uint32_t hundredths =
        static_cast<uint32_t>(((m.hour * 60 + m.minute) * 60 + m.second) * 100 + m.hundredth);
    // Keeps the value below one day; a time of 24:00:00.00 would become 0 with the date unchanged.
    stamp.data[0] = hundredths % kHundredthsPerDay;
    stamp.data[1] = julianDay(m.year, m.month, m.day);
    return stamp;
}

// Zero padding gives each part a fixed width, as in "2026-01-05T12:00:00.00Z". The same text
// serves putCheckoutFixtureItem and the time arguments given to vtool.
std::string isoText(const GmtMoment &m) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%02dZ", m.year, m.month, m.day,
                  m.hour, m.minute, m.second, m.hundredth);
    return text;
}

// Swaps the two 32-bit words within each half: words 1, 2, 3, 4 print as 00000002 00000001
// 00000004 00000003. UNIDs of the fixture and of links in memos both pass through here, so their
// texts can be compared.
std::string unidTextOf(const unsigned char unid[16]) {
    uint32_t words[4];
    // Copied because a byte array need not be aligned for 32-bit reads.
    std::memcpy(words, unid, sizeof words);
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", words[1], words[0], words[3], words[2]);
    return text;
}

std::string replicaIdTextOf(ZKHANDLE database) {
    uint16_t db = 0;
    EXPECT_EQ(ZKDatabaseGetVantraHandle(database, 0x40000000, &db), 0u);
    DBREPLICAINFO info{};
    EXPECT_EQ(VSFDbReplicaInfoGet(db, &info), 0);
    char text[17];
    // Second word first, the same order noticeMemos uses for the replica ids in links.
    std::snprintf(text, sizeof text, "%08X%08X", info.id.w[1], info.id.w[0]);
    return text;
}

// Builds the databases in dependency order: the library and the binder database come before the
// cabinet, whose global profile stores their replica ids. Each one is closed before the next is
// begun, so the fixture holds only ids and texts, no open handles.
CheckoutFixture buildCheckoutFixture() {
    CheckoutFixture fixture;
    // names.vsf is opened, not created, so it has to be there before this runs.
    ZKHANDLE names = openDatabase("names.vsf");
    addServersLookup(names);
    ZKDatabaseClose(names, 0);

    ZKHANDLE library = createDatabase(kCheckoutLibrary);
    storeAcl(library, {{"-Default-", kCheckoutAuthor}});
    fixture.libraryReplicaId = replicaIdTextOf(library);
    fixture.checkoutDocNoteId = checkoutFixtureDocument(
        library, {{"Form", "text", "CheckoutDocument"}, {"LockStatus", "text", "4"}},
        &fixture.checkoutDocUnid);
    ZKDatabaseClose(library, 0);

    ZKHANDLE binders = createDatabase(kCheckoutBinderDb);
    storeAcl(binders, {{"-Default-", kCheckoutAuthor}});
    fixture.binderDbReplicaId = replicaIdTextOf(binders);
    ZKDatabaseClose(binders, 0);

    ZKHANDLE cabinet = createDatabase(kCheckoutCabinet);
    // The default entry gets the reader level here, where the two databases above give it the
    // author level; kTestUserAlice has an entry of her own with the author level.
    storeAcl(cabinet, {{"-Default-", kCheckoutReader}, {kTestUserAlice, kCheckoutAuthor}});
    fixture.cabinetReplicaId = replicaIdTextOf(cabinet);
    // A master and its working copy share one DocID, so the view leaves out documents with
    // IsProvisional "1"; a lookup of "D-1" then finds the master alone. BinderLookup does the same
    // for "B-1".
    addSortedView(cabinet, "DocLookup", "SELECT DocID != \"\" & IsProvisional != \"1\"", "DocID");
    addSortedView(cabinet, "BinderLookup", "SELECT BinderID != \"\" & IsProvisional != \"1\"",
                  "BinderID");
    addSortedView(cabinet, "InternalAdmin", "SELECT Form = \"GlobalProfile\"", "Form");
    addSortedView(cabinet, "ServerProfileInfo", "SELECT Form = \"ServerProfile\"", "Server");
    addMailAgent(cabinet);
    // Ties the cabinet to the two databases made above by replica id, not by path.
    checkoutFixtureDocument(cabinet,
                            {{"Form", "text", "GlobalProfile"},
                             {"BinderDBReplicaID", "text", fixture.binderDbReplicaId},
                             {"LibraryReplicaId", "text", fixture.libraryReplicaId}},
                            nullptr);
    fixture.serverProfileNoteId =
        checkoutFixtureDocument(cabinet,
                                {{"Form", "text", "ServerProfile"},
                                 {"TypeName", "text", "ServerProfile"},
                                 {"Server", "text", kTestServerName},
                                 {"IsMaster", "text", "1"},
                                 {"HomeServer", "text", kTestServerName},
                                 {"HomeLibraryPath", "text", kCheckoutLibrary}},
                                nullptr);
    // Version 3 and VERTYPE "V" are the values checkoutRequestItems sends as CurrentDocVersion and
    // CURRENTDOCVERTYPE. Change them in both places, or the default request no longer describes
    // this master.
    fixture.masterNoteId =
        checkoutFixtureDocument(cabinet,
                                with({{"Form", "text", "Document"},
                                      {"DocID", "text", "D-1"},
                                      {"Title", "text", "Budget 2027"},
                                      {"DocType", "text", "Spreadsheet"},
                                      {"DocAuthor", "text", kTestUserBob},
                                      {"CreateDate", "time", isoText({2026, 1, 5, 12, 0, 0, 0})},
                                      {"FileName", "text", "budget.xls"},
                                      {"Version", "number", "3"},
                                      {"Draft", "number", "0"},
                                      {"VERTYPE", "text", "V"}},
                                     masterTimes()),
                                &fixture.masterUnid);
    // IsProvisional "1" keeps this copy out of DocLookup, so a request names it by its UNID, in
    // ProvisionalWIPUNID.
    fixture.workingCopyNoteId = checkoutFixtureDocument(cabinet,
                                                        {{"Form", "text", "Document"},
                                                         {"DocID", "text", "D-1"},
                                                         {"Title", "text", "Budget 2027"},
                                                         {"IsProvisional", "text", "1"},
                                                         {"LockStatus", "text", "4"}},
                                                        &fixture.workingCopyUnid);
    // The binder carries no Version item; requests for it send 0 as CurrentDocVersion.
    fixture.binderNoteId =
        checkoutFixtureDocument(cabinet,
                                with({{"Form", "text", "Binder"},
                                      {"BinderID", "text", "B-1"},
                                      {"Title", "text", "Contracts"},
                                      {"DocType", "text", "Binder"},
                                      {"DocAuthor", "text", kTestUserBob},
                                      {"CreateDate", "time", isoText({2026, 1, 6, 12, 0, 0, 0})}},
                                     masterTimes()),
                                &fixture.binderUnid);
    fixture.binderWorkingCopyNoteId = checkoutFixtureDocument(cabinet,
                                                              {{"Form", "text", "Binder"},
                                                               {"BinderID", "text", "B-1"},
                                                               {"Title", "text", "Contracts"},
                                                               {"IsProvisional", "text", "1"},
                                                               {"LockStatus", "text", "4"}},
                                                              &fixture.binderWorkingCopyUnid);
    ZKDatabaseClose(cabinet, 0);
    return fixture;
}

// Describes a checkout that matches the fixture, for the document or the binder, and then lays the
// test's changes over it, so a test states only what differs.
CheckoutItems checkoutRequestItems(const CheckoutFixture &fixture, bool document,
                                   const CheckoutItems &changes) {
    CheckoutItems items = {
        {"ObjectType", "text", document ? "Document" : "Binder"},
        {"TargetReplicaId", "text", fixture.cabinetReplicaId},
        {"CheckoutServer", "text", kTestServerName},
        {"ProvisionalWIPUNID", "text",
         document ? fixture.workingCopyUnid : fixture.binderWorkingCopyUnid},
        {"EMailStatus", "text", "1"},
        {"EMailAddress", "text", kTestUserAlice},
        {"HomeLibraryServer", "text", kTestServerName},
        {"CheckoutDocUNID", "text", fixture.checkoutDocUnid},
        {"CurrentDocUNID", "text", document ? fixture.masterUnid : fixture.binderUnid},
        {"CurrentDocVersion", "number", document ? "3" : "0"},
    };
    items = with(items, masterTimes());
    // The id and its item name depend on the kind of object; only a document has a version type.
    if (document) {
        items.push_back({"DocID", "text", "D-1"});
        items.push_back({"CURRENTDOCVERTYPE", "text", "V"});
    } else {
        items.push_back({"BinderID", "text", "B-1"});
    }
    // A change with a known name replaces the whole item, type included, and one with a new name
    // goes to the end: {"CurrentDocVersion", "number", "2"} takes the place of the 3. Names must
    // match in case. A change can give an item an empty value but not remove it.
    for (const CheckoutItem &change : changes) {
        bool replaced = false;
        for (CheckoutItem &item : items) {
            if (item.name == change.name) {
                item = change;
                replaced = true;
            }
        }
        if (!replaced) items.push_back(change);
    }
    return items;
}

// Stores the request by running vtool with the ini file of `idFile`, so it is written by a
// separate process under that user's settings and not by the test's own session. When
// `signerIdFile` is given, a second run signs the stored note with that id, which may differ from
// the first. Returns 0 when no note id was printed.
uint32_t saveCheckoutRequest(const ServerDirectory &server, const std::string &idFile,
                             const std::string &file, const CheckoutItems &items,
                             const std::string &signerIdFile) {
    std::vector<std::string> put = {vtoolPath(), "--ini", server.userIni(idFile),
                                    "doc",       "put",   file};
    CheckoutItems all = {{"Form", "text", "TransactionForm"},
                         {"Status", "text", "Pending"},
                         {"RetryFailCount", "text", "0"},
                         {"RetryFailCountLeft", "text", "0"}};
    // Items with the name of a common one replace it, so a test can send another Status or retry
    // count without the name appearing twice on the command line.
    for (const CheckoutItem &item : items) {
        bool replaced = false;
        for (CheckoutItem &common : all) {
            if (common.name == item.name) {
                common = item;
                replaced = true;
            }
        }
        if (!replaced) all.push_back(item);
    }
    // One argument per item, as in "CurrentDocVersion=number:3". No shell is involved, so blanks
    // in a value such as a title need no quoting.
    for (const CheckoutItem &item : all)
        put.push_back(item.name + "=" + item.type + ":" + item.value);
    const ProcessResult stored = runProcess(put);
    EXPECT_EQ(stored.exitCode, 0) << stored.err;
    // Base 0 accepts hexadecimal with a 0x prefix as well as decimal: "0x8F6" and "2294" give the
    // same id. Parsing stops at the line end, and output without a number gives 0.
    const uint32_t id = static_cast<uint32_t>(std::strtoul(stored.out.c_str(), nullptr, 0));
    // Without an id there is no note to sign; without a signer the request stays as the first run
    // stored it.
    if (id == 0 || signerIdFile.empty()) return id;
    const ProcessResult signedRun =
        runProcess({vtoolPath(), "--ini", server.userIni(idFile), "sign", file, std::to_string(id),
                    "--id", server.dataFile(signerIdFile)});
    EXPECT_EQ(signedRun.exitCode, 0) << signedRun.err;
    return id;
}

// Changes a stored document through this process's session, opening and closing the database
// around the change.
void setCheckoutItems(const std::string &path, uint32_t noteId, const CheckoutItems &items) {
    ZKHANDLE database = openDatabase(path);
    ZKHANDLE document = 0;
    EXPECT_EQ(ZKDocumentOpen(database, noteId, 0, &document), 0u);
    if (document != 0) {
        for (const CheckoutItem &item : items) putCheckoutFixtureItem(document, item);
        // There is no separate save: closing with this flag is what writes the new items.
        EXPECT_EQ(ZKDocumentClose(document, ZKDOCWRITEF_FORCE_COMMIT), 0u);
    }
    ZKDatabaseClose(database, 0);
}

// Collects the memos of one kind from a mail database, each with its subject, body text and
// document links. Strings are copied out while the memo is open, so the result stays valid after
// the close.
std::vector<NoticeMemo> noticeMemos(const ServerDirectory &server, const std::string &path,
                                    const std::string &mailType) {
    std::vector<NoticeMemo> memos;
    // A mail file that does not exist yet means no memos. Checking first lets a test poll for mail
    // without openDatabase being called on a missing file.
    if (!std::filesystem::exists(server.dataFile(path))) return memos;
    ZKHANDLE database = openDatabase(path);
    ZKHANDLE index = 0;
    if (database == 0 || ZKIndexOpen(database, &index) != 0) return memos;
    // Must equal the subject kMailAgentFormula composes; if the wording changes in one place only,
    // the search finds nothing.
    const std::string formula = "SELECT Subject = \"Archivon notice " + mailType + "\"";
    EXPECT_EQ(ZKIndexSearch(index, formula.c_str(), 0, nullptr), 0u);
    // The loop condition moves to the next hit, so the continue below passes over a memo that
    // cannot be opened.
    for (uint32_t noteId = 0; ZKIndexNavigate(index, ZKNAV_NEXT, 0, &noteId, nullptr) == 0;) {
        ZKHANDLE memo = 0;
        if (ZKDocumentOpen(database, noteId, 0, &memo) != 0) continue;
        NoticeMemo notice;
        // Subject and body are read alike, as text; an item the memo lacks leaves its string
        // empty.
        for (auto [item, text] :
             {std::pair{"Subject", &notice.subject}, std::pair{"Body", &notice.body}}) {
            uint32_t length = 0;
            uint32_t wanted = ZKTYPE_TEXT;
            const void *value = nullptr;
            if (ZKItemGetPointer(memo, item, nullptr, &length, &wanted, &value) == 0) {
                text->assign(static_cast<const char *>(value), length);
            }
        }
        ZKHANDLE body = 0;
        // Links can be read only from a body that opens as rich text; otherwise the memo is kept
        // with an empty list of links.
        if (ZKCompositeOpen(memo, "Body", &body) == 0) {
            uint32_t mode = ZKLIST_FIRST;
            for (;;) {
                // Restricts the walk to document links. It is passed by pointer, so it is set
                // again in each round in case the call wrote to it.
                uint32_t type = ZKCD_DOCLINK;
                uint32_t record = 0;
                if (ZKCDRecordList(body, mode, &type, &record) != 0) break;
                // Set before the record is fetched, so one that cannot be read is passed over;
                // left for later, the continue would start again at the first record.
                mode = ZKLIST_NEXT;
                ZKCDDOCLINK link{};
                uint32_t fetched = ZKCD_DOCLINK;
                if (ZKCDRecordGetPointer(body, record, &fetched, &link) != 0) continue;
                unsigned char unid[16];
                NoticeLink target;
                char replica[17];
                // Printed as replicaIdTextOf prints it, so a test can compare the link with the
                // fixture's cabinetReplicaId.
                std::snprintf(replica, sizeof replica, "%08X%08X", link.replica_id[1],
                              link.replica_id[0]);
                target.replicaId = replica;
                // unidTextOf takes bytes, so the link's UNID is copied into a byte buffer, which
                // is used again for the view's UNID.
                std::memcpy(unid, link.document_unid, sizeof unid);
                target.documentUnid = unidTextOf(unid);
                std::memcpy(unid, link.view_unid, sizeof unid);
                target.viewUnid = unidTextOf(unid);
                // A link without a comment leaves the string empty.
                if (link.comment != nullptr)
                    target.comment.assign(link.comment, std::strlen(link.comment));
                notice.links.push_back(target);
            }
            ZKCompositeClose(body, ZKCOMPWRITEF_DISCARD_CHANGES);
        }
        ZKDocumentClose(memo, ZKDOCWRITEF_DISCARD_CHANGES);
        memos.push_back(notice);
    }
    ZKIndexClose(index);
    ZKDatabaseClose(database, 0);
    return memos;
}

// Gives a view's UNID in the text form of NoticeLink::viewUnid, so a test can check which view a
// link points to. The text is empty when the view is not found or its note cannot be read.
std::string viewUnidText(const std::string &path, const std::string &viewName) {
    ZKHANDLE database = openDatabase(path);
    const uint32_t view = ZKViewLocateByName(database, viewName.c_str());
    std::string text;
    uint16_t db = 0;
    ZKDatabaseGetVantraHandle(database, 0x40000000, &db);
    OID oid{};
    // A view id of 0 means the name was not found, so the note is not looked up.
    if (view != 0 && VSFDbGetNoteInfo(db, view, &oid, nullptr, nullptr) == 0) {
        unsigned char bytes[16];
        std::memcpy(bytes, &oid.unid, sizeof bytes);
        text = unidTextOf(bytes);
    }
    ZKDatabaseClose(database, 0);
    return text;
}

}  // namespace archivon_test
