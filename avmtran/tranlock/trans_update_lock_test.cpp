// The lock status update: what it writes into the document, the documents it cannot find, and
// the requests it refuses (a person's, a request without its items).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "avutil/message_table.h"
#include "taddin/task_fixture.h"
#include "testsupport/transactions/followup_fixtures.h"
#include "zkdatabase.h"

namespace {

using archivon_test::TextItems;

// Tests the lock status update with the task running inside the test process. The fixture starts
// the task and keeps four databases open until TearDown. Each test stores its requests first, runs
// one pass of the main loop, and then reads back both the requests and the target documents. The
// request shows how the transaction ended, and the document shows whether anything was written.
const std::string kLockServer = archivon_test::kTestServerName;

// The task over a cabinet database (working copies) and a library (checkout documents).
class UpdateLockTest : public avmtran_test::TaskTest {
  protected:
    // The order matters: trans.vsf is opened here, not created, so it must exist once the task has
    // been started, while the cabinet and the library are created fresh.
    void SetUp() override {
        start("AVMTransSaveOnSuccess=Yes\n");
        startTask();
        names = archivon_test::openDatabase("names.vsf");
        archivon_test::addServersLookup(names);
        trans = archivon_test::openDatabase("trans.vsf");
        cabinet = archivon_test::createDatabase("cabinet.vsf");
        library = archivon_test::createDatabase("library.vsf");
    }
    void TearDown() override {
        // A handle still at 0 was never opened, which happens when SetUp stops early. The
        // databases are closed before the base class takes its own setup down.
        for (ZKHANDLE db : {names, trans, cabinet, library}) {
            if (db != 0) ZKDatabaseClose(db, 0);
        }
        TaskTest::TearDown();
    }

    // The order of the items is relied on: the refusal test removes LockAuthors by its position,
    // index 4. Keep that index in step when adding or moving an item.
    static TextItems lockItems(const std::string &replicaId, const std::string &unid,
                               const std::string &lockStatus, const std::string &isProvisional) {
        return {{"IntendedServer", kLockServer},
                {"TransType", "UpdateLockStatus"},
                {"LockReplicaId", replicaId},
                {"LockDocUNID", unid},
                {"LockAuthors", "[Administrator]:[KavelDeveloper]"},
                {"LockStatus", lockStatus},
                {"IsProvisional", isProvisional}};
    }

    std::string text(uint32_t noteId, const char *item) const {
        return archivon_test::itemText(trans, noteId, item);
    }

    ZKHANDLE names = 0, trans = 0, cabinet = 0, library = 0;
};

struct LockCase {
    const char *what;
    const char *target;               // "copy", "library", "unknown document", "unknown database"
    const char *targetIsProvisional;  // null: the document has no such item
    const char *lockStatus;
    const char *isProvisional;
    const char *status;
    const char *expectLockStatus;
    const char *expectIsProvisional;
};

TEST_F(UpdateLockTest, WritesTheLockStatusAndAnIsProvisionalOnlyWhereThereIsOne) {
    // Both failing rows expect this text. For an unknown database, message 29 is only shown, and
    // message 54 is what the request records.
    const std::string text54 = MessageText(54);
    const LockCase cases[] = {
        {"rejected: the working copy", "copy", "0", "2", "1", "Success", "2", "1"},
        {"granted: the working copy", "copy", "1", "0", "0", "Success", "0", "0"},
        {"library, no IsProvisional", "library", nullptr, "0", "", "Success", "0", "<none>"},
        {"library, IsProvisional", "library", "1", "3", "", "Success", "3", ""},
        {"no such document", "unknown document", "1", "2", "1", "Failed", "4", "1"},
        {"no such database", "unknown database", "1", "2", "1", "Failed", "4", "1"},
    };
    // Both lists run parallel to the cases, so index i means the same row in all three.
    std::vector<uint32_t> documents, requests;
    for (const LockCase &c : cases) {
        const std::string target = c.target;
        const ZKHANDLE db = target == "library" ? library : cabinet;
        // Each document starts at LockStatus "4", a value no row requests, so a "4" found
        // afterwards proves that the document was left alone.
        TextItems items = {{"Form", "Document"}, {"LockStatus", "4"}};
        if (c.targetIsProvisional != nullptr)
            items.emplace_back("IsProvisional", c.targetIsProvisional);
        documents.push_back(archivon_test::createDocument(db, items));
        std::string unid = archivon_test::followupUnidText(db, documents.back());
        std::string replicaId = archivon_test::followupReplicaIdText(db);
        // The document made above still exists; only the request points elsewhere. The 32
        // characters just fit the 33-byte buffer with its terminator, so the request fails at the
        // lookup and not while its items are read. The 16-character replica id below fits its 17
        // bytes in the same way.
        if (target == "unknown document") unid = "0123456789ABCDEF0123456789ABCDEF";
        if (target == "unknown database") replicaId = "0123456789ABCDEF";
        requests.push_back(archivon_test::serverSignedRequest(
            trans, lockItems(replicaId, unid, c.lockStatus, c.isProvisional)));
    }
    // One pass has to deal with all the stored requests. The checks below would mean nothing
    // without it, so a failure ends the test here.
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const LockCase &c = cases[i];
        SCOPED_TRACE(c.what);
        const ZKHANDLE db = std::string(c.target) == "library" ? library : cabinet;
        EXPECT_EQ(text(requests[i], "Status"), c.status);
        EXPECT_EQ(text(requests[i], "ErrorMessage"),
                  std::string(c.status) == "Success" ? "<none>" : text54);
        EXPECT_EQ(archivon_test::itemText(db, documents[i], "LockStatus"), c.expectLockStatus);
        EXPECT_EQ(archivon_test::itemText(db, documents[i], "IsProvisional"),
                  c.expectIsProvisional);
    }
}

// Lock updates are a server's follow-ups: a person's request, signed and saved by that person,
// changes nothing and is refused for good; a request without LockAuthors is not carried out,
// although the value is never applied.
TEST_F(UpdateLockTest, RefusesAPersonsRequestAndOneMissingAnItem) {
    const uint32_t copy =
        archivon_test::createDocument(cabinet, {{"LockStatus", "4"}, {"IsProvisional", "1"}});
    const std::string replicaId = archivon_test::followupReplicaIdText(cabinet);
    const std::string unid = archivon_test::followupUnidText(cabinet, copy);
    TextItems items = lockItems(replicaId, unid, "0", "0");
    // The request allows a retry, yet it must end as Failed and not be left waiting for another
    // attempt.
    items.emplace_back("AllowRetry", "YES");
    const uint32_t byAlice =
        archivon_test::userSignedRequest(server_, "alice.id", "trans.vsf", items);
    TextItems withoutAuthors = lockItems(replicaId, unid, "0", "0");
    // Index 4 is LockAuthors, after IntendedServer, TransType, LockReplicaId and LockDocUNID.
    withoutAuthors.erase(withoutAuthors.begin() + 4);
    const uint32_t incomplete = archivon_test::serverSignedRequest(trans, withoutAuthors);

    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    EXPECT_EQ(text(byAlice, "Status"), "Failed");
    EXPECT_EQ(text(byAlice, "ErrorMessage"), MessageText(37));
    EXPECT_EQ(text(incomplete, "Status"), "Failed");
    // Both requests asked for "0" and "0" on this same copy, so the unchanged values show that
    // neither was applied.
    EXPECT_EQ(archivon_test::itemText(cabinet, copy, "LockStatus"), "4");
    EXPECT_EQ(archivon_test::itemText(cabinet, copy, "IsProvisional"), "1");
    const std::vector<std::string> lines = log();
    // The log line names the missing item, which ties the second failure to LockAuthors and not to
    // the origin check.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        avmtran_test::taskLine(std::string(MessageText(10)) + " LockAuthors")),
              lines.end());
}

}  // namespace
