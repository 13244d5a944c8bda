// Agents made from records: the checks of each format in their order, the items each format
// writes, and the spec read back from them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vantra/vmem.h"
#include "vantra/vods.h"
#include "vantra/vruntime.h"
#include "zkagent/agent_test_fixture.h"

namespace zkapi_test {
namespace {

// One row: a change to a record that is valid as agentRecord makes it, and the status
// ZKAgentCreate has to give for the result.
struct CheckCase {
    const char *what;
    std::function<void(ZKAGENT &)> change;
    uint32_t status;
};

// The record's own values choose the format, so a row lands among the old or the new checks
// through its change. The first failing check decides the status, and therefore a row has to
// satisfy the checks that come before the one it is about.
TEST_F(AgentTest, RecordsAreCheckedByTheRulesOfTheirFormat) {
    static char script[] = "Print \"hi\"";
    static char query[] = "budget";
    static char noFormula[] = "";
    const CheckCase cases[] = {
        // The old format.
        {"a name and a formula", [](ZKAGENT &) {}, ZKSUCCESS},
        {"a query alone", [](ZKAGENT &a) { a.codeText = noFormula, a.query = query; }, ZKSUCCESS},
        {"neither formula nor query", [](ZKAGENT &a) { a.codeText = noFormula; },
         ZKFAIL_BAD_FORMAT},
        {"no name", [](ZKAGENT &a) { a.name[0] = '\0'; }, ZKFAIL_BAD_FORMAT},
        {"a menu name with a bar", [](ZKAGENT &a) { std::strcpy(a.menuName, "A|B"); },
         ZKFAIL_BAD_FORMAT},
        {"formula operation 4", [](ZKAGENT &a) { a.formulaOperation = 4; }, ZKFAIL_ILLEGAL_ENUM},
        {"a negative search", [](ZKAGENT &a) { a.search = -1; }, ZKFAIL_ILLEGAL_ENUM},
        {"trigger 0", [](ZKAGENT &a) { a.trigger = 0; }, ZKFAIL_ILLEGAL_ENUM},
        {"trigger 4 on every document", [](ZKAGENT &a) { a.trigger = 4, a.search = 1; },
         ZKFAIL_BAD_FORMAT},
        {"trigger 4 on the selected documents", [](ZKAGENT &a) { a.trigger = 4, a.search = 4; },
         ZKSUCCESS},
        {"trigger 4 with a query", [](ZKAGENT &a) { a.trigger = 4, a.search = 4, a.query = query; },
         ZKFAIL_BAD_FORMAT},
        {"scheduled on every document", [](ZKAGENT &a) { a.trigger = 2, a.search = 1; },
         ZKFAIL_BAD_FORMAT},
        {"scheduled selecting",
         [](ZKAGENT &a) { a.trigger = 2, a.search = 6, a.formulaOperation = 2; },
         ZKFAIL_BAD_FORMAT},
        {"scheduled with interval type 4",
         [](ZKAGENT &a) { a.trigger = 2, a.search = 6, a.schedule.intervalType = 4; }, ZKSUCCESS},
        // The new format.
        {"a personal script agent",
         [](ZKAGENT &a) { a.flags = ZKAGENTF_PERSONAL, a.codeType = 2, a.codeText = script; },
         ZKFAIL_NOT_SUPPORTED},
        {"new, neither formula nor query",
         [](ZKAGENT &a) { a.flags = ZKAGENTF_PERSONAL, a.codeText = noFormula; },
         ZKFAIL_BAD_FORMAT},
        {"trigger 8", [](ZKAGENT &a) { a.trigger = 8; }, ZKFAIL_ILLEGAL_ENUM},
        {"new, trigger 3", [](ZKAGENT &a) { a.flags = ZKAGENTF_SEARCH_BAR, a.trigger = 3; },
         ZKFAIL_BAD_FORMAT},
        {"new, trigger 0", [](ZKAGENT &a) { a.flags = ZKAGENTF_SEARCH_BAR, a.trigger = 0; },
         ZKFAIL_ILLEGAL_ENUM},
        {"new, when asked without a search", [](ZKAGENT &a) { a.search = 7, a.trigger = 1; },
         ZKSUCCESS},
        {"trigger 5 with a search", [](ZKAGENT &a) { a.trigger = 5, a.search = 1; },
         ZKFAIL_BAD_FORMAT},
        {"trigger 5", [](ZKAGENT &a) { a.trigger = 5, a.search = 0; }, ZKSUCCESS},
        {"new mail on every document", [](ZKAGENT &a) { a.trigger = 7, a.search = 1; },
         ZKFAIL_BAD_FORMAT},
        {"new mail", [](ZKAGENT &a) { a.trigger = 7, a.search = 5; }, ZKSUCCESS},
        {"trigger 6 with an interval",
         [](ZKAGENT &a) { a.trigger = 6, a.search = 0, a.schedule.intervalType = 1; },
         ZKFAIL_BAD_FORMAT},
        {"trigger 6", [](ZKAGENT &a) { a.trigger = 6, a.search = 0; }, ZKSUCCESS},
        {"weekly on day 0",
         [](ZKAGENT &a) {
             // The schedule flag puts this weekly record under the new rules. Without it the
             // record would be an old one, where a scheduled agent on search 1 is refused with the
             // same status, and the day would go untested. The second time is still 0, one below
             // the first day.
             a.trigger = 2, a.search = 1, a.schedule.intervalType = 3;
             a.schedule.flags = ZKAGTSCHEDF_NO_WEEKENDS;
         },
         ZKFAIL_BAD_FORMAT},
        {"weekly on day 8",
         [](ZKAGENT &a) {
             a.trigger = 2, a.search = 1, a.schedule.intervalType = 3, a.schedule.secondTime = 8;
             a.schedule.flags = ZKAGTSCHEDF_NO_WEEKENDS;
         },
         ZKFAIL_BAD_FORMAT},
        {"weekly on day 7",
         [](ZKAGENT &a) {
             // Day 7 is the last one allowed, and apart from the day this is the record refused
             // for days 0 and 8, so those two fail by the day alone.
             a.trigger = 2, a.search = 1, a.schedule.intervalType = 3, a.schedule.secondTime = 7;
             a.schedule.flags = ZKAGTSCHEDF_NO_WEEKENDS;
         },
         ZKSUCCESS},
        {"scheduled without an interval",
         [](ZKAGENT &a) {
             a.trigger = 2, a.search = 1, a.schedule.flags = ZKAGTSCHEDF_NO_WEEKENDS;
         },
         ZKFAIL_BAD_FORMAT},
        {"a first time past midnight",
         [](ZKAGENT &a) {
             // Monthly needs no schedule flag to be new. Day 31 is within range, which leaves the
             // first time, one above ZKI_AGENT_DAY_END, as the only value to refuse.
             a.trigger = 2, a.search = 6, a.schedule.intervalType = 5;
             a.schedule.secondTime = 31, a.schedule.firstTime = ZKI_AGENT_DAY_END + 1;
         },
         ZKFAIL_BAD_FORMAT},
        {"a start date that is no time",
         [](ZKAGENT &a) {
             // The dates are the last thing checked, so trigger, search, interval type and day
             // must all be right for ZKFAIL_INVALID_DATETIME to appear.
             a.trigger = 2, a.search = 6, a.schedule.intervalType = 5, a.schedule.secondTime = 1;
             a.schedule.start.data[0] = a.schedule.start.data[1] = 0xFFFFFFFFu;
         },
         ZKFAIL_INVALID_DATETIME},
    };
    int n = 0;
    for (const CheckCase &c : cases) {
        // A name of its own for each row keeps an agent stored by one row from making the next a
        // duplicate.
        const std::string name = "Agent" + std::to_string(++n);
        ZKAGENT agent = agentRecord(name.c_str());
        c.change(agent);
        if (agent.name[0] != '\0') std::strcpy(agent.name, name.c_str());
        // Not 0 at the start, so the check below proves that a refused create writes 0 itself.
        NOTEID id = 77;
        EXPECT_EQ(ZKAgentCreate(handle_, &agent, &id), c.status) << c.what;
        if (c.status != ZKSUCCESS) {
            EXPECT_EQ(id, 0u) << c.what;
            EXPECT_EQ(ZKAgentLocateByName(handle_, name.c_str()), 0u) << c.what << ": stored";
        } else {
            EXPECT_NE(id, 0u) << c.what;
        }
    }
    // A taken name, shared or private.
    ZKAGENT again = agentRecord("Agent1");
    // The first row stored Agent1 as a shared agent. The personal flag moves the record to the
    // private names, where the name is free once and taken the second time. The note id pointer
    // may be null.
    EXPECT_EQ(ZKAgentCreate(handle_, &again, nullptr), ZKFAIL_DUPLICATE);
    again.flags = ZKAGENTF_PERSONAL;
    EXPECT_EQ(ZKAgentCreate(handle_, &again, nullptr), ZKSUCCESS);
    EXPECT_EQ(ZKAgentCreate(handle_, &again, nullptr), ZKFAIL_DUPLICATE);
}

// Goes round once: record to note items, then items to record. Trigger 2 with interval type 2, no
// schedule flags and search 6 keeps the record in the old format.
TEST_F(AgentTest, OldFormatItemsAreReadBackIntoTheSameAgent) {
    ZKAGENT agent = agentRecord("Nightly");
    std::strcpy(agent.menuName, "Tools");
    agent.flags = ZKAGENTF_HIGHLIGHT;
    agent.trigger = 2;
    agent.search = 6;
    agent.schedule.intervalType = 2;
    agent.query = const_cast<char *>("budget");
    agent.comment = const_cast<char *>("Marks what it saw");
    const NOTEID id = create(agent);

    const struct {
        const char *item;
        const char *text;
    } items[] = {{"$Type", "1"},
                 {"$Operation", "0"},
                 {"$Scan", "5"},
                 {"$Period", "1"},
                 {"$Flags", "MPB"},
                 {"$SimpleQuery", "budget"},
                 {"$Query", "(budget)"},
                 {"$Highlight", "1"},
                 {"$Comment", "Marks what it saw"},
                 {"$MachineName", "CN=Server One/O=Org"},
                 {"$AssistInfo", "<none>"}};
    for (const auto &i : items) EXPECT_EQ(itemText(id, i.item), i.text) << i.item;
    EXPECT_EQ(itemType(id, "$Formula"), VTYPE_FORMULA);
    EXPECT_EQ(itemType(id, "$LeftToDo"), VTYPE_OBJECT);
    EXPECT_EQ(itemType(id, "$AssistVersion"), VTYPE_TIME);

    uint32_t on = 1;
    // The code text is given only while this database option is on; the end of the test turns it
    // off again and expects a null pointer.
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_FETCH_DESIGN_FORMULA, &on), ZKSUCCESS);
    ZKAGENT read{};
    ASSERT_EQ(ZKAgentFetch(handle_, id, &read), ZKSUCCESS);
    EXPECT_EQ(read.flags, static_cast<uint32_t>(ZKAGENTF_HIGHLIGHT));
    EXPECT_EQ(read.trigger, 2);
    EXPECT_EQ(read.search, 6);
    EXPECT_EQ(read.formulaOperation, 1);
    EXPECT_EQ(read.codeType, 1);
    EXPECT_EQ(read.schedule.intervalType, 2);
    EXPECT_STREQ(read.name, "Nightly");
    EXPECT_STREQ(read.menuName, "Tools");
    EXPECT_STREQ(read.comment, "Marks what it saw");
    EXPECT_STREQ(read.query, "(budget)");  // as stored in "$Query"
    ASSERT_NE(read.codeText, nullptr);
    EXPECT_NE(std::string(read.codeText).find("Seen"), std::string::npos) << read.codeText;
    // The text is made once and kept.
    ZKAGENT again{};
    ASSERT_EQ(ZKAgentFetch(handle_, id, &again), ZKSUCCESS);
    // Compares the pointers, not the texts: both fetches hand out the same buffer, which therefore
    // is not the caller's to free.
    EXPECT_EQ(again.codeText, read.codeText);

    // An agent run when asked with a formula alone has an empty "$Flags" and no query items.
    const NOTEID plain = create(agentRecord("Plain"));
    EXPECT_EQ(itemText(plain, "$Flags"), "");
    EXPECT_EQ(itemText(plain, "$Highlight"), "<none>");
    EXPECT_EQ(itemText(plain, "$Period"), "<none>");
    EXPECT_EQ(itemText(plain, "$LeftToDo"), "<none>");
    // Without the option no code text is given.
    uint32_t off = 0;
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_FETCH_DESIGN_FORMULA, &off), ZKSUCCESS);
    // The record still holds the code text of the first agent, so the null has to come from this
    // fetch.
    ASSERT_EQ(ZKAgentFetch(handle_, plain, &read), ZKSUCCESS);
    EXPECT_EQ(read.codeText, nullptr);
}

TEST_F(AgentTest, NewFormatItemsAreReadBackIntoTheSameAgent) {
    ZKAGENT agent = agentRecord("Weekly");
    std::strcpy(agent.menuName, "Tools");
    agent.flags = ZKAGENTF_HIDDEN | ZKAGENTF_HIGHLIGHT;
    agent.trigger = 2;
    agent.search = 1;
    agent.formulaOperation = 3;
    agent.schedule.intervalType = 3;
    // Either flag alone would make the record new; with schedule flags 0 this weekly agent would
    // be an old one.
    agent.schedule.flags = ZKAGTSCHEDF_NO_WEEKENDS | ZKAGTSCHEDF_CHOOSE_SERVER;
    agent.schedule.interval = 2;
    agent.schedule.firstTime = 360000;
    agent.schedule.secondTime = 7;
    agent.schedule.runServer = const_cast<char *>("Server Two/Org");
    agent.query = const_cast<char *>("budget");
    const NOTEID id = create(agent);

    const struct {
        const char *item;
        const char *text;
    } items[] = {{"$Flags", "f3S"},          {"$AssistFlags", "HE"},
                 {"$AssistTrigger", "1"},    {"$MachineName", "CN=Server Two/O=Org"},
                 {"$SimpleQuery", "budget"}, {"$Type", "<none>"}};
    for (const auto &i : items) EXPECT_EQ(itemText(id, i.item), i.text) << i.item;
    EXPECT_EQ(itemType(id, "$AssistInfo"), VTYPE_ASSISTANT_INFO);
    EXPECT_EQ(itemType(id, "$AssistQuery"), VTYPE_QUERY);
    EXPECT_EQ(itemType(id, "$AssistRunInfo"), VTYPE_OBJECT);
    EXPECT_EQ(itemType(id, "$AssistLastRun"), VTYPE_TIME);
    EXPECT_EQ(itemType(id, "$AssistType"), VTYPE_NUMBER);

    // The formula action record holds the formula at an even length.
    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
    VBLOCKID value{};
    uint32_t length = 0;
    // 13 is the length of the item name. The value starts with its two-byte type word, which the
    // length counts too.
    ASSERT_EQ(VSFItemInfo(note, "$AssistAction", 13, nullptr, nullptr, &value, &length), VNOERROR);
    const auto *bytes = static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
    // Skips four bytes, the type word and the two-byte header before the first action record.
    // ODSReadMemory moves the pointer on, so it gets one of its own.
    const void *from = bytes + 4;
    VAGENTFORMULAACTION action{};
    ASSERT_EQ(ODSReadMemory(&from, ODS_AGENTFORMULAACTION, &action, 1), VNOERROR);
    OSUnlockObject(value.pool);
    EXPECT_EQ(action.signature, VAGENT_ACTION_FORMULA);
    EXPECT_EQ(action.flags, static_cast<uint32_t>(VAGENT_FORMULA_CREATE));
    EXPECT_EQ(action.formulaLength % 2, 0);
    // The canonical record takes 12 bytes before the formula. A formula of 30 bytes would give a
    // record of 42 and, with type word and header, an item value of 46.
    EXPECT_EQ(action.length, 12 + action.formulaLength);
    EXPECT_EQ(length, 2u + 2u + action.length);
    char signer[VSEC_NAME_SIZE] = {};
    EXPECT_EQ(VSFNoteVerifySignature(note, nullptr, nullptr, signer, nullptr), VNOERROR);
    EXPECT_STREQ(signer, "CN=Server One/O=Org");
    VSFNoteClose(note);

    ZKAGENT read{};
    ASSERT_EQ(ZKAgentFetch(handle_, id, &read), ZKSUCCESS);
    EXPECT_EQ(read.flags, static_cast<uint32_t>(ZKAGENTF_HIDDEN | ZKAGENTF_HIGHLIGHT));
    EXPECT_EQ(read.trigger, 2);
    EXPECT_EQ(read.search, 1);
    EXPECT_EQ(read.formulaOperation, 3);
    EXPECT_EQ(read.codeType, 1);
    EXPECT_EQ(read.schedule.intervalType, 3);
    EXPECT_EQ(read.schedule.flags,
              static_cast<uint32_t>(ZKAGTSCHEDF_NO_WEEKENDS | ZKAGTSCHEDF_CHOOSE_SERVER));
    EXPECT_EQ(read.schedule.interval, 2u);
    EXPECT_EQ(read.schedule.firstTime, 360000u);
    EXPECT_EQ(read.schedule.secondTime, 7u);
    EXPECT_STREQ(read.schedule.runServer, "CN=Server Two/O=Org");
    EXPECT_STREQ(read.query, "budget");  // as typed
    // The agent is hidden, and its name comes back in parentheses, unlike the visible Nightly of
    // the old-format test. The menu name stays as given.
    EXPECT_STREQ(read.name, "(Weekly)");
    EXPECT_STREQ(read.menuName, "Tools");
}

TEST_F(AgentTest, NewMailAgentsRunOnTheMailServerAndPersonalAgentsAreOwned) {
    ASSERT_EQ(OSSetEnvironmentVariable("MailServer", "CN=Mail/O=Org"), VNOERROR);
    ZKAGENT mail = agentRecord("OnMail");
    mail.trigger = 7;
    mail.search = 5;
    const NOTEID id = create(mail);
    // The server name is taken when the agent is made, so the variable can be cleared before the
    // item is read, and later tests do not see it.
    OSSetEnvironmentVariable("MailServer", "");
    EXPECT_EQ(itemText(id, "$MachineName"), "CN=Mail/O=Org");
    EXPECT_EQ(itemText(id, "$AssistFlags"), "E");
    // This item does not follow the record's numbers: trigger 2 was stored as "1" in the test
    // before, trigger 7 as "2" here.
    EXPECT_EQ(itemText(id, "$AssistTrigger"), "2");

    ZKAGENT mine = agentRecord("Mine");
    mine.flags = ZKAGENTF_PERSONAL;
    const NOTEID own = create(mine);
    EXPECT_EQ(itemText(own, "$Flags"), "f3V");
    EXPECT_EQ(itemText(own, "$AssistFlags"), "P");
    EXPECT_EQ(itemText(own, "$Authors"), "CN=Server One/O=Org");
    EXPECT_EQ(ZKINoteIsPrivate(database_, own), 1u);
    ZKAGENT read{};
    ASSERT_EQ(ZKAgentFetch(handle_, own, &read), ZKSUCCESS);
    EXPECT_EQ(read.flags, ZKAGENTF_PERSONAL);
    EXPECT_EQ(read.trigger, 1);
    EXPECT_EQ(read.search, 3);
}

TEST_F(AgentTest, NewFormatAgentsNeedADatabaseOfTheFourthRelease) {
    // One below the first build that takes new-format notes. The check concerns the new format
    // alone, as the old-format agent at the end is stored in the same database.
    database_->build = ZKVERSION_KV_R4 - 1;
    ZKAGENT agent = newFormatRecord("Late");
    NOTEID id = 5;
    EXPECT_EQ(ZKAgentCreate(handle_, &agent, &id), ZKFAIL_VANTRA_VERSION);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(ZKAgentLocateByName(handle_, "Late"), 0u);
    ZKAGENT old = agentRecord("Early");
    EXPECT_EQ(ZKAgentCreate(handle_, &old, &id), ZKSUCCESS);
}

// An agent note written by hand: "$Flags", "$AssistType" and the given "$AssistInfo" and
// "$AssistAction" values (canonical, after the type word; empty: none).
NOTEID handWritten(VHANDLE db, const char *flags, const std::string &info,
                   const std::string &action) {
    // Writes through the platform and not through ZKAgentCreate, whose checks would refuse much of
    // what the reading test needs. EXPECT serves here because ASSERT cannot be used in a function
    // that returns a value.
    VHANDLE note = 0;
    EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    const uint16_t noteClass = VNOTE_CLASS_FILTER;
    VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass);
    VSFItemSetText(note, "$TITLE", "Hand", 65535);
    VSFItemSetText(note, "$Flags", flags, 65535);
    const unsigned char formulaType[8] = {0, 0, 0, 0, 0x80, 0xF0, 0xEF, 0x40};  // 65412.0
    VSFItemAppend(note, VITEM_SUMMARY, "$AssistType", 11, VTYPE_NUMBER, formulaType, 8);
    if (!info.empty())
        VSFItemAppend(note, 0, "$AssistInfo", 11, VTYPE_ASSISTANT_INFO, info.data(),
                      static_cast<uint32_t>(info.size()));
    if (!action.empty())
        VSFItemAppend(note, 0, "$AssistAction", 13, VTYPE_ACTION, action.data(),
                      static_cast<uint32_t>(action.size()));
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    NOTEID id = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    VSFNoteClose(note);
    return id;
}

std::string canonicalInfo(uint16_t trigger, uint16_t search, uint16_t intervalType) {
    // Takes the codes as the note stores them, so trigger 1 here is read as trigger 2. Members not
    // given stay zero.
    VAGENTINFO info{};
    info.trigger = trigger;
    info.search = search;
    info.intervalType = intervalType;
    // Sized by the canonical length, which can differ from sizeof. ODSWriteMemory advances the
    // pointer passed to it, hence the separate variable.
    std::string bytes(ODSLength(ODS_AGENTINFO), '\0');
    void *to = bytes.data();
    ODSWriteMemory(&to, ODS_AGENTINFO, &info, 1);
    return bytes;
}

TEST_F(AgentTest, NotesFromElsewhereAreReadWithCare) {
    // A scheduled agent without an interval type reads as the old period, without a schedule.
    const NOTEID period = handWritten(db_, "f3", canonicalInfo(1, 1, 0), "");
    AGENTSPEC *spec = nullptr;
    ASSERT_EQ(ZKIAgentGetSpec(database_, period, &spec), ZKSUCCESS);
    EXPECT_EQ(spec->trigger, 2);
    EXPECT_EQ(spec->intervalType, 4);
    EXPECT_EQ(spec->schedule, nullptr);
    EXPECT_EQ(spec->formulaOperation, 1);  // no action record: modify
    // The kept spec serves again without the note.
    AGENTSPEC *again = nullptr;
    // The same pointer comes back, so the spec is shared between the calls and the test does not
    // free it.
    ASSERT_EQ(ZKIAgentGetSpec(database_, period, &again), ZKSUCCESS);
    EXPECT_EQ(again, spec);

    const std::string actionHeader = "\x81\x02";
    // A formula longer than its record.
    const std::string longFormula =
        actionHeader + std::string("\x84\xFF\x10\x00\0\0\0\0\x40\x00\0\0", 12);
    // The notes are written while this array is built, ahead of the first fetch. They share one
    // title, which does not matter because they are fetched by note id.
    const struct {
        const char *what;
        NOTEID id;
    } damaged[] = {
        {"X in $Flags", handWritten(db_, "f3X", "", "")},
        {"a trigger without a code", handWritten(db_, "f3", canonicalInfo(9, 1, 0), "")},
        {"an information record cut short",
         handWritten(db_, "f3", canonicalInfo(1, 1, 0).substr(0, 20), "")},
        {"an unknown action record", handWritten(db_, "f3", "", actionHeader + "\x99\xFF\x04\x00")},
        {"an action record past its value",
         handWritten(db_, "f3", "", actionHeader + "\x84\xFF\x40\x00")},
        {"a formula past its record", handWritten(db_, "f3", "", longFormula)},
    };
    for (const auto &d : damaged) {
        ZKAGENT agent{};
        // Either status is accepted: the point is that a damaged note is refused with an error and
        // not read as an agent.
        const uint32_t status = ZKAgentFetch(handle_, d.id, &agent);
        EXPECT_TRUE(status == ZKFAIL_INVALID_AGENT || status == ZKFAIL_BAD_FORMAT)
            << d.what << ": " << std::hex << status;
    }
}

}  // namespace
}  // namespace zkapi_test
