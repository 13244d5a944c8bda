// The make-response transaction: the parent set when the master server asked for it, and the
// requests refused or failed otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avutil/message_table.h"
#include "taddin/task_fixture.h"
#include "testsupport/transactions/followup_fixtures.h"
#include "zkdatabase.h"

namespace {

using archivon_test::TextItems;

// Tests the make-response transaction with the task running inside the test process. The master
// server is set by a database's profiles, so each case gets a database of its own, with a master
// document, a child and one request. All requests are stored first, one pass of the main loop
// handles them, and the results are then compared case by case.
const std::string kRespServer = archivon_test::kTestServerName;

class MakeResponseTest : public avmtran_test::TaskTest {
  protected:
    void SetUp() override {
        start("AVMTransSaveOnSuccess=Yes\n");
        startTask();
        names = archivon_test::openDatabase("names.vsf");
        archivon_test::addServersLookup(names);
        trans = archivon_test::openDatabase("trans.vsf");
    }
    void TearDown() override {
        // Holds the databases the cases created. They are closed with the fixture's own before the
        // base class ends its setup.
        for (ZKHANDLE db : opened) ZKDatabaseClose(db, 0);
        for (ZKHANDLE db : {names, trans}) {
            if (db != 0) ZKDatabaseClose(db, 0);
        }
        TaskTest::TearDown();
    }

    ZKHANDLE names = 0, trans = 0;
    std::vector<ZKHANDLE> opened;
};

// The message field decides three checks. With 0, the request must have no ErrorMessage and the
// child must have the master as its parent; with another value, that message's text must be
// recorded and the child must have no parent.
struct ResponseCase {
    const char *what;
    const char *master;  // the master server the database's profiles name
    bool childExists;
    bool byAlice;  // saved and signed by a user rather than by this server
    const char *status;
    int message;  // the failure's message, 0 on success
};

TEST_F(MakeResponseTest, SetsTheParentOnlyForTheMastersOwnRequest) {
    const ResponseCase cases[] = {
        {"the master itself", "CN=Srv1/O=Test", true, false, "Success", 0},
        {"the master named in another case", "cn=srv1/o=test", true, false, "Success", 0},
        {"another server is the master", "CN=SrvA/O=Test", true, false, "Failed", 114},
        {"a user saved it", "CN=Srv1/O=Test", true, true, "Failed", 114},
        {"no such child", "CN=Srv1/O=Test", false, false, "Failed", 79},
    };
    // Keeps what the checks need after the pass, in the same order as the cases.
    struct Made {
        ZKHANDLE db;
        uint32_t master, child, request;
    };
    std::vector<Made> made;
    int number = 0;
    for (const ResponseCase &c : cases) {
        // The counter is raised before use, so the files run from response1.vsf to response5.vsf.
        const ZKHANDLE db =
            archivon_test::createDatabase("response" + std::to_string(++number) + ".vsf");
        opened.push_back(db);
        // In the row where another server is the master, this server still saves the request, so
        // only the name in these profiles makes it fail with 114. The row in lower case shows that
        // the comparison ignores case.
        archivon_test::addServerProfiles(db, c.master, {"CN=SrvB/O=Test"});
        const uint32_t master = archivon_test::createDocument(db, {{"Form", "Document"}});
        // Made even for the row without a child: there the request names a different UNID, and
        // this document must stay without a parent.
        const uint32_t child = archivon_test::createDocument(db, {{"Form", "Document"}});
        const TextItems items = {
            {"IntendedServer", kRespServer},
            {"TransType", "MakeResponse"},
            {"TargetReplicaId", archivon_test::followupReplicaIdText(db)},
            {"ChildUNID", c.childExists ? archivon_test::followupUnidText(db, child)
                                        : "00000000000000000000000000000001"},
            {"ParentUNID", archivon_test::followupUnidText(db, master)}};
        const uint32_t request =
            c.byAlice ? archivon_test::userSignedRequest(server_, "alice.id", "trans.vsf", items)
                      : archivon_test::serverSignedRequest(trans, items);
        made.push_back({db, master, child, request});
    }
    ASSERT_EQ(task_->AddInMainLoop(), 0u);
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(archivon_test::itemText(trans, made[i].request, "Status"), cases[i].status);
        EXPECT_EQ(archivon_test::itemText(trans, made[i].request, "ErrorMessage"),
                  cases[i].message == 0 ? "<none>" : MessageText(cases[i].message));
        // A parent of 0 means none, so a refused or failed request must have left the child as it
        // was created.
        EXPECT_EQ(archivon_test::parentNoteId(made[i].db, made[i].child),
                  cases[i].message == 0 ? made[i].master : 0u);
    }
}

}  // namespace
