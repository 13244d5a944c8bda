// The fixture of the tests of the transaction services: a server directory with the platform and
// the library started in the test's process, the address book with "$ServersLookup", a
// transaction database and a library database, and transaction objects over their requests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "taddin/addin_trans_mgmt.h"
#include "testsupport/transactions/trans_fixtures.h"
#include "vantra/vruntime.h"
#include "avzapi.h"

namespace avmtran_test {

using archivon_test::kTestServerName;
using archivon_test::kTestUserAlice;
using archivon_test::kTestUserBob;
using archivon_test::TextItems;

class TransServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform_.started());
        ASSERT_TRUE(library_.started());
        names = archivon_test::openDatabase("names.vsf");
        archivon_test::addServersLookup(names);
        trans = archivon_test::createDatabase("trans.vsf");
        // Users may save and change requests; the server manages the database.
        archivon_test::storeAcl(trans, {{"-Default-", 4}, {kTestServerName, 6}});
        library = archivon_test::createDatabase("library.vsf");
    }
    void TearDown() override {
        objects_.clear();
        for (ZKHANDLE db : {names, trans, library}) {
            if (db != 0) ZKDatabaseClose(db, 0);
        }
    }

    // A transaction object (the base class) over the open request `noteId` of trans.vsf; the
    // fixture closes what the object leaves open.
    AddinTransMgmt &request(uint32_t noteId, const char *serverName = kTestServerName) {
        ZKHANDLE document = 0;
        EXPECT_EQ(ZKDocumentOpen(trans, noteId, 0, &document), 0u);
        auto object = std::make_unique<AddinTransMgmt>(trans, noteId, document);
        std::strncpy(object->serverName, serverName, sizeof object->serverName - 1);
        objects_.push_back(Held{std::move(object)});
        return *objects_.back().object;
    }

    // A request Alice saved and signed in trans.vsf.
    uint32_t aliceRequest(TextItems items = {}) {
        items.insert(items.begin(), {{"Form", "TransactionForm"}, {"TransType", "Checkout"},
                                     {"IntendedServer", kTestServerName}});
        return archivon_test::signedRequest(server, "alice.id", "trans.vsf", items);
    }

    std::string item(uint32_t noteId, const std::string &name) {
        return archivon_test::itemText(trans, noteId, name);
    }

    static void setNames(const char *value) { OSSetEnvironmentVariable("Names", value); }

    archivon_test::ServerDirectory server;
    ZKHANDLE names = 0, trans = 0, library = 0;

  private:
    struct Held {
        std::unique_ptr<AddinTransMgmt> object;
        Held(std::unique_ptr<AddinTransMgmt> o) : object(std::move(o)) {}
        Held(Held &&) = default;
        ~Held() {
            if (object && object->hDoc != 0) ZKDocumentClose(object->hDoc, ZKDOCWRITEF_DISCARD_CHANGES);
        }
    };
    archivon_test::PlatformSession platform_{server};
    archivon_test::LibrarySession library_;
    std::vector<Held> objects_;
};

}  // namespace avmtran_test
