// Private agents belong to their owner: the store keeps a private design note only with its owner
// named as its one reader and only from that owner, so nobody else lists, opens or runs it, and
// the platform's open of an agent refuses another ID's private agent even to the server acting as
// itself, which reads every note.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "acl/acl_test_support.h"
#include "identity/identity_test_support.h"
#include "vantra/vantra.h"
#include "views/views_test_fixture.h"

namespace vantra::identity::test {
namespace {

constexpr const char *kAnn = "CN=Ann/O=Acme";      // Reader who may create private agents
constexpr const char *kBob = "CN=Bob/O=Acme";      // another Reader with that right
constexpr const char *kAdmin = "CN=Admin/O=Acme";  // Manager
constexpr const char *kHub = "CN=Hub/O=Acme";      // the server

constexpr uint16_t kPrivateAgent = VNOTE_CLASS_FILTER | VNOTE_CLASS_PRIVATE;

struct Owners {
    std::vector<std::string> readers;  // "$Readers" entries (none: no item)
    std::vector<std::string> authors;  // "$Authors" entries (none: no item)
};

class PrivateAgentTest : public PlatformFixture {
  protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        std::vector<unsigned char> bytes;
        makeId(VSEC_IDKIND_SERVER, kHub, &org, "", &bytes);
        vantra::test::writeFile(data + "/hub.id", std::string(bytes.begin(), bytes.end()));
        VHANDLE db = VNULLHANDLE;
        ASSERT_EQ(VSFDbCreate("agents.vsf", 0, VFALSE), VNOERROR);
        ASSERT_EQ(VSFDbOpen("agents.vsf", &db), VNOERROR);
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        ASSERT_EQ(vantra::test::appendText(note, "Subject", "plain"), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteClose(note);
        VHANDLE acl = vantra::test::emptyAcl();
        ASSERT_EQ(ACLAddEntry(acl, kAdmin, ACL_LEVEL_MANAGER, nullptr, 0), VNOERROR);
        for (const char *reader : {kAnn, kBob})
            ASSERT_EQ(ACLAddEntry(acl, reader, ACL_LEVEL_READER, nullptr, ACL_FLAG_CREATE_PRAGENT),
                      VNOERROR);
        ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 1), VNOERROR);
        OSMemFree(acl);
        VSFDbClose(db);
    }

    void as(const char *name) {
        if (name == kHub)
            start(std::string("ServerName=") + kHub + "\nServerKeyFileName=hub.id\n");
        else
            start(std::string("ServerName=") + name + "\n");
    }

    static void appendNames(VHANDLE note, const char *item, uint16_t flags,
                            const std::vector<std::string> &names) {
        if (names.empty()) return;
        const std::vector<unsigned char> list = vantra::test::textListBytes(names);
        ASSERT_EQ(VSFItemAppend(note, flags, item, static_cast<uint16_t>(std::strlen(item)),
                                VTYPE_TEXT_LIST, list.data(), static_cast<uint32_t>(list.size())),
                  VNOERROR);
    }

    // Stores, as the ID in use, an agent of the older layout that selects every document.
    VSTATUS storeAgent(const Owners &owners, NOTEID *id = nullptr,
                       uint16_t agentClass = kPrivateAgent) {
        VHANDLE db = VNULLHANDLE;
        VSTATUS st = VSFDbOpen("agents.vsf", &db);
        if (st != VNOERROR) return st;
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        EXPECT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &agentClass), VNOERROR);
        vantra::test::appendText(note, "$TITLE", "Mine");
        vantra::test::appendText(note, "$Flags", "");
        vantra::test::appendText(note, "$Type", "0");
        vantra::test::appendText(note, "$Operation", "1");
        vantra::test::appendText(note, "$Scan", "0");
        appendNames(note, "$Readers", VITEM_SUMMARY | VITEM_NAMES | VITEM_READERS, owners.readers);
        appendNames(note, "$Authors", VITEM_SUMMARY | VITEM_NAMES | VITEM_READWRITERS,
                    owners.authors);
        st = VSFNoteUpdate(note, 0);
        if (st == VNOERROR && id != nullptr) VSFNoteGetInfo(note, VNOTE_INFO_ID, id);
        VSFNoteClose(note);
        VSFDbClose(db);
        return st;
    }

    // What the ID in use gets for the agent: opening its note, finding it among the agents of
    // the database, and the platform's open of it as an agent.
    struct Seen {
        VSTATUS opened;
        bool listed;
        VSTATUS agentOpened;
    };
    Seen seen(NOTEID agent) {
        Seen out{};
        VHANDLE db = VNULLHANDLE;
        EXPECT_EQ(VSFDbOpen("agents.vsf", &db), VNOERROR);
        VHANDLE note = VNULLHANDLE;
        out.opened = VERR(VSFNoteOpen(db, agent, 0, &note));
        if (note != VNULLHANDLE) VSFNoteClose(note);
        std::vector<NOTEID> found;
        EXPECT_EQ(VSFSearch(
                      db, nullptr, nullptr, 0, kPrivateAgent, nullptr,
                      [](void *into, const VSEARCHMATCH *match, const void *) {
                          static_cast<std::vector<NOTEID> *>(into)->push_back(match->id);
                          return VSTATUS{VNOERROR};
                      },
                      &found, nullptr),
                  VNOERROR);
        out.listed = std::find(found.begin(), found.end(), agent) != found.end();
        VHANDLE opened = VNULLHANDLE;
        out.agentOpened = VERR(AgentOpen(db, agent, &opened));
        if (opened != VNULLHANDLE) AgentClose(opened);
        VSFDbClose(db);
        return out;
    }

    const OpenedId org = makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
};

TEST_F(PrivateAgentTest, AReaderStoresAPrivateAgentOnlyWithHimselfAsItsOneReader) {
    struct Case {
        const char *what;
        Owners owners;
        uint16_t agentClass;
        VSTATUS stored;
    } cases[] = {
        {"owner items naming the storer", {{kAnn}, {kAnn}}, kPrivateAgent, VNOERROR},
        {"only a Readers item naming the storer", {{kAnn}, {}}, kPrivateAgent, VNOERROR},
        {"no owner items", {{}, {}}, kPrivateAgent, VERR_NOTE_PRIVATE_OWNER},
        {"only an Authors item", {{}, {kAnn}}, kPrivateAgent, VERR_NOTE_PRIVATE_OWNER},
        {"the storer and a Manager as readers", {{kAnn, kAdmin}, {kAnn}}, kPrivateAgent,
         VERR_NOTE_PRIVATE_OWNER},
        {"the storer as reader, a Manager as author", {{kAnn}, {kAnn, kAdmin}}, kPrivateAgent,
         VERR_NOTE_PRIVATE_OWNER},
        {"another user as owner", {{kBob}, {kBob}}, kPrivateAgent, VERR_NOTE_PRIVATE_OWNER},
        {"everyone as reader", {{"*"}, {}}, kPrivateAgent, VERR_NOTE_PRIVATE_OWNER},
        {"a shared agent", {{kAnn}, {kAnn}}, VNOTE_CLASS_FILTER, VERR_ACL_NO_CREATE},
    };
    as(kAnn);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VERR(storeAgent(c.owners, nullptr, c.agentClass)), c.stored);
    }
    // The server stores (replicates) anyone's private note, but only with its owner named.
    as(kHub);
    EXPECT_EQ(VERR(storeAgent({{kBob}, {kBob}})), VNOERROR);
    EXPECT_EQ(VERR(storeAgent({{}, {}})), VERR_NOTE_PRIVATE_OWNER);
    // A Manager is held to the same rule: a private note of his own, or a shared one.
    as(kAdmin);
    EXPECT_EQ(VERR(storeAgent({{kAnn}, {kAnn}})), VERR_NOTE_PRIVATE_OWNER);
    EXPECT_EQ(VERR(storeAgent({{kAdmin}, {kAdmin}})), VNOERROR);
}

TEST_F(PrivateAgentTest, OnlyItsOwnerSeesAndOpensAPrivateAgent) {
    as(kAnn);
    NOTEID agent = 0;
    ASSERT_EQ(storeAgent({{kAnn}, {kAnn}}, &agent), VNOERROR);
    struct Case {
        const char *who;
        VSTATUS opened;
        bool listed;
        VSTATUS agentOpened;
    } cases[] = {
        {kAnn, VNOERROR, true, VNOERROR},
        {kBob, VERR_NOTE_NOT_FOUND, false, VERR_NOTE_NOT_FOUND},
        {kAdmin, VERR_NOTE_NOT_FOUND, false, VERR_NOTE_NOT_FOUND},
        // The server reads every note (it indexes and replicates them) but runs none of another's.
        {kHub, VNOERROR, true, VERR_AGENT_NOT_OWNER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        as(c.who);
        const Seen s = seen(agent);
        EXPECT_EQ(s.opened, c.opened);
        EXPECT_EQ(s.listed, c.listed);
        EXPECT_EQ(s.agentOpened, c.agentOpened);
    }
}

TEST_F(PrivateAgentTest, NobodyTakesOverAnotherUsersPrivateAgent) {
    as(kAnn);
    NOTEID agent = 0;
    ASSERT_EQ(storeAgent({{kAnn}, {kAnn}}, &agent), VNOERROR);
    // Its owner cannot hand it to others by widening its readers.
    VHANDLE db = VNULLHANDLE;
    ASSERT_EQ(VSFDbOpen("agents.vsf", &db), VNOERROR);
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, agent, 0, &note), VNOERROR);
    ASSERT_EQ(VSFItemDelete(note, "$Readers", 8), VNOERROR);
    appendNames(note, "$Readers", VITEM_SUMMARY | VITEM_NAMES | VITEM_READERS, {kAnn, kAdmin});
    EXPECT_EQ(VERR(VSFNoteUpdate(note, 0)), VERR_NOTE_PRIVATE_OWNER);
    VSFNoteClose(note);
    VSFDbClose(db);
    // Nobody else finds it to change or delete it; the server, which does, may not re-own it.
    for (const char *who : {kBob, kAdmin, kHub}) {
        SCOPED_TRACE(who);
        as(who);
        ASSERT_EQ(VSFDbOpen("agents.vsf", &db), VNOERROR);
        const VSTATUS opened = VSFNoteOpen(db, agent, 0, &note);
        if (opened == VNOERROR) {
            ASSERT_EQ(VSFItemDelete(note, "$Readers", 8), VNOERROR);
            EXPECT_EQ(VERR(VSFNoteUpdate(note, 0)), VERR_NOTE_PRIVATE_OWNER);
            VSFNoteClose(note);
        } else {
            EXPECT_EQ(VERR(opened), VERR_NOTE_NOT_FOUND);
            EXPECT_EQ(VERR(VSFNoteDelete(db, agent, 0)), VERR_NOTE_NOT_FOUND);
        }
        VSFDbClose(db);
    }
    as(kAnn);
    EXPECT_EQ(seen(agent).agentOpened, VNOERROR);
}

}  // namespace
}  // namespace vantra::identity::test
