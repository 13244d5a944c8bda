// The fixture of the checkout's tests in the test's process: the task started over a server
// directory (outcomes kept with "Success"), the checkout's databases, and requests saved and
// signed by a user, carried out by one pass of the task.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "avzapi.h"
#include "taddin/task_fixture.h"
#include "testsupport/transactions/checkout_fixture.h"
#include "testsupport/transactions/trans_database.h"
#include "testsupport/transactions/trans_fixtures.h"

namespace avmtran_test {

using archivon_test::CheckoutItem;
using archivon_test::CheckoutItems;

class CheckoutTest : public TaskTest {
  protected:
    void SetUp() override {
        // The server acts as itself (its ID named by ServerKeyFileName): documents whose readers
        // leave it out are not hidden from it.
        start("ServerKeyFileName=server.id\nAVMTransSaveOnSuccess=Yes\nAVMTransRetryFailCount=1\n");
        startTask();
        fixture = archivon_test::buildCheckoutFixture();
        // Users save requests; the server manages the transaction database.
        archivon_test::storeAcl(task_->hDb, {{"-Default-", 4}});
    }

    // A checkout request of the master document (or binder) saved by `idFile` and signed with
    // `signer` ("" unsigned; "-" the saver). A change of type "none" leaves the item out.
    uint32_t request(bool document, const CheckoutItems &changes = {},
                     const std::string &idFile = "alice.id", std::string signer = "-") {
        CheckoutItems items = {{"TransType", "text", "Checkout"},
                               {"IntendedServer", "text", archivon_test::kTestServerName}};
        for (const CheckoutItem &item :
             archivon_test::checkoutRequestItems(fixture, document, changes)) {
            if (item.type != "none") items.push_back(item);
        }
        if (signer == "-") signer = idFile;
        const uint32_t id =
            archivon_test::saveCheckoutRequest(server_, idFile, "trans.vsf", items, signer);
        EXPECT_NE(id, 0u);
        return id;
    }

    // One pass of the task.
    void pass() { ASSERT_EQ(task_->AddInMainLoop(), 0u); }

    // The texts of a stored note of a fixture database.
    archivon_test::StoredNote stored(const std::string &path, uint32_t noteId) const {
        std::optional<archivon_test::StoredNote> note = archivon_test::readNote(path, noteId);
        EXPECT_TRUE(note.has_value()) << path << " note " << noteId;
        return note.value_or(archivon_test::StoredNote{});
    }

    // The documents of a database selected by `formula`, as stored notes.
    std::vector<archivon_test::StoredNote> documents(const std::string &path,
                                                     const std::string &formula) const {
        std::vector<archivon_test::StoredNote> found;
        for (uint32_t id : noteIds(path, formula)) {
            std::optional<archivon_test::StoredNote> note = archivon_test::readNote(path, id);
            if (note) found.push_back(*note);
        }
        return found;
    }

    std::vector<uint32_t> noteIds(const std::string &path, const std::string &formula) const {
        std::vector<uint32_t> ids;
        if (!std::filesystem::exists(server_.dataFile(path))) return ids;
        ZKHANDLE database = archivon_test::openDatabase(path);
        ZKHANDLE index = 0;
        EXPECT_EQ(ZKIndexOpen(database, &index), 0u);
        EXPECT_EQ(ZKIndexSearch(index, formula.c_str(), 0, nullptr), 0u) << formula;
        for (;;) {
            uint32_t noteId = 0;
            if (ZKIndexNavigate(index, ZKNAV_NEXT, 0, &noteId, nullptr) != 0) break;
            ids.push_back(noteId);
        }
        ZKIndexClose(index);
        ZKDatabaseClose(database, 0);
        return ids;
    }

    archivon_test::CheckoutFixture fixture;
};

}  // namespace avmtran_test
