// The agent calls: listing, finding, copying, deleting and their failures, and the older records
// of callers built before interface version 0x40000.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zkagent/agent_older.h"
#include "zkagent/agent_test_fixture.h"

namespace zkapi_test {
namespace {

// Fetches the error code the library recorded, which the tests compare with the status a call
// returned.
ZKSTATUS lastError() {
    ZKSTATUS status = 0;
    ZKErrorFetch(&status, nullptr, nullptr);
    return status;
}

// Checks which notes a listing covers and when it is refreshed, then that the search by name
// reaches private agents too.
TEST_F(AgentTest, ListingWalksSharedAndPrivateAgents) {
    ZKAGENTSUMMARY entry{};
    // Asking for the current entry fails as long as no listing was made. Starting one in a
    // database without agents succeeds in searching but has nothing to give, hence the different
    // code.
    EXPECT_EQ(ZKAgentList(handle_, ZKLIST_CURRENT, &entry), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(ZKAgentList(handle_, ZKLIST_FIRST, &entry), ZKFAIL_END_OF_DATA);

    ZKAGENT hidden = agentRecord("Quiet");
    std::strcpy(hidden.menuName, "Tools");
    hidden.flags = ZKAGENTF_HIDDEN | ZKAGENTF_PERSONAL;
    const NOTEID quiet = create(hidden);
    const NOTEID shared = create(agentRecord("Open"));

    std::vector<ZKAGENTSUMMARY> seen;
    // The loop has no end condition of its own. Only the end-of-data status leaves it quietly, so
    // another failure stops the test instead of passing as a short list.
    for (uint32_t mode = ZKLIST_FIRST;; mode = ZKLIST_NEXT) {
        const uint32_t status = ZKAgentList(handle_, mode, &entry);
        if (status == ZKFAIL_END_OF_DATA) break;
        ASSERT_EQ(status, ZKSUCCESS);
        seen.push_back(entry);
    }
    ASSERT_EQ(seen.size(), 2u);
    // Entries are told apart by note ID, so the test does not depend on the order in which the two
    // agents are listed.
    for (const ZKAGENTSUMMARY &agent : seen) {
        if (agent.noteId == quiet) {
            EXPECT_EQ(agent.hidden, 1u);
            EXPECT_EQ(agent.privateNote, 1u);
            EXPECT_STREQ(agent.menuName, "Tools");
        } else {
            EXPECT_EQ(agent.noteId, shared);
            EXPECT_STREQ(agent.name, "Open");
            EXPECT_EQ(agent.hidden, 0u);
            EXPECT_EQ(agent.privateNote, 0u);
        }
    }
    // Mode 2 starts again without searching: an agent made since is seen after mode 1 only.
    create(agentRecord("Later"));
    // The kept list still holds two agents: the rewind gives the first, the next call the second,
    // and the one after that ends although three agents exist by now.
    ASSERT_EQ(ZKAgentList(handle_, ZKLIST_REWIND, &entry), ZKSUCCESS);
    EXPECT_EQ(entry.noteId, seen[0].noteId);
    ASSERT_EQ(ZKAgentList(handle_, ZKLIST_NEXT, &entry), ZKSUCCESS);
    EXPECT_EQ(ZKAgentList(handle_, ZKLIST_NEXT, &entry), ZKFAIL_END_OF_DATA);
    int count = 0;
    for (uint32_t mode = ZKLIST_FIRST; ZKAgentList(handle_, mode, &entry) == ZKSUCCESS;
         mode = ZKLIST_NEXT)
        ++count;
    EXPECT_EQ(count, 3);

    // A private agent is found by name when no shared one has it.
    ZKAGENT mine = agentRecord("Mine");
    mine.flags = ZKAGENTF_PERSONAL;
    const NOTEID minePrivate = create(mine);
    EXPECT_EQ(ZKAgentLocateByName(handle_, "Mine"), minePrivate);
    EXPECT_EQ(ZKAgentLocateByName(handle_, "Open"), shared);
}

// Runs a table of failing calls and checks both the returned status and the recorded error for
// each.
TEST_F(AgentTest, CallsRefuseWhatTheyCannotDo) {
    const NOTEID agent = create(agentRecord("Sweep"));
    const NOTEID view = makeNote(VNOTE_CLASS_VIEW, "Main");
    // A handle that belongs to nothing. The cases use it as database, copy target and index to see
    // which error each role gives.
    const ZKHANDLE nowhere = 0x3FFFFF;
    ZKAGENTSUMMARY entry{};
    ZKAGENT record{};
    // These outputs start at 9 so that the zeros expected after the table prove that the refused
    // calls cleared them.
    NOTEID id = 9;
    uint32_t processed = 9, changed = 9;
    const std::string longName(130, 'n');
    const struct {
        const char *what;
        // The calls are stored and run later, one by one. Had they run while the table was built,
        // only the last recorded error would be left to compare.
        std::function<uint32_t()> call;
        uint32_t status;
    } cases[] = {
        {"list without an entry", [&] { return ZKAgentList(handle_, 1, nullptr); },
         ZKFAIL_NULL_PARAMETER},
        {"list of no database", [&] { return ZKAgentList(nowhere, 1, &entry); },
         ZKFAIL_INVALID_DATABASE},
        {"fetch without a record", [&] { return ZKAgentFetch(handle_, agent, nullptr); },
         ZKFAIL_NULL_PARAMETER},
        {"fetch of a view", [&] { return ZKAgentFetch(handle_, view, &record); },
         ZKFAIL_INVALID_AGENT},
        {"fetch of note 0", [&] { return ZKAgentFetch(handle_, 0, &record); },
         ZKFAIL_INVALID_AGENT},
        {"fetch of no database", [&] { return ZKAgentFetch(nowhere, agent, &record); },
         ZKFAIL_INVALID_DATABASE},
        {"copy under its own name", [&] { return ZKAgentCopy(handle_, agent, handle_, "", &id); },
         ZKFAIL_DUPLICATE},
        {"copy under a long name",
         [&] { return ZKAgentCopy(handle_, agent, handle_, longName.c_str(), &id); },
         ZKFAIL_OVERFLOW},
        {"copy of a view", [&] { return ZKAgentCopy(handle_, view, handle_, "Other", &id); },
         ZKFAIL_INVALID_AGENT},
        {"copy into no database",
         [&] { return ZKAgentCopy(handle_, agent, nowhere, "Other", &id); },
         ZKFAIL_INVALID_DATABASE},
        {"delete of note 0", [&] { return ZKAgentDelete(handle_, 0); }, ZKFAIL_INVALID_AGENT},
        {"delete of a view", [&] { return ZKAgentDelete(handle_, view); }, ZKFAIL_INVALID_AGENT},
        {"delete of no note", [&] { return ZKAgentDelete(handle_, 0x7FF0); }, ZKFAIL_INVALID_AGENT},
        {"create without a record", [&] { return ZKAgentCreate(handle_, nullptr, &id); },
         ZKFAIL_NULL_PARAMETER},
        {"run with no index",
         [&] { return ZKAgentExecute(handle_, agent, nowhere, &processed, &changed); },
         ZKFAIL_INVALID_INDEX},
        {"run of a view", [&] { return ZKAgentExecute(handle_, view, 0, &processed, &changed); },
         ZKFAIL_INVALID_AGENT},
        {"run in no database",
         [&] { return ZKAgentExecute(nowhere, agent, 0, &processed, &changed); },
         ZKFAIL_INVALID_DATABASE},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(), c.status) << c.what;
        EXPECT_EQ(lastError(), c.status) << c.what;
    }
    // The refused create clears the ID and the refused runs clear both counters, although none of
    // them got as far as doing any work.
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(processed, 0u);
    EXPECT_EQ(changed, 0u);

    EXPECT_EQ(ZKAgentLocateByName(handle_, nullptr), 0u);
    EXPECT_EQ(lastError(), ZKFAIL_NULL_PARAMETER);
    // A null name and an unknown name both give 0. The recorded error is what separates them.
    EXPECT_EQ(ZKAgentLocateByName(handle_, "Nobody"), 0u);
    EXPECT_EQ(lastError(), ZKFAIL_INVALID_AGENT);
    EXPECT_EQ(ZKAgentLocateByName(handle_, "Main"), 0u);  // a view's name
}

// Shows that a copy stands on its own and that a deleted agent is gone for every call, even one
// whose spec was already loaded.
TEST_F(AgentTest, CopiesAreNewAgentsAndDeletedAgentsNeitherDescribeNorRun) {
    const NOTEID agent = create(agentRecord("Sweep"));
    ZKAGENT record{};
    // Needed for what follows: with the spec already kept, the failures after the delete show that
    // a kept spec is not served for a deleted agent.
    ASSERT_EQ(ZKAgentFetch(handle_, agent, &record), ZKSUCCESS);  // the spec is kept now

    NOTEID copy = 0;
    ASSERT_EQ(ZKAgentCopy(handle_, agent, handle_, "Sweep Again", &copy), ZKSUCCESS);
    // The copy has its own note ID, so deleting the original further down does not concern it.
    EXPECT_NE(copy, agent);
    EXPECT_EQ(ZKAgentLocateByName(handle_, "Sweep Again"), copy);
    ASSERT_EQ(ZKAgentFetch(handle_, copy, &record), ZKSUCCESS);
    EXPECT_STREQ(record.name, "Sweep Again");

    ASSERT_EQ(ZKAgentDelete(handle_, agent), ZKSUCCESS);
    EXPECT_EQ(ZKAgentFetch(handle_, agent, &record), ZKFAIL_INVALID_AGENT);
    uint32_t processed = 5;
    // The counter falls from 5 to 0 even though the run is refused, and leaving out the second
    // counter is accepted.
    EXPECT_EQ(ZKAgentExecute(handle_, agent, 0, &processed, nullptr), ZKFAIL_INVALID_AGENT);
    EXPECT_EQ(processed, 0u);
    EXPECT_EQ(ZKAgentDelete(handle_, agent), ZKFAIL_INVALID_AGENT);
    EXPECT_EQ(ZKAgentLocateByName(handle_, "Sweep"), 0u);
}

// Switches the session's interface version to act as callers of different ages. The library picks
// the record layout from that version alone, so it has to be set before each group of calls.
TEST_F(AgentTest, OlderCallersExchangeTheOlderRecords) {
    SESSION *session = currentSession();
    // Lower than 0x40000, so creating, fetching and listing all use the older layouts from here
    // on.
    session->interfaceVersion = 0x30000;
    // Before the new layouts trigger 4 works on the view's documents.
    ZKIOLDERAGENT old{};
    old.trigger = 4;
    old.search = 4;
    old.formulaOperation = 1;
    old.flags = ZKI_OLD_AGENT_HIGHLIGHT;
    old.codeText = const_cast<char *>("FIELD Seen := 1");
    old.comment = const_cast<char *>("older");
    std::strcpy(old.name, "Elder");
    NOTEID id = 0;
    // The call's signature names only the current type. An older caller passes its smaller record
    // through the same pointer, which this cast imitates.
    auto *asRecord = reinterpret_cast<ZKAGENT *>(&old);
    // Trigger 4 is refused together with search 4. The same record passes with search 3, so the
    // combination is at fault and not another field.
    EXPECT_EQ(ZKAgentCreate(handle_, asRecord, &id), ZKFAIL_BAD_FORMAT);
    old.search = 3;
    ASSERT_EQ(ZKAgentCreate(handle_, asRecord, &id), ZKSUCCESS);

    ZKIOLDERAGENT read{};
    ASSERT_EQ(ZKAgentFetch(handle_, id, reinterpret_cast<ZKAGENT *>(&read)), ZKSUCCESS);
    // The record was created with the highlight flag but without a query, so the flag does not
    // come back.
    EXPECT_EQ(read.flags, 0u);  // highlighting is kept only with a query
    EXPECT_EQ(read.trigger, 4);
    EXPECT_EQ(read.search, 3);
    EXPECT_EQ(read.formulaOperation, 1);
    EXPECT_STREQ(read.comment, "older");
    EXPECT_EQ(read.codeText, nullptr);  // without the design-formula option
    EXPECT_STREQ(read.name, "Elder");

    ZKIOLDERSUMMARY entry{};
    ASSERT_EQ(ZKAgentList(handle_, ZKLIST_FIRST, reinterpret_cast<ZKAGENTSUMMARY *>(&entry)),
              ZKSUCCESS);
    EXPECT_EQ(entry.noteId, id);
    EXPECT_STREQ(entry.name, "Elder");

    // A new-format agent has no older record.
    session->interfaceVersion = ZKAPI_LIBRARY_VERSION;
    const NOTEID modern = create(newFormatRecord("Modern"));
    session->interfaceVersion = 0x30000;
    EXPECT_EQ(ZKAgentFetch(handle_, modern, reinterpret_cast<ZKAGENT *>(&read)),
              ZKFAIL_INVALID_AGENT);

    // The oldest callers have short names: a long name is cut to 65 characters.
    session->interfaceVersion = ZKAPI_LIBRARY_VERSION;
    const std::string longName(100, 'a');
    create(agentRecord(longName.c_str()));
    session->interfaceVersion = 0x20300;
    // The guard bytes lie right behind the oldest and smallest record. If the library filled in a
    // larger layout or copied the name uncut, they would lose their 0x5A pattern.
    struct {
        ZKIOLDAGENT<ZKI_OLDEST_NAME, ZKI_OLDEST_MENU> record;
        char guard[8];
    } oldest{};
    std::memset(oldest.guard, 0x5A, sizeof oldest.guard);
    // The search takes the full 100 characters. The stored name is whole, and only the copy into
    // the old record is shortened.
    const NOTEID longId = ZKAgentLocateByName(handle_, longName.c_str());
    ASSERT_EQ(ZKAgentFetch(handle_, longId, reinterpret_cast<ZKAGENT *>(&oldest.record)),
              ZKSUCCESS);
    EXPECT_EQ(std::string(oldest.record.name), longName.substr(0, 65));
    for (const char byte : oldest.guard) EXPECT_EQ(byte, 0x5A);
    // Back to the library's own version, so that later calls in this session exchange current
    // records again.
    session->interfaceVersion = ZKAPI_LIBRARY_VERSION;
}

}  // namespace
}  // namespace zkapi_test
