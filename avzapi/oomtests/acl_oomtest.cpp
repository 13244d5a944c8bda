// Access control list calls under allocation failure: a failed change leaves the handle's ACL
// copy as it was, a failed read changes nothing, and no memory block is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "oomtests/oom_calls.h"
#include "vantra/vmem.h"
#include "zkacl.h"

namespace zkapi_test {
namespace {

using archivon_test::AllocationFailure;

// The tests pass the short form "Ann Lee/Org" to the ACL calls and expect this full form back, so
// entries read from the copy are compared with this constant.
constexpr const char *kAnn = "CN=Ann Lee/O=Org";

class AclAllocationTest : public OpenDatabaseTest {
  protected:
    // Builds an entry whose role 3 is on, so that a lookup can be checked for the roles as well as
    // the level. The entry starts zeroed and at most sizeof name - 1 characters are copied, which
    // leaves a terminating zero even when the name is cut.
    static ZKACLENTRY entryOf(const char *name, uint32_t level) {
        ZKACLENTRY entry{};
        std::strncpy(entry.name, name, sizeof entry.name - 1);
        entry.level = level;
        ZKACLSetRole(&entry, 3, 1);
        return entry;
    }
    // The copy's entries as "name level", read with failures disarmed.
    std::vector<std::string> entries() const {
        std::vector<std::string> all;
        ZKACLENTRY entry{};
        // ZKLIST_FIRST serves the first call and ZKLIST_NEXT the later ones. The first status
        // other than ZKSUCCESS ends the loop, so an ACL without entries gives an empty vector.
        for (uint32_t mode = ZKLIST_FIRST; ZKACLList(db_, mode, &entry) == ZKSUCCESS;
             mode = ZKLIST_NEXT)
            all.push_back(std::string(entry.name) + " " + std::to_string(entry.level));
        return all;
    }
    bool has(const std::string &entry) const {
        const std::vector<std::string> all = entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }
    // Each run reads the ACL afresh inside the call under test.
    void forget() const { ASSERT_EQ(ZKACLReset(db_), ZKSUCCESS); }
};

TEST_F(AclAllocationTest, ChangingEntriesIsAllOrNothing) {
    // Counted before the test first reads the ACL. The forget() at the end drops the copy again,
    // so the copy's own memory does not show up as a difference.
    const uint32_t live = OSMemLiveHandles();
    const ZKACLENTRY ann = entryOf("Ann Lee/Org", 3);
    for (const AllocationFailure mode : kFailureModes) {
        forget();
        const std::vector<std::string> before = entries();
        // The result must be above zero, so the test cannot pass without an allocation having been
        // failed.
        EXPECT_GT(underEveryFailure(
                      mode,
                      [&] {
                          // The reset also throws away the Ann entry that an earlier successful
                          // run added. Without it the next run would start with her in the copy,
                          // and "before plus one entry" would no longer describe the result.
                          ZKACLReset(db_);
                          return ZKACLAdd(db_, &ann);
                      },
                      [&](uint32_t status) {
                          // After a failed add the list must equal `before` exactly, order
                          // included. After a success it has one more line at the end, "CN=Ann
                          // Lee/O=Org 3".
                          std::vector<std::string> expected = before;
                          if (status == ZKSUCCESS) expected.push_back(std::string(kAnn) + " 3");
                          EXPECT_EQ(entries(), expected);
                      }),
                  0u);

        ZKACLENTRY renamed = entryOf("Ann Day/Org", 5);
        // Unlike the add, this run must not reset the ACL: Ann is only in the handle's copy, and
        // dropping it would leave nothing to update.
        EXPECT_GT(underEveryFailure(
                      mode, [&] { return ZKACLUpdate(db_, "Ann Lee/Org", &renamed, 0xF); },
                      [&](uint32_t status) {
                          if (status != ZKSUCCESS) return;
                          EXPECT_TRUE(has("CN=Ann Day/O=Org 5"));
                          // Renaming her back at level 3, with no failure armed, gives the next
                          // run the same entry to start from.
                          ZKACLENTRY back = entryOf("Ann Lee/Org", 3);
                          ASSERT_EQ(ZKACLUpdate(db_, "Ann Day/Org", &back, 0xF), ZKSUCCESS);
                      }),
                  0u);
        EXPECT_TRUE(has(std::string(kAnn) + " 3"));

        underEveryFailure(
            mode, [&] { return ZKACLDelete(db_, "Ann Lee/Org"); },
            [&](uint32_t status) {
                // Ann is in the copy when a run starts, one entry above `before`. If `before` held
                // 1 entry, a failed delete must leave 2 and a successful one 1.
                EXPECT_EQ(entries().size(), before.size() + (status == ZKSUCCESS ? 0 : 1));
                if (status == ZKSUCCESS) {
                    // Puts her back so that the next run again has an entry to delete.
                    ASSERT_EQ(ZKACLAdd(db_, &ann), ZKSUCCESS);
                }
            });
        // Ann is present whether the last run failed or succeeded, so this delete must succeed. It
        // also brings the copy back to `before` for the next mode.
        ASSERT_EQ(ZKACLDelete(db_, "Ann Lee/Org"), ZKSUCCESS);
    }
    forget();
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_F(AclAllocationTest, ReadingEntriesAndAccess) {
    const ZKACLENTRY ann = entryOf("Ann Lee/Org", 4);
    ASSERT_EQ(ZKACLAdd(db_, &ann), ZKSUCCESS);
    // Taken after the add, when the handle already has its ACL copy. Nothing below resets that
    // copy, so the two counts compare without a forget().
    const uint32_t live = OSMemLiveHandles();
    // Ann's own name, then a group she belongs to.
    const char names[] = "Ann Lee/Org\0Readers";
    for (const AllocationFailure mode : kFailureModes) {
        ZKACLENTRY entry{};
        EXPECT_GT(underEveryFailure(
                      mode, [&] { return ZKACLList(db_, ZKLIST_FIRST, &entry); },
                      [&](uint32_t status) {
                          if (status == ZKSUCCESS) {
                              EXPECT_NE(entry.name[0], '\0');
                          }
                      }),
                  0u);
        EXPECT_GT(underEveryFailure(
                      mode, [&] { return ZKACLLookup(db_, 2, names, &entry); },
                      [&](uint32_t status) {
                          // The entry found must be the one added above, with level 4 and the role
                          // 3 that entryOf() switched on.
                          if (status != ZKSUCCESS) return;
                          EXPECT_STREQ(entry.name, kAnn);
                          EXPECT_EQ(entry.level, 4u);
                          EXPECT_EQ(ZKACLGetRole(&entry, 3), 1u);
                      }),
                  0u);
        uint32_t level = 9, flags = 0;
        underEveryFailure(mode, [&] { return ZKACLGetAccessLevel(db_, &level, &flags); });
        // The role bits of an entry are the caller's: nothing is allocated for them.
        valueUnderEveryFailure(
            mode, [&] { return ZKACLSetRole(&entry, 7, 1); }, [](uint32_t, ZKSTATUS) {});
        // The step above switched role 7 on in this same entry, so each run must read 1.
        valueUnderEveryFailure(
            mode, [&] { return ZKACLGetRole(&entry, 7); },
            [](uint32_t had, ZKSTATUS) { EXPECT_EQ(had, 1u); });
    }
    EXPECT_TRUE(has(std::string(kAnn) + " 4"));
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_F(AclAllocationTest, RoleNamesAndProperties) {
    const uint32_t live = OSMemLiveHandles();
    for (const AllocationFailure mode : kFailureModes) {
        char name[ZKMAXLEN_ROLE_NAME] = "";
        underEveryFailure(
            mode,
            [&] {
                // Drops the "Editors" left by an earlier successful run. Otherwise a failed set
                // would still read back "Editors" instead of the empty name expected below.
                ZKACLReset(db_);
                return ZKACLSetRoleName(db_, 2, "Editors");
            },
            [&](uint32_t status) {
                ASSERT_EQ(ZKACLGetRoleName(db_, 2, name), ZKSUCCESS);
                EXPECT_STREQ(name, status == ZKSUCCESS ? "Editors" : "");
            });
        // Sets the name with no failure armed, so that the reads below find one whatever the last
        // run returned.
        ASSERT_EQ(ZKACLSetRoleName(db_, 2, "Editors"), ZKSUCCESS);
        underEveryFailure(
            mode, [&] { return ZKACLGetRoleName(db_, 2, name); },
            [&](uint32_t status) {
                if (status == ZKSUCCESS) {
                    EXPECT_STREQ(name, "Editors");
                }
            });

        char server[ZKMAXLEN_USER_NAME] = "";
        underEveryFailure(
            mode,
            [&] {
                ZKACLReset(db_);
                return ZKACLSetProperty(db_, ZKACL_ADMIN_SERVER, "Server One/Org");
            },
            [&](uint32_t status) {
                ASSERT_EQ(ZKACLGetProperty(db_, ZKACL_ADMIN_SERVER, server), ZKSUCCESS);
                // The server goes in as "Server One/Org" and comes back in its full form. After a
                // failure it must be empty, because the reset in the run has dropped any earlier
                // value.
                EXPECT_STREQ(server, status == ZKSUCCESS ? "CN=Server One/O=Org" : "");
            });
        ASSERT_EQ(ZKACLSetProperty(db_, ZKACL_ADMIN_SERVER, "Server One/Org"), ZKSUCCESS);
        underEveryFailure(mode, [&] { return ZKACLGetProperty(db_, ZKACL_ADMIN_SERVER, server); });
        uint32_t flag = 1;
        underEveryFailure(mode, [&] { return ZKACLSetProperty(db_, ZKACL_FLAGS, &flag); });
        underEveryFailure(
            mode, [&] { return ZKACLGetProperty(db_, ZKACL_FLAGS, &flag); },
            [&](uint32_t status) {
                if (status == ZKSUCCESS) {
                    EXPECT_EQ(flag, 1u);
                }
            });
        // The resets inside the runs above ignore their status; here it is the status under test.
        underEveryFailure(mode, [&] { return ZKACLReset(db_); });
    }
    forget();
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_F(AclAllocationTest, ReadingTheHistory) {
    // A stored change makes the first line of the history.
    const ZKACLENTRY bob = entryOf("Bob Day/Org", 2);
    ASSERT_EQ(ZKACLAdd(db_, &bob), ZKSUCCESS);
    // Closing stores the added entry, and reopening gives db_ a new handle that starts from the
    // stored ACL.
    closeDatabase();
    ASSERT_EQ(ZKDatabaseOpen(nullptr, "docs.vsf", 0, &db_), ZKSUCCESS);
    // Counted after reopening, so that the new handle's own memory is part of both counts.
    const uint32_t live = OSMemLiveHandles();
    for (const AllocationFailure mode : kFailureModes) {
        const void *list = nullptr;
        EXPECT_GT(underEveryFailure(
                      mode,
                      [&] {
                          ZKACLReset(db_);
                          return ZKACLGetHistoryLog(db_, &list);
                      },
                      [&](uint32_t status) {
                          if (status == ZKSUCCESS) {
                              EXPECT_GE(ZKTextListGetCount(list), 1u);
                          } else {
                              // A caller whose call failed must not be left holding a pointer to a
                              // list.
                              EXPECT_EQ(list, nullptr);
                          }
                      }),
                  0u);
    }
    // The test never frees the list itself, so the count below would also show a list block left
    // behind.
    forget();
    EXPECT_EQ(OSMemLiveHandles(), live);
}

}  // namespace
}  // namespace zkapi_test
