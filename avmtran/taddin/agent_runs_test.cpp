// Running a database's agent on a transaction's document, with its output checked, and reading
// text-list items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "taddin/services_test_fixture.h"
#include "zkdesign.h"

namespace avmtran_test {
namespace {

// Tests RunAgent and GetTextList of AddinTransMgmt against a real library database. SetUp stores
// two small agents in that library, and the tests then run them, or read list items, on documents
// that are created in memory and discarded at the end. Results are judged by the return value, the
// type of exception thrown, the items left on the document and the message text in the server's
// log.
class AgentRunsTest : public TransServicesTest {
  protected:
    void SetUp() override {
        TransServicesTest::SetUp();
        // Prints "0" for a document it accepts, an error text otherwise, and marks what it saw.
        agent("TranCheckSubject",
              R"(FIELD Seen := "yes"; @Print(@If(Subject = "ok"; "0 accepted"; "1 refused")))");
        // Marks the document but prints nothing, so a checked run finds no leading "0" and counts
        // as failed.
        agent("TranSilent", R"(FIELD Seen := "yes")");
    }
    // The name is copied into a fixed array of the design, so it must fit there. The assertion
    // leaves only this helper; SetUp goes on after a failure.
    void agent(const char *name, const char *formula) {
        ZKAGENT design = ZKAGENT_DEFAULT;
        std::strcpy(design.name, name);
        design.codeText = const_cast<char *>(formula);
        design.trigger = 1;
        design.search = 1;
        ASSERT_EQ(ZKAgentCreate(library, &design, nullptr), 0u) << name;
    }
    // Searches for the message text anywhere in a line, so whatever else the log puts around it
    // does not matter.
    bool logShows(int32_t messageId) {
        const std::vector<std::string> log = archivon_test::serverLogLines(server);
        return std::any_of(log.begin(), log.end(), [&](const std::string &line) {
            return line.find(MessageText(messageId)) != std::string::npos;
        });
    }
};

// How a run ended: RunAgent returned, a platform call failed and threw PlatformFailure, or the
// agent's own output was rejected with MessageFailure.
enum class Outcome { Ran, PlatformFailed, AgentError };

TEST_F(AgentRunsTest, AnAgentRunsOnTheDocumentAndItsOutputDecidesWhenChecked) {
    struct Case {
        const char *name;
        const char *database;
        const char *agentName;
        const char *subject;
        int32_t check;
        Outcome outcome;
        int32_t shown;  // the message shown for a platform failure
    };
    // The first four cases reach the agent and differ in subject, agent and check flag: "0
    // accepted" passes by its first character, "1 refused" fails only when checked. The last two
    // stop earlier, at opening the database (148) and at finding the agent (149).
    const Case cases[] = {
        {"output 0, checked", "library.vsf", "TranCheckSubject", "ok", 1, Outcome::Ran, 0},
        {"other output, checked", "library.vsf", "TranCheckSubject", "no", 1, Outcome::AgentError, 0},
        {"other output, not checked", "library.vsf", "TranCheckSubject", "no", 0, Outcome::Ran, 0},
        {"no output, checked", "library.vsf", "TranSilent", "ok", 1, Outcome::AgentError, 0},
        {"missing database", "nowhere.vsf", "TranCheckSubject", "ok", 1, Outcome::PlatformFailed,
         148},
        {"missing agent", "library.vsf", "TranMissing", "ok", 1, Outcome::PlatformFailed, 149},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZKHANDLE document = 0;
        // The document is never saved, so the agent can see Subject, and leave Seen, only through
        // the open note that RunAgent hands it.
        ASSERT_EQ(ZKDocumentCreate(library, 0, &document), 0u);
        ZKItemPut(document, "Subject", ZKTYPE_TEXT, 0, ZKTYPE_TEXT, c.subject, 0);
        AddinTransMgmt runner;
        Outcome outcome = Outcome::Ran;
        try {
            EXPECT_EQ(runner.RunAgent(c.database, document, c.agentName, c.check), 1);
        } catch (const PlatformFailure &) {
            outcome = Outcome::PlatformFailed;
        } catch (const MessageFailure &failure) {
            EXPECT_EQ(failure.id, 155);
            outcome = Outcome::AgentError;
        }
        EXPECT_EQ(outcome, c.outcome);
        if (c.shown != 0) {
            EXPECT_TRUE(logShows(c.shown));
        }
        // A rejected output still means the agent ran, because RunAgent reads the output after the
        // run. Seen must therefore be there for AgentError as well as for Ran.
        if (c.outcome != Outcome::PlatformFailed) {
            char seen[8] = "";
            uint32_t length = sizeof seen;
            uint32_t wanted = ZKTYPE_TEXT;
            ZKItemFetch(document, "Seen", nullptr, &length, &wanted, seen);
            EXPECT_STREQ(seen, "yes") << "the agent ran on the document in memory";
        }
        ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    }
}

TEST_F(AgentRunsTest, ATextListIsReadIntoItsBufferAndEmptiedOnRequest) {
    ZKHANDLE document = 0;
    ASSERT_EQ(ZKDocumentCreate(library, 0, &document), 0u);
    // Each append adds one entry to the same item, giving a list of three in this order.
    for (const char *name : {"Ann", "Ben", "Cat"}) {
        ASSERT_EQ(ZKItemAppendTextList(document, "RvwFuture", name, 0, 1), 0u);
    }
    AddinTransMgmt reader;
    char buffer[64] = "";
    EXPECT_EQ(reader.GetTextList(document, "RvwFuture", buffer, sizeof buffer, 0, 0), 3u);
    char second[8] = "";
    // Entries count from 1, so 2 is the middle name. This reads the buffer GetTextList has just
    // filled, not the document.
    ZKTextListFetch(buffer, 2, sizeof second, second);
    EXPECT_STREQ(second, "Ben");
    // With reset set, the count is taken before the item is overwritten, so this call still
    // returns 3. The next one returns 0 without failing: an emptied item still exists, unlike a
    // missing one.
    EXPECT_EQ(reader.GetTextList(document, "RvwFuture", buffer, sizeof buffer, 1, 0), 3u);
    EXPECT_EQ(reader.GetTextList(document, "RvwFuture", buffer, sizeof buffer, 0, 0), 0u)
        << "emptied";

    // A missing item and one that does not fit the buffer both fail.
    ASSERT_EQ(ZKItemAppendTextList(document, "Long", std::string(100, 'z').c_str(), 0, 1), 0u);
    // The 100 characters of "Long" cannot fit the 64-byte buffer. Both names fail in the fetch,
    // which raises message 136 as a LibraryFailure.
    for (const char *name : {"Missing", "Long"}) {
        bool failed = false;
        try {
            reader.GetTextList(document, name, buffer, sizeof buffer, 0, 0);
        } catch (const LibraryFailure &) {
            failed = true;
        }
        EXPECT_TRUE(failed) << name;
        EXPECT_TRUE(logShows(136));
    }
    ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
}

}  // namespace
}  // namespace avmtran_test
