// Several processes on one database: a note written by one is read by another (vtool and this
// test), concurrent writers all land and never get the same stamp, and a writer killed in the
// middle of its saves leaves the database readable and consistent with every acknowledged save in
// it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "acl/acl_lookup.h"
#include "acl/address_book_groups.h"
#include "identity/identity_test_support.h"
#include "store/integrity.h"
#include "store/stamp_test_support.h"
#include "store/store_test_support.h"

namespace vantra {
namespace {

using test::appendText;
using test::textOf;

class ProcessTest : public test::DatabaseTest {};

// Writes notes "Slot" = slot, "A" = "B" = counter, one save per counter, round robin over the
// slots; after each save a byte goes down `ack` (when >= 0). Runs in a child; never returns.
[[noreturn]] void writer(const char *path, int slots, int saves, int ack) {
    VHANDLE db = VNULLHANDLE;
    if (VSFDbOpen(path, &db) != VNOERROR) _exit(10);
    std::vector<NOTEID> ids(slots, 0);
    for (int counter = 1; saves < 0 || counter <= saves; ++counter) {
        int slot = counter % slots;
        VHANDLE note = VNULLHANDLE;
        VSTATUS st =
            ids[slot] == 0 ? VSFNoteCreate(db, &note) : VSFNoteOpen(db, ids[slot], 0, &note);
        if (st != VNOERROR) _exit(11);
        std::string value = std::to_string(counter);
        std::string slotText = std::to_string(slot) + "@" + std::to_string(::getpid());
        while (VSFItemDelete(note, "A", 1) == VNOERROR) {
        }
        while (VSFItemDelete(note, "B", 1) == VNOERROR) {
        }
        while (VSFItemDelete(note, "Slot", 4) == VNOERROR) {
        }
        if (appendText(note, "Slot", slotText) != VNOERROR ||
            appendText(note, "A", value) != VNOERROR ||
            appendText(note, "Padding", std::string(2000, 'p')) != VNOERROR ||
            appendText(note, "B", value) != VNOERROR)
            _exit(12);
        while (VSFItemDelete(note, "Padding", 7) == VNOERROR) {
        }
        if (VSFNoteUpdate(note, counter % 3 == 0 ? VNOTE_UPDATE_NOCOMMIT : 0) != VNOERROR)
            _exit(13);
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &ids[slot]);
        VSFNoteClose(note);
        if (ack >= 0 && ::write(ack, "x", 1) != 1) _exit(14);
    }
    VSFDbClose(db);
    _exit(0);
}

// Every live note of the database as (note id, "A", "B", "Slot").
struct Seen {
    NOTEID id;
    std::string a, b, slot;
};
std::vector<Seen> readAll(VHANDLE db) {
    std::vector<Seen> seen;
    TIMEDATE all{}, until{};
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    VHANDLE table = VNULLHANDLE;
    if (VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_ALL, all, &table, &until) != VNOERROR)
        return seen;
    NOTEID id = 0;
    for (VBOOL more = IDScan(table, VTRUE, &id); more; more = IDScan(table, VFALSE, &id)) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR) << id;
        seen.push_back({id, textOf(note, "A"), textOf(note, "B"), textOf(note, "Slot")});
        VSFNoteClose(note);
    }
    IDDestroyTable(table);
    return seen;
}

TEST_F(ProcessTest, ANoteWrittenByOneProcessIsReadByAnother) {
    ASSERT_EQ(VSFDbCreate("shared.vsf", 0, VFALSE), VNOERROR);
    test::ProcessResult put =
        test::runVtool(ini, {"doc", "put", "shared.vsf", "Subject=text:from vtool",
                             "Tags=textlist:a,b", "Count=number:2"});
    ASSERT_EQ(put.exitCode, 0) << put.err;
    std::istringstream out(put.out);
    NOTEID id = 0;
    std::string unid;
    out >> id >> unid;
    ASSERT_NE(id, 0u) << put.out;
    EXPECT_EQ(unid.size(), 32u);

    VHANDLE db = open("shared.vsf");
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    EXPECT_EQ(textOf(note, "Subject"), "from vtool");
    EXPECT_EQ(VSFItemGetTextListEntries(note, "Tags"), 2);
    // And back: this process changes the note while holding the database open; vtool sees it.
    ASSERT_EQ(VSFItemSetText(note, "Subject", "from the test", 0xFFFF), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    test::ProcessResult show = test::runVtool(ini, {"doc", "show", "shared.vsf", unid});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.out.find("\"from the test\""), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("sequence   2"), std::string::npos) << show.out;
    test::ProcessResult list = test::runVtool(ini, {"doc", "list", "shared.vsf"});
    EXPECT_NE(list.out.find(unid), std::string::npos) << list.out;
    VSFDbClose(db);
}

// The address book's groups are read through a connection of their own. Each time this process has
// closed its last handle on the address book, another process writing it and closing must still
// see that connection and leave the book's log files in place: the next lookup reads the change.
TEST_F(ProcessTest, GroupsStayReadableAfterAnotherProcessWroteTheAddressBook) {
    acl::setGroupResolver(std::make_shared<acl::AddressBookGroupResolver>());
    ASSERT_EQ(VSFDbCreate("names.vsf", 0, VFALSE), VNOERROR);
    const auto putGroup = [&](const char *name) {
        return test::runVtool(ini, {"doc", "put", "names.vsf", "Form=text:Group",
                                    std::string("ListName=text:") + name,
                                    "Members=textlist:CN=Someone/O=Org"});
    };
    const auto groupsOfSomeone = [](std::vector<std::string> &keys) {
        keys.clear();
        const VSTATUS st = acl::expandNames({"CN=Someone/O=Org"}, keys);
        std::sort(keys.begin(), keys.end());
        return st;
    };
    ASSERT_EQ(putGroup("Staff").exitCode, 0);
    std::vector<std::string> keys;
    VHANDLE book = open("names.vsf");
    ASSERT_EQ(groupsOfSomeone(keys), VNOERROR);
    EXPECT_EQ(keys, (std::vector<std::string>{"CN=Someone/O=Org", "Staff"}));
    VSFDbClose(book);

    std::vector<std::string> expected{"CN=Someone/O=Org", "Staff"};
    for (const char *group : {"Leads", "Admins", "Owners"}) {
        const test::ProcessResult put = putGroup(group);
        ASSERT_EQ(put.exitCode, 0) << put.err;
        expected.push_back(group);
        std::sort(expected.begin(), expected.end());
        book = open("names.vsf");
        ASSERT_EQ(groupsOfSomeone(keys), VNOERROR) << group;
        EXPECT_EQ(keys, expected);
        VSFDbClose(book);
    }
    acl::setGroupResolver(std::make_shared<acl::AddressBookGroupResolver>());  // a fresh one, as at load
}

TEST_F(ProcessTest, ConcurrentWritersInSeveralProcessesAllLand) {
    ASSERT_EQ(VSFDbCreate("busy.vsf", 0, VFALSE), VNOERROR);
    constexpr int kWriters = 3, kSlots = 5, kSaves = 40;
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) writer("busy.vsf", kSlots, kSaves, -1);
        children.push_back(pid);
    }
    for (pid_t pid : children) EXPECT_EQ(test::waitProcess(pid), 0);
    VHANDLE db = open("busy.vsf");
    std::vector<Seen> seen = readAll(db);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kSlots));
    for (const Seen &s : seen) {
        EXPECT_EQ(s.a, s.b);
        int last = std::atoi(s.a.c_str());
        EXPECT_GT(last, kSaves - kSlots) << "each slot holds its writer's last save";
    }
    VSFDbClose(db);
}

// Two processes each save documents and forms into one database: no stamp is handed out twice,
// and the modified times are those of the newest document and the newest form.
TEST_F(ProcessTest, StampsStayNewAcrossProcesses) {
    ASSERT_EQ(VSFDbCreate("shared.vsf", 0, VFALSE), VNOERROR);
    constexpr int kWriters = 2, kSaves = 24;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            VHANDLE db = VNULLHANDLE;
            if (VSFDbOpen("shared.vsf", &db) != VNOERROR) _exit(10);
            NOTEID form = 0;
            for (int i = 0; i < kSaves; ++i) {
                if (i % 4 != 3) {
                    if (test::saveSubject(db, "document", VNOTE_CLASS_DOCUMENT) == 0) _exit(11);
                } else if (form == 0) {
                    form = test::saveSubject(db, "form", VNOTE_CLASS_FORM);
                } else {
                    test::setSubject(db, form, "form " + std::to_string(i));
                }
            }
            VSFDbClose(db);
            _exit(::testing::Test::HasFailure() ? 12 : 0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) EXPECT_EQ(test::waitProcess(pid), 0);

    VHANDLE db = open("shared.vsf");
    TIMEDATE since{};
    TimeConstant(VTIME_CONST_WILDCARD, &since);
    std::set<int64_t> stamps;
    int64_t newestDocument = 0, newestForm = 0;
    const std::vector<NOTEID> ids = test::changedSince(db, since);
    for (NOTEID id : ids) {
        uint16_t noteClass = 0;
        TIMEDATE modified{};
        ASSERT_EQ(VSFDbGetNoteInfo(db, id, nullptr, &modified, &noteClass), VNOERROR);
        EXPECT_TRUE(stamps.insert(test::keyOf(modified)).second) << "a stamp handed out twice";
        int64_t &newest = noteClass == VNOTE_CLASS_DOCUMENT ? newestDocument : newestForm;
        newest = std::max(newest, test::keyOf(modified));
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kWriters * (kSaves - kSaves / 4 + 1)));
    const test::ModifiedTimes now = test::modifiedTimes(db);
    EXPECT_EQ(now.data, newestDocument);
    EXPECT_EQ(now.design, newestForm);
    // A save after all of them is newer than every one.
    const NOTEID last = test::saveSubject(db, "last", VNOTE_CLASS_DOCUMENT);
    EXPECT_GT(test::keyOf(test::modifiedOf(db, last)), *stamps.rbegin());
    VSFDbClose(db);
}

// A killed writer, on a plain and on an encrypted database (whose pages and log frames the
// file layer seals; a torn frame must read as garbage the log drops, never as an error).
class KilledWriterTest : public ProcessTest, public ::testing::WithParamInterface<bool> {
  protected:
    void TearDown() override {
        identity::forgetIdInUse();
        ProcessTest::TearDown();
    }
    // Restarts the platform with an ID in use (an encrypted database needs one).
    void runWithAnId() {
        const identity::OpenedId org =
            identity::test::makeId(VSEC_IDKIND_ORGANISATION, "O=Org", nullptr);
        std::vector<unsigned char> bytes;
        identity::test::makeId(VSEC_IDKIND_USER, "CN=Writer/O=Org", &org, "", &bytes);
        test::writeFile(data + "/writer.id", std::string(bytes.begin(), bytes.end()));
        test::stopPlatform();
        identity::forgetIdInUse();
        test::writeFile(ini,
                        "Directory=data\nServerName=CN=Server One/O=Org\nKeyFileName=writer.id\n");
        std::string argument = "=" + ini;
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
    }
};

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, KilledWriterTest, ::testing::Values(false, true),
                         [](const auto &param) { return param.param ? "Encrypted" : "Plain"; });

TEST_P(KilledWriterTest, LeavesTheDatabaseConsistent) {
    if (GetParam()) {
        runWithAnId();
        ASSERT_EQ(VSFDbCreateExtended("crash.vsf", 0, VFALSE, VDB_CREATE_ENCRYPT, 0, 0), VNOERROR);
    } else {
        ASSERT_EQ(VSFDbCreate("crash.vsf", 0, VFALSE), VNOERROR);
    }
    constexpr int kSlots = 7;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipeFds[0]);
        writer("crash.vsf", kSlots, -1, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    // Let it acknowledge a number of saves, then kill it in the middle of its next ones.
    int acknowledged = 0;
    char byte;
    while (acknowledged < 60 && ::read(pipeFds[0], &byte, 1) == 1) ++acknowledged;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (::read(pipeFds[0], &byte, 1) == 1) ++acknowledged;
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was still writing";

    std::string problem;
    EXPECT_EQ(store::checkIntegrity("crash.vsf", problem), VNOERROR) << problem;
    VHANDLE db = open("crash.vsf");
    std::vector<Seen> seen = readAll(db);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kSlots));
    int newest = 0;
    for (const Seen &s : seen) {
        SCOPED_TRACE(s.id);
        EXPECT_EQ(s.a, s.b) << "a save is stored whole or not at all";
        newest = std::max(newest, std::atoi(s.a.c_str()));
    }
    EXPECT_GE(newest, acknowledged) << "every acknowledged save is there";
    // The database takes new saves after the crash.
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteOpen(db, seen[0].id, 0, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "A", "after", 0xFFFF), VNOERROR);
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    VSFDbClose(db);
}

}  // namespace
}  // namespace vantra
