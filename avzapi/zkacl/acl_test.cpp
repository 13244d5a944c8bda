/*
 * Runs the ZKACL calls against the fixture's database a.vsf and checks the results from two sides:
 * through the same calls, and through the platform's own ACL functions reading what is stored.
 * Edits go to a copy of the ACL held by the open ZKHANDLE, so a lookup sees them at once while the
 * stored ACL changes only when ZKDatabaseClose succeeds. ZKACLReset discards that copy. Tests that
 * look at stored state therefore close the handle first, or read the database beside it to show
 * that nothing has arrived yet. The role-bit calls work on the caller's ZKACLENTRY alone and need
 * no database.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vantra/vacl.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "zkacl.h"
#include "zkdbase/database_fixture.h"

namespace {

using zkapi_test::ZKDatabaseTest;

// The canonical form of "Ann Lee/Sales/Org". The tests pass the short form and expect this one
// back, or the reverse.
constexpr const char *kAnn = "CN=Ann Lee/OU=Sales/O=Org";
// The ID in use of the fixture (its ServerName, no ID file).
constexpr const char *kSelf = "CN=Server One/O=Org";

// Builds an entry from zeroed memory, so copying at most size - 1 bytes leaves the name
// terminated. Roles go through ZKACLSetRole, which ignores numbers outside 1 to 80, so a wrong
// role number here would vanish without an error.
ZKACLENTRY entryOf(const char *name, uint32_t level, uint32_t flags = 0,
                   std::vector<uint32_t> roles = {}) {
    ZKACLENTRY entry{};
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.level = level;
    entry.flags = flags;
    for (uint32_t role : roles) ZKACLSetRole(&entry, role, 1);
    return entry;
}

// Every entry of the listing made afresh, as "name level".
std::vector<std::string> listed(ZKHANDLE db, uint32_t firstMode = ZKLIST_FIRST) {
    std::vector<std::string> names;
    ZKACLENTRY entry{};
    // The first call picks the listing (ZKLIST_FIRST makes a new one, ZKLIST_REWIND goes back over
    // the kept one) and the rest step through it. Any status but success ends the loop, so a
    // failing call shows up as a short or empty vector in the comparison.
    for (uint32_t mode = firstMode; ZKACLList(db, mode, &entry) == ZKSUCCESS; mode = ZKLIST_NEXT)
        names.push_back(std::string(entry.name) + " " + std::to_string(entry.level));
    return names;
}

// Adds direct platform access to the stored ACL, so that the handle's copy and the stored state
// can be compared independently.
class ZKAclTest : public ZKDatabaseTest {
  protected:
    // The ACL as stored in a.vsf, read through the platform.
    static std::vector<std::string> storedNames() {
        VHANDLE db = 0, acl = 0;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a vector.
        EXPECT_EQ(VSFDbOpen("a.vsf", &db), VNOERROR);
        EXPECT_EQ(VSFDbReadACL(db, &acl), VNOERROR);
        std::vector<std::string> names;
        ACLEnumEntries(
            acl,
            [](void *context, const char *name, uint16_t level, const ACL_ROLES *, uint16_t) {
                // The lambda captures nothing so that it can convert to a plain callback pointer.
                // The vector reaches it through the context argument instead.
                static_cast<std::vector<std::string> *>(context)->push_back(
                    std::string(name) + " " + std::to_string(level));
                return VSTATUS{VNOERROR};
            },
            &names);
        OSMemFree(acl);
        VSFDbClose(db);
        return names;
    }

    // Stores an ACL in a.vsf: the ID in use at `selfLevel`, everyone else No Access (and, when the
    // ID in use is no Manager, "CN=Admin/O=Org" as the list's Manager).
    static void storeAcl(uint16_t selfLevel) {
        VHANDLE db = 0, acl = 0;
        ASSERT_EQ(VSFDbOpen("a.vsf", &db), VNOERROR);
        ASSERT_EQ(VSFDbReadACL(db, &acl), VNOERROR);
        ASSERT_EQ(ACLUpdateEntry(acl, ACL_DEFAULT_NAME, ACL_UPDATE_LEVEL, nullptr,
                                 ACL_LEVEL_NOACCESS, nullptr, 0),
                  VNOERROR);
        // The first store names the ID in use as Manager in the same step that takes access from
        // everyone else. Without this entry the ID would fall back to No Access, and the second
        // store below needs Manager access.
        ASSERT_EQ(ACLAddEntry(acl, kSelf, ACL_LEVEL_MANAGER, nullptr, 0), VNOERROR);
        ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 0), VNOERROR);
        if (selfLevel != ACL_LEVEL_MANAGER) {
            // Lowering the own level comes last, in a store that is still made with Manager
            // access. Once it is stored, this ID can no longer store an ACL, which is the state
            // the refusal test needs.
            ASSERT_EQ(ACLUpdateEntry(acl, kSelf, ACL_UPDATE_LEVEL, nullptr, selfLevel, nullptr, 0),
                      VNOERROR);
            ASSERT_EQ(ACLAddEntry(acl, "CN=Admin/O=Org", ACL_LEVEL_MANAGER, nullptr, 0), VNOERROR);
            ASSERT_EQ(VSFDbStoreACL(db, acl, 0, 0), VNOERROR);
        }
        OSMemFree(acl);
        VSFDbClose(db);
    }
};

// Follows two entries through add, list, lookup, update, rename and delete. Each step builds on
// the ACL left by the one before, so the order of the blocks matters.
TEST_F(ZKAclTest, EntriesAreAddedLookedUpChangedAndDeletedInCanonicalForm) {
    const ZKHANDLE db = open("a.vsf");
    // Leading blanks go, the abbreviated name becomes canonical; unknown flag bits are dropped.
    ZKACLENTRY ann = entryOf("  Ann Lee/Sales/Org", ACL_LEVEL_AUTHOR, 0x10000 | ZKACLF_PERSON, {2});
    ASSERT_EQ(ZKACLAdd(db, &ann), ZKSUCCESS);
    // The entry still carries the untrimmed short name, so the duplicate is found by comparing
    // canonical forms and not the caller's text.
    EXPECT_EQ(ZKACLAdd(db, &ann), ZKFAIL_DUPLICATE);
    ZKACLENTRY team = entryOf("Team", ACL_LEVEL_EDITOR, ZKACLF_GROUP, {3, 80});
    ASSERT_EQ(ZKACLAdd(db, &team), ZKSUCCESS);

    ZKACLENTRY entry{};
    // The default entry is listed ahead of the added ones, so Ann is reached with the second call.
    ASSERT_EQ(ZKACLList(db, ZKLIST_FIRST, &entry), ZKSUCCESS);
    EXPECT_STREQ(entry.name, "-Default-");
    ASSERT_EQ(ZKACLList(db, ZKLIST_NEXT, &entry), ZKSUCCESS);
    EXPECT_STREQ(entry.name, kAnn);
    EXPECT_EQ(entry.level, ACL_LEVEL_AUTHOR);
    EXPECT_EQ(entry.flags, uint32_t{ZKACLF_PERSON});
    EXPECT_EQ(ZKACLGetRole(&entry, 2), 1u);
    EXPECT_EQ(ZKACLGetRole(&entry, 3), 0u);

    // Ann as a member of Team: the higher level and both entries' roles.
    const char names[] = "Ann Lee/Sales/Org\0Team";
    // The count says how many names lie back to back, each ended by a zero byte. The literal
    // supplies the first zero explicitly and the last one by itself. The result carries the first
    // name, in canonical form.
    ASSERT_EQ(ZKACLLookup(db, 2, names, &entry), ZKSUCCESS);
    EXPECT_STREQ(entry.name, kAnn);
    EXPECT_EQ(entry.level, ACL_LEVEL_EDITOR);
    // Role 2 comes from Ann, 3 and 80 from Team, so the role sets are joined and not taken from
    // the entry with the higher level.
    for (uint32_t role : {2u, 3u, 80u}) EXPECT_EQ(ZKACLGetRole(&entry, role), 1u) << role;
    // Nobody named: the default entry's access, no name.
    ASSERT_EQ(ZKACLLookup(db, 0, "", &entry), ZKSUCCESS);
    EXPECT_STREQ(entry.name, "");
    EXPECT_EQ(entry.level, ACL_LEVEL_MANAGER);  // a database without a stored ACL

    // Update bits beyond the four do nothing; with the level bit only the level changes.
    ZKACLENTRY change = entryOf("", ACL_LEVEL_READER, ZKACLF_GROUP);
    // 0x10 is outside the known bits, so nothing is left to update. 0x12 on the next line loses
    // 0x10 the same way and keeps 0x02, the level bit.
    EXPECT_EQ(ZKACLUpdate(db, "Ann Lee/Sales/Org", &change, 0x10), ZKFAIL_NO_ACTION);
    ASSERT_EQ(ZKACLUpdate(db, "Ann Lee/Sales/Org", &change, 0x12), ZKSUCCESS);
    ASSERT_EQ(ZKACLLookup(db, 1, "Ann Lee/Sales/Org", &entry), ZKSUCCESS);
    EXPECT_EQ(entry.level, ACL_LEVEL_READER);
    // The change record holds the group flag, no roles and an empty name. None of these reach the
    // entry, because their update bits were not set.
    EXPECT_EQ(entry.flags, uint32_t{ZKACLF_PERSON});
    EXPECT_EQ(ZKACLGetRole(&entry, 2), 1u);
    // A rename stores the new name canonical, so the person still matches it.
    ZKACLENTRY renamed = entryOf("Ann Lee/Support/Org", 0);
    // The record's level is 0, but only the name bit is given, so the entry stays Reader under its
    // new name.
    ASSERT_EQ(ZKACLUpdate(db, kAnn, &renamed, ZKACLUPDATEF_NAME), ZKSUCCESS);
    ASSERT_EQ(ZKACLLookup(db, 1, "CN=Ann Lee/OU=Support/O=Org", &entry), ZKSUCCESS);
    EXPECT_EQ(entry.level, ACL_LEVEL_READER);

    EXPECT_EQ(ZKACLDelete(db, "Ann Lee/Support/Org"), ZKSUCCESS);
    // The first delete worked through the short form of a name stored as canonical. The second
    // finds nothing left to delete and says so.
    EXPECT_EQ(ZKACLDelete(db, "Ann Lee/Support/Org"), ZKFAIL_NOT_FOUND);
    EXPECT_EQ(ZKACLUpdate(db, "Nobody", &change, ZKACLUPDATEF_LEVEL), ZKFAIL_NOT_FOUND);
    EXPECT_EQ(listed(db), (std::vector<std::string>{"-Default- 6", "Team 4"}));
    ZKDatabaseClose(db, 0);
}

// Collects refusals in a table whose calls run while the array is initialised, in the order
// written. That order matters for the ZKLIST_CURRENT case, which must run before any listing
// exists on this handle.
TEST_F(ZKAclTest, RefusesBadArguments) {
    const ZKHANDLE db = open("a.vsf");
    // Blank and tab are trimmed away, which leaves an empty name and so a format error instead of
    // a null-parameter one.
    const ZKACLENTRY blank = entryOf(" \t ", 3);
    // One above Manager, which the listings show as level 6. The update case uses it on a Bob who
    // is not in the ACL and still gets the enum error, so the level is checked before the entry is
    // looked up.
    const ZKACLENTRY tooHigh = entryOf("Bob", 7);
    const ZKACLENTRY bob = entryOf("Bob", 3);
    ZKACLENTRY out{};
    uint32_t level = 0;
    const std::string longName(256, 'x');
    struct Case {
        const char *what;
        ZKSTATUS status;
        ZKSTATUS expected;
    } const cases[] = {
        {"add null", ZKACLAdd(db, nullptr), ZKFAIL_NULL_PARAMETER},
        {"add blank", ZKACLAdd(db, &blank), ZKFAIL_BAD_FORMAT},
        {"add level 7", ZKACLAdd(db, &tooHigh), ZKFAIL_ILLEGAL_ENUM},
        {"add, no database", ZKACLAdd(ZKNULLHANDLE, &bob), ZKFAIL_INVALID_DATABASE},
        {"delete empty", ZKACLDelete(db, ""), ZKFAIL_NULL_PARAMETER},
        {"rename without old name", ZKACLUpdate(db, "", &bob, ZKACLUPDATEF_NAME),
         ZKFAIL_BAD_FORMAT},
        {"update level 7", ZKACLUpdate(db, "Bob", &tooHigh, ZKACLUPDATEF_LEVEL),
         ZKFAIL_ILLEGAL_ENUM},
        {"lookup null names", ZKACLLookup(db, 1, nullptr, &out), ZKFAIL_NULL_PARAMETER},
        {"lookup long name", ZKACLLookup(db, 1, longName.c_str(), &out), ZKFAIL_OVERFLOW},
        {"current before listing", ZKACLList(db, ZKLIST_CURRENT, &out), ZKFAIL_DATA_UNAVAIL},
        {"property code", ZKACLGetProperty(db, 3, &level), ZKFAIL_INVALID_PROPERTY},
        {"property value", ZKACLSetProperty(db, ZKACL_FLAGS, nullptr), ZKFAIL_NULL_PARAMETER},
        {"access level", ZKACLGetAccessLevel(db, nullptr, nullptr), ZKFAIL_NULL_PARAMETER},
    };
    // The statuses are already known here; the loop only compares them and names the case that
    // differs.
    for (const Case &c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
    // Refused calls changed nothing.
    EXPECT_EQ(listed(db), (std::vector<std::string>{"-Default- 6"}));
    ZKDatabaseClose(db, 0);
}

// Separates three views of one ACL: the listing made earlier, the handle's working copy, and what
// is stored in the database.
TEST_F(ZKAclTest, ChangesReachTheDatabaseOnlyWhenTheHandleCloses) {
    const ZKHANDLE db = open("a.vsf");
    // Also creates the listing that ZKLIST_REWIND walks again below, so this call cannot be
    // dropped as a mere check.
    EXPECT_EQ(listed(db), (std::vector<std::string>{"-Default- 6"}));
    const ZKACLENTRY bob = entryOf("Bob/Org", ACL_LEVEL_READER);
    ASSERT_EQ(ZKACLAdd(db, &bob), ZKSUCCESS);
    // The kept listing is as it was made; a new listing and a lookup see the change at once.
    EXPECT_EQ(listed(db, ZKLIST_REWIND), (std::vector<std::string>{"-Default- 6"}));
    EXPECT_EQ(listed(db), (std::vector<std::string>{"-Default- 6", "CN=Bob/O=Org 2"}));
    // Opens the database a second time while the handle is still open, and finds Bob missing
    // because his entry exists only in the handle's copy.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"-Default- 6"}));

    // Reset throws the change away; nothing is stored at the close.
    ASSERT_EQ(ZKACLReset(db), ZKSUCCESS);
    ZKACLENTRY entry{};
    ASSERT_EQ(ZKACLLookup(db, 1, "Bob/Org", &entry), ZKSUCCESS);
    EXPECT_EQ(entry.level, ACL_LEVEL_MANAGER);  // through -Default- again
    // After the reset there is no pending change, so the close succeeds and the stored ACL stays
    // as it was.
    ASSERT_EQ(ZKDatabaseClose(db, 0), ZKSUCCESS);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"-Default- 6"}));

    const ZKHANDLE again = open("a.vsf");
    ASSERT_EQ(ZKACLAdd(again, &bob), ZKSUCCESS);
    // This close is the step that writes Bob to the database. The add before it only changed the
    // copy.
    ASSERT_EQ(ZKDatabaseClose(again, 0), ZKSUCCESS);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"-Default- 6", "CN=Bob/O=Org 2"}));
}

// The ID in use has Editor access, so edits to the copy are accepted and the refusal comes at the
// close, when the platform is asked to store them.
TEST_F(ZKAclTest, StoreWithoutManagerAccessIsRefusedAndChangesNothing) {
    storeAcl(ACL_LEVEL_EDITOR);
    const std::vector<std::string> before = storedNames();
    const ZKHANDLE db = open("a.vsf");
    uint32_t level = 0, flags = 0;
    ASSERT_EQ(ZKACLGetAccessLevel(db, &level, &flags), ZKSUCCESS);
    EXPECT_EQ(level, ACL_LEVEL_EDITOR);
    const ZKACLENTRY bob = entryOf("Bob/Org", ACL_LEVEL_MANAGER);
    // Adding succeeds without Manager access, since it touches only the handle's copy.
    ASSERT_EQ(ZKACLAdd(db, &bob), ZKSUCCESS);
    // The copy grants Bob Manager, yet the ID in use stays what the stored ACL says.
    ASSERT_EQ(ZKACLGetAccessLevel(db, &level, nullptr), ZKSUCCESS);
    EXPECT_EQ(level, ACL_LEVEL_EDITOR);

    // The close passes on the platform's refusal as its own status, so a caller that ignores the
    // close result would miss that its ACL edits were lost.
    EXPECT_EQ(ZKDatabaseClose(db, 0), ZKSTATUS{VERR_ACL_NOT_MANAGER});
    EXPECT_EQ(storedNames(), before);
}

// Role n sits in byte (n - 1) / 8 at bit (n - 1) % 8. Role 80 gives byte 9, bit 7, hence 0x80;
// role 1 gives byte 0, bit 0, hence 0x01. ZKACLSetRole returns the bit's previous value, not a
// status.
TEST_F(ZKAclTest, RoleBitsOfACallersEntry) {
    ZKACLENTRY entry{};
    EXPECT_EQ(ZKACLSetRole(&entry, 80, 1), 0u);
    EXPECT_EQ(entry.roles[9], 0x80);
    EXPECT_EQ(ZKACLSetRole(&entry, 80, 0), 1u);
    EXPECT_EQ(entry.roles[9], 0);
    EXPECT_EQ(ZKACLSetRole(&entry, 1, 1), 0u);
    EXPECT_EQ(entry.roles[0], 0x01);
    // The numbers just outside the range. Both calls answer 0, and the comparison below shows that
    // no byte of the entry moved.
    for (uint32_t role : {0u, 81u}) {
        EXPECT_EQ(ZKACLSetRole(&entry, role, 1), 0u) << role;
        EXPECT_EQ(ZKACLGetRole(&entry, role), 0u) << role;
    }
    EXPECT_EQ(std::memcmp(entry.roles, "\x01\0\0\0\0\0\0\0\0\0", ZKACL_ROLE_BYTES), 0);
    // A return of 0 can mean "role not set" or "no entry given"; only the error code fetched
    // afterwards tells them apart.
    EXPECT_EQ(ZKACLGetRole(nullptr, 1), 0u);
    ZKSTATUS code = 0;
    ZKErrorFetch(&code, nullptr, nullptr);
    EXPECT_EQ(code, ZKFAIL_NULL_PARAMETER);
}

// Up to 17 bytes are accepted and 18 overflow. A cut happens only when a multi-byte character
// begins within the first 15 bytes and ends beyond them. In the fifth case \x12 at index 13 would
// cover 13 to 15, so 13 bytes remain. In the sixth, \x05 at index 12 takes \x12 as its second
// byte, so \x12 opens nothing and the name is kept whole.
TEST_F(ZKAclTest, RoleNamesAreCutBeforeACharacterRunningPastFifteenBytes) {
    const ZKHANDLE db = open("a.vsf");
    struct Case {
        std::string name;
        ZKSTATUS status;
        std::string stored;
    } const cases[] = {
        {"Sixteen letters!", ZKSUCCESS, "Sixteen letters!"},
        {"Seventeen letters", ZKSUCCESS, "Seventeen letters"},
        {"abcdefghijklmn\x12xy", ZKSUCCESS, "abcdefghijklmn"},   // byte 14 opens a character
        {"abcdefghijklm\x12\x05z", ZKSUCCESS, "abcdefghijklm"},  // both 13 and 14 open one
        {"abcdefghijklm\x12xy", ZKSUCCESS, "abcdefghijklm"},     // byte 13 opens three bytes
        {"abcdefghijkl\x05\x12xy", ZKSUCCESS, "abcdefghijkl\x05\x12xy"},  // 12 opens one
        {"abcdefghijklm\x05xy", ZKSUCCESS, "abcdefghijklm\x05xy"},  // a two-byte character fits
        {"Eighteen letters!!", ZKFAIL_OVERFLOW, ""},
        {"", ZKFAIL_BAD_FORMAT, ""},
    };
    for (const Case &c : cases) {
        const std::string before = c.name;
        ASSERT_EQ(ZKACLSetRoleName(db, 5, c.name.c_str()), c.status) << c.name;
        EXPECT_EQ(c.name, before);  // the caller's text is never cut
        char stored[ZKMAXLEN_ROLE_NAME] = "?";
        // Reading works after a refused name too. What it returns then is left unchecked, as the
        // role keeps what an earlier case stored.
        ASSERT_EQ(ZKACLGetRoleName(db, 5, stored), ZKSUCCESS);
        if (c.status == ZKSUCCESS) {
            EXPECT_EQ(stored, c.stored) << c.name;
        }
    }
    char stored[ZKMAXLEN_ROLE_NAME];
    for (uint32_t role : {0u, 81u}) {
        // For role names an out-of-range number is an overflow error, unlike the role-bit calls,
        // which just answer 0.
        EXPECT_EQ(ZKACLSetRoleName(db, role, "Role"), ZKFAIL_OVERFLOW) << role;
        EXPECT_EQ(ZKACLGetRoleName(db, role, stored), ZKFAIL_OVERFLOW) << role;
    }
    EXPECT_EQ(ZKACLSetRoleName(db, 1, nullptr), ZKFAIL_NULL_PARAMETER);
    // A valid role that was never named reads as success with an empty text, not as an error.
    EXPECT_EQ(ZKACLGetRoleName(db, 80, stored), ZKSUCCESS);
    EXPECT_STREQ(stored, "");
    ZKDatabaseClose(db, 0);
}

// The property exposes a single bit of the ACL's flag word. The word is seeded with 0x6 through
// the platform, so a call that overwrote the whole word would be noticed.
TEST_F(ZKAclTest, PropertiesKeepTheFlagWordsOtherBits) {
    VHANDLE vdb = 0, acl = 0;
    ASSERT_EQ(VSFDbOpen("a.vsf", &vdb), VNOERROR);
    ASSERT_EQ(VSFDbReadACL(vdb, &acl), VNOERROR);
    ASSERT_EQ(ACLSetFlags(acl, 0x6), VNOERROR);
    ASSERT_EQ(VSFDbStoreACL(vdb, acl, 0, 0), VNOERROR);
    OSMemFree(acl);

    const ZKHANDLE db = open("a.vsf");
    uint32_t flag = 7;
    ASSERT_EQ(ZKACLGetProperty(db, ZKACL_FLAGS, &flag), ZKSUCCESS);
    EXPECT_EQ(flag, 0u);
    // 42 has bit 0 clear, so reading back 1 shows that any nonzero value is turned into 1, not
    // masked. The stored word then becomes 0x6 | 0x1 = 0x7.
    flag = 42;
    ASSERT_EQ(ZKACLSetProperty(db, ZKACL_FLAGS, &flag), ZKSUCCESS);
    ASSERT_EQ(ZKACLGetProperty(db, ZKACL_FLAGS, &flag), ZKSUCCESS);
    EXPECT_EQ(flag, 1u);
    ASSERT_EQ(ZKACLSetProperty(db, ZKACL_ADMIN_SERVER, "Admin Box/Org"), ZKSUCCESS);
    char server[ZKMAXLEN_USER_NAME] = "?";
    ASSERT_EQ(ZKACLGetProperty(db, ZKACL_ADMIN_SERVER, server), ZKSUCCESS);
    EXPECT_STREQ(server, "CN=Admin Box/O=Org");
    ASSERT_EQ(ZKDatabaseClose(db, 0), ZKSUCCESS);

    // Reads the ACL afresh, since the earlier one was freed and the property changes were stored
    // only by the close above.
    ASSERT_EQ(VSFDbReadACL(vdb, &acl), VNOERROR);
    uint32_t word = 0;
    ASSERT_EQ(ACLGetFlags(acl, &word), VNOERROR);
    EXPECT_EQ(word, 0x7u);
    OSMemFree(acl);
    const ZKHANDLE again = open("a.vsf");
    flag = 0;
    ASSERT_EQ(ZKACLSetProperty(again, ZKACL_FLAGS, &flag), ZKSUCCESS);
    ASSERT_EQ(ZKACLSetProperty(again, ZKACL_ADMIN_SERVER, ""), ZKSUCCESS);
    ASSERT_EQ(ZKDatabaseClose(again, 0), ZKSUCCESS);
    ASSERT_EQ(VSFDbReadACL(vdb, &acl), VNOERROR);
    ASSERT_EQ(ACLGetFlags(acl, &word), VNOERROR);
    EXPECT_EQ(word, 0x6u);
    ASSERT_EQ(ACLGetAdminServer(acl, server), VNOERROR);
    EXPECT_STREQ(server, "");
    OSMemFree(acl);
    VSFDbClose(vdb);
}

// Checks the log before and after the first stored change, using a second handle for the later
// look because the change is stored by closing the first.
TEST_F(ZKAclTest, HistoryLogListsStoredChanges) {
    const ZKHANDLE db = open("a.vsf");
    // Starts as a non-null pointer, so the null found below must have been written by the call.
    const void *list = &list;
    ASSERT_EQ(ZKACLGetHistoryLog(db, &list), ZKSUCCESS);
    EXPECT_EQ(list, nullptr);  // a database that never stored an ACL
    const ZKACLENTRY bob = entryOf("Bob/Org", ACL_LEVEL_READER);
    ASSERT_EQ(ZKACLAdd(db, &bob), ZKSUCCESS);
    ASSERT_EQ(ZKDatabaseClose(db, 0), ZKSUCCESS);

    const ZKHANDLE again = open("a.vsf");
    ASSERT_EQ(ZKACLGetHistoryLog(again, &list), ZKSUCCESS);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(ZKTextListGetCount(list), 1u);
    uint32_t length = 0;
    // Entries are numbered from 1, so the count itself is the index of the last one. The text
    // comes with a length, which is why the string is built from both.
    const char *last = ZKTextListGetPointer(list, ZKTextListGetCount(list), &length);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(std::string(last, length).find("CN=Bob/O=Org"), std::string::npos)
        << std::string(last, length);
    EXPECT_EQ(ZKACLGetHistoryLog(again, nullptr), ZKFAIL_NULL_PARAMETER);
    ZKDatabaseClose(again, 0);
}

}  // namespace
