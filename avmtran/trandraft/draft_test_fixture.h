// The fixture of the review and approval tests in the test's process: the task started with
// AVMTransSaveOnSuccess, the address book's "$ServersLookup", the review fixture's draft and
// library databases (this server their master), drafts, status documents and requests. A pass of
// the task (`runPass`) carries the pending requests out.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "avutil/message_table.h"
#include "taddin/task_fixture.h"
#include "testsupport/transactions/review_fixture.h"
#include "testsupport/transactions/trans_fixtures.h"
#include "avzapi.h"

namespace avmtran_test {

using archivon_test::FixtureItem;
using archivon_test::FixtureItems;
using archivon_test::kTestServerName;
using archivon_test::kTestUserAlice;
using archivon_test::kTestUserBob;
using archivon_test::listItem;
using archivon_test::numberItem;
using archivon_test::textItem;
using archivon_test::timeItem;

inline const std::string kCarol = "CN=Carol/O=Test";
inline const std::string kOlga = "CN=Olga/O=Test";  // originator of every draft

using Names = std::vector<std::string>;

class DraftTest : public TaskTest {
  protected:
    void SetUp() override {
        start("AVMTransSaveOnSuccess=Yes\n");
        startTask();
        names_ = archivon_test::openDatabase("names.vsf");
        archivon_test::addServersLookup(names_);
        trans = archivon_test::openDatabase("trans.vsf");
        dbs = archivon_test::createReviewDatabases("drafts.vsf", "library.vsf", kTestServerName);
    }
    void TearDown() override {
        dbs.close();
        for (ZKHANDLE db : {names_, trans}) {
            if (db != 0) ZKDatabaseClose(db, 0);
        }
        TaskTest::TearDown();
    }

    // A draft of DocID `docId` with the items (its Form, DocID, Version and Title added).
    uint32_t draft(const std::string &docId, FixtureItems items) {
        items.insert(items.begin(), {textItem("Form", "Draft"), textItem("DocID", docId),
                                     textItem("Version", "1"), textItem("Title", "Plan")});
        return archivon_test::createFixtureDocument(dbs.draftDb, items);
    }

    // The status document of `docId`, last changed at `lastChange`.
    uint32_t statusDoc(const std::string &docId, double state, const Names &current,
                       const ZKDATETIME &lastChange, bool withEditors = true) {
        FixtureItems items = {textItem("Form", "StatusDoc"), textItem("DocID", docId),
                              numberItem("State", state), listItem("CurrentUser", current),
                              timeItem("LastModDate", lastChange)};
        if (withEditors) items.push_back(listItem("ComputedDraftEditors", {kTestUserAlice}));
        return archivon_test::createFixtureDocument(dbs.libraryDb, items);
    }

    // The items every draft request carries, for the draft `draftId`, requested now.
    FixtureItems draftRequest(const std::string &type, uint32_t draftId,
                              const std::string &statusServer = kTestServerName) {
        return {textItem("TransType", type),
                textItem("DraftUnid", archivon_test::unidText(dbs.draftDb, draftId)),
                textItem("StatusDocCreationServer", statusServer),
                textItem("ReplicaID", dbs.draftReplicaId),
                timeItem("RequestDate", archivon_test::nowPlus(0))};
    }

    // A request this server carries for `requester` (as a forwarded request).
    uint32_t request(const FixtureItems &items, const std::string &requester = kTestUserAlice) {
        return archivon_test::serverRequest(trans, requester, items);
    }

    void runPass() { ASSERT_EQ(task_->AddInMainLoop(), 0u); }

    std::string requestText(uint32_t id, const char *item) {
        return archivon_test::itemText(trans, id, item);
    }
    std::optional<Names> draftList(uint32_t id, const char *item) {
        return archivon_test::listOf(dbs.draftDb, id, item);
    }
    std::string draftText(uint32_t id, const char *item) {
        return archivon_test::itemText(dbs.draftDb, id, item);
    }
    std::vector<archivon_test::MailRequest> mailsFor(uint32_t draftId) {
        const std::string unid = archivon_test::unidText(dbs.draftDb, draftId);
        std::vector<archivon_test::MailRequest> found;
        for (const auto &mail : archivon_test::mailRequests(dbs.draftDb)) {
            if (mail.docUnid == unid) found.push_back(mail);
        }
        return found;
    }

    ZKHANDLE trans = 0;
    archivon_test::ReviewDatabases dbs;

  private:
    ZKHANDLE names_ = 0;
};

}  // namespace avmtran_test
