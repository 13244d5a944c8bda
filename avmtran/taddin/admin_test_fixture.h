// The fixture of the tests of the administration transactions: the task in the test's process
// over a server directory (success kept as "Success"), the address book's "$ServersLookup", and
// the databases a test makes, closed at its end. Requests run through the task's pass, so the
// factory, the class and the outcome are all tested together.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "avutil/message_table.h"
#include "taddin/task_fixture.h"
#include "testsupport/transactions/admin_fixture.h"
#include "testsupport/transactions/trans_fixtures.h"
#include "vantra/vruntime.h"
#include "avzapi.h"

namespace avmtran_test {

class AdminTest : public TaskTest {
  protected:
    void SetUp() override {
        start("AVMTransSaveOnSuccess=Yes\nAVMTransShowStatus=Yes\n");
        startTask();
        names_ = archivon_test::openDatabase("names.vsf");
        archivon_test::addServersLookup(names_);
    }

    void TearDown() override {
        for (ZKHANDLE db : opened_) ZKDatabaseClose(db, 0);
        opened_.clear();
        if (names_ != 0) ZKDatabaseClose(names_, 0);
        names_ = 0;
        TaskTest::TearDown();
    }

    // A database of the test with the design; closed at the end of the test.
    ZKHANDLE database(const std::string &path, const archivon_test::AdminDesign &design = {}) {
        const ZKHANDLE db = archivon_test::createAdminDatabase(path, design);
        opened_.push_back(db);
        return db;
    }

    // Closes a database of the test before its end (so that it can be deleted).
    void closeDatabase(ZKHANDLE db) {
        for (auto it = opened_.begin(); it != opened_.end(); ++it) {
            if (*it == db) {
                ZKDatabaseClose(db, 0);
                opened_.erase(it);
                return;
            }
        }
    }

    // A file cabinet: the binder database "cabinet/binder.vsf" and `documentDatabases` document
    // databases "cabinet/docN.vsf", each with its global profile (the binder's lists the
    // document databases) and a server profile of `master` with IsMaster "1".
    struct Cabinet {
        ZKHANDLE binder = 0;
        std::string binderId;
        uint32_t binderProfile = 0;
        std::vector<ZKHANDLE> docs;
        std::vector<std::string> docIds;
        std::vector<std::string> docPaths;
        std::vector<uint32_t> docProfiles;
    };
    Cabinet cabinet(std::size_t documentDatabases,
                    const std::string &master = archivon_test::kTestServerName) {
        Cabinet made;
        for (std::size_t i = 1; i <= documentDatabases; ++i) {
            const std::string path = "cabinet/doc" + std::to_string(i) + ".vsf";
            const ZKHANDLE doc = database(path);
            made.docs.push_back(doc);
            made.docPaths.push_back(path);
            made.docIds.push_back(archivon_test::replicaIdOf(doc));
            made.docProfiles.push_back(archivon_test::addGlobalProfile(doc, {}));
            archivon_test::addServerProfile(doc, master, "1");
        }
        made.binder = database("cabinet/binder.vsf");
        made.binderId = archivon_test::replicaIdOf(made.binder);
        made.binderProfile = archivon_test::addGlobalProfile(made.binder, made.docIds);
        archivon_test::addServerProfile(made.binder, master, "1");
        return made;
    }

    // One pass of the task over the pending requests.
    void runPass() { ASSERT_EQ(task_->AddInMainLoop(), 0u); }

    std::string status(uint32_t id) const { return note(id).text("Status").value_or("<none>"); }
    std::string errorMessage(uint32_t id) const {
        return note(id).text("ErrorMessage").value_or("<none>");
    }

    bool dataFileExists(const std::string &relative) const {
        return std::filesystem::exists(server_.dataFile(relative));
    }

    // Whether the log holds the task's line "text".
    bool logged(const std::string &text) const {
        const std::vector<std::string> lines = log();
        return std::find(lines.begin(), lines.end(), taskLine(text)) != lines.end();
    }

    static std::string platformText(uint16_t status) {
        char text[256] = "";
        OSLoadString(0, status, text, sizeof text);
        return text;
    }

    ZKHANDLE names_ = 0;

  private:
    std::vector<ZKHANDLE> opened_;
};

}  // namespace avmtran_test
