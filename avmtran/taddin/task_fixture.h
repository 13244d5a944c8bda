// The fixture of the task's tests in the test's process: a server directory with its IDs and
// settings, the platform started over it as the add-in start-up code starts it, a transaction
// database, and the task object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "taddin/generic_addin.h"
#include "testsupport/transactions/trans_database.h"
#include "testsupport/transactions/trans_platform.h"

namespace avmtran_test {

inline constexpr const char *kTaskName = "Transaction Manager: UNIX Solaris build 12";

// "task name: text" as the log shows a line of the task.
inline std::string taskLine(const std::string &text) {
    return std::string(kTaskName) + ": " + text;
}

class TaskTest : public ::testing::Test {
  protected:
    // Writes the settings (AVMTransDB=trans.vsf unless `settings` names it), starts the platform
    // and creates the transaction database.
    void start(const std::string &settings, const archivon_test::TransDatabaseDesign &design = {},
               bool createDatabase = true) {
        const bool namesDatabase = settings.find("AVMTransDB") != std::string::npos;
        server_.writeSettings((namesDatabase ? "" : "AVMTransDB=trans.vsf\n") + settings);
        session_ = std::make_unique<archivon_test::PlatformSession>(server_);
        ASSERT_TRUE(session_->started());
        if (createDatabase) {
            ASSERT_EQ(archivon_test::createTransDatabase("trans.vsf", design), 0);
        }
    }

    // Makes the task object and runs its start-up; the teardown terminates it.
    void startTask() {
        task_ = std::make_unique<GenericAddin>(session_->module());
        Addin = task_.get();
        ASSERT_EQ(task_->AddInInit(), 0u);
    }

    void TearDown() override {
        if (task_ != nullptr) task_->AddInTerm();
        Addin = nullptr;
        task_.reset();
        session_.reset();
    }

    std::vector<std::string> log() const { return archivon_test::serverLogLines(server_); }

    // The stored note as it is now (a failed test when it is gone).
    archivon_test::StoredNote note(uint32_t noteId) const {
        std::optional<archivon_test::StoredNote> stored = archivon_test::readNote("trans.vsf", noteId);
        EXPECT_TRUE(stored.has_value()) << "note " << noteId;
        return stored.value_or(archivon_test::StoredNote{});
    }

    archivon_test::ServerDirectory server_;
    std::unique_ptr<archivon_test::PlatformSession> session_;
    std::unique_ptr<GenericAddin> task_;
};

}  // namespace avmtran_test
