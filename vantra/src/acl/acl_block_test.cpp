// The ACL block: its layout, its history, and damaged blocks refused without reading past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "acl/acl_block.h"
#include "acl/acl_test_support.h"

namespace vantra::test {
namespace {

// Copies the whole memory block of the handle, including any room after the ACL block, so the
// bytes can be compared after the handle has changed or gone.
std::vector<unsigned char> bytesOf(VHANDLE h) {
    const auto *p = static_cast<const unsigned char *>(OSLockObject(h));
    std::vector<unsigned char> bytes(p, p + OSMemGetSize(h));
    OSUnlockObject(h);
    return bytes;
}

// The caller owns the returned handle and must free it, or the live handle count in TearDown no
// longer matches.
VHANDLE handleOf(const std::vector<unsigned char> &bytes) {
    VHANDLE h = VNULLHANDLE;
    EXPECT_EQ(OSMemAlloc(0, static_cast<uint32_t>(bytes.size()), &h), VNOERROR);
    if (!bytes.empty()) std::memcpy(OSLockObject(h), bytes.data(), bytes.size());
    OSUnlockObject(h);
    return h;
}

uint16_t at16(const std::vector<unsigned char> &b, std::size_t i) {
    return static_cast<uint16_t>(b[i] | b[i + 1] << 8);
}
uint32_t at32(const std::vector<unsigned char> &b, std::size_t i) {
    return at16(b, i) | uint32_t{at16(b, i + 2)} << 16;
}

// Each test starts from an ACL with one entry, a server, one role name and a flag word. The
// offsets and the history count of 6 expected below follow from exactly these calls, so a change
// in SetUp means new numbers there.
class AclBlock : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Counted before the first ACL handle is made, so TearDown can tell whether a test left
        // one behind.
        liveBefore = OSMemLiveHandles();
        useIdentity("CN=Admin/O=Org");
        acl = emptyAcl();
        // Roles 1 and 10 fall into different role bytes, which lets the layout test check both the
        // byte and the bit.
        ACL_ROLES roles = rolesOf({1, 10});
        ASSERT_EQ(ACLAddEntry(acl, "-Default-", ACL_LEVEL_AUTHOR, &roles, ACL_FLAG_NODELETE),
                  VNOERROR);
        ASSERT_EQ(ACLSetAdminServer(acl, "CN=Srv/O=Org"), VNOERROR);
        ASSERT_EQ(ACLSetPrivName(acl, 0, "R"), VNOERROR);
        // Four different bytes, so a wrong byte order would show.
        ASSERT_EQ(ACLSetFlags(acl, 0x01020304u), VNOERROR);
    }
    void TearDown() override {
        OSMemFree(acl);
        EXPECT_EQ(OSMemLiveHandles(), liveBefore);
        DatabaseTest::TearDown();
    }
    uint32_t liveBefore = 0;
    // A fixed clock makes the times in the history texts predictable. As a member it is set before
    // SetUp runs.
    ScopedEnv clock{"VANTRA_CLOCK", "2026-03-15T10:00:00Z"};
    VHANDLE acl = VNULLHANDLE;
};

TEST_F(AclBlock, LayoutIsLittleEndianAndSelfSized) {
    std::vector<unsigned char> b = bytesOf(acl);
    ASSERT_GE(b.size(), 32u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VACL");
    EXPECT_EQ(at16(b, 4), 1);             // layout version
    EXPECT_EQ(at16(b, 6), 32);            // header size
    EXPECT_EQ(at32(b, 8), b.size());      // block size
    EXPECT_EQ(at32(b, 16), 0x01020304u);  // flag word
    EXPECT_EQ(at16(b, 20), 1);            // entries
    EXPECT_EQ(at16(b, 22), 6);            // history: 2 deletes, add, server, role, flags
    EXPECT_EQ(at16(b, 24), 12);           // length of "CN=Srv/O=Org"
    EXPECT_EQ(std::string(b.begin() + 32, b.begin() + 44), "CN=Srv/O=Org");
    // The role names start after the 32 header bytes and the 12 bytes of the server name.
    std::size_t at = 44;
    EXPECT_EQ(b[at], 1);  // role 1: "R"
    EXPECT_EQ(b[at + 1], 'R');
    at += 2;
    // The 79 unnamed roles take one zero byte each, so the entry begins at 46 + 79 = 125.
    for (int role = 2; role <= ACL_ROLE_COUNT; ++role) EXPECT_EQ(b[at++], 0) << role;
    EXPECT_EQ(at16(b, at), 9);  // "-Default-"
    EXPECT_EQ(at16(b, at + 2), ACL_LEVEL_AUTHOR);
    EXPECT_EQ(at16(b, at + 4), ACL_FLAG_NODELETE);
    // Role n is bit (n - 1) % 8 of byte (n - 1) / 8: role 10 is bit 1 of the second byte, 0x02.
    EXPECT_EQ(b[at + 6], 0x01);  // role 1
    EXPECT_EQ(b[at + 7], 0x02);  // role 10
    EXPECT_EQ(std::string(b.begin() + at + 16, b.begin() + at + 25), "-Default-");
}

TEST_F(AclBlock, EveryChangedByteAndEveryShortBlockIsRefusedAndLeftAlone) {
    const std::vector<unsigned char> good = bytesOf(acl);
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::vector<unsigned char> bad = good;
        // Flips a single bit, which a CRC-32 is certain to notice wherever the header's own checks
        // do not refuse the block first.
        bad[i] ^= 0x10;
        VHANDLE h = handleOf(bad);
        uint32_t flags = 0;
        EXPECT_EQ(ACLGetFlags(h, &flags), VERR_ACL_DAMAGED) << "byte " << i;
        EXPECT_EQ(ACLAddEntry(h, "X", 1, nullptr, 0), VERR_ACL_DAMAGED) << "byte " << i;
        // A refused change must leave the handle's bytes exactly as they were.
        EXPECT_EQ(bytesOf(h), bad) << "byte " << i;
        OSMemFree(h);
    }
    // Sizes 0 and 31 cannot hold a header. The last size has a whole header, but its size field
    // asks for one byte more than there is.
    for (std::size_t size : {std::size_t{0}, std::size_t{31}, good.size() - 1}) {
        VHANDLE h = handleOf(std::vector<unsigned char>(good.begin(), good.begin() + size));
        EXPECT_EQ(ACLEnumEntries(
                      h,
                      [](void *, const char *, uint16_t, const ACL_ROLES *, uint16_t) -> VSTATUS {
                          // Enumeration returns the callback's status, so this one would show up
                          // in place of the expected error if the callback were ever run.
                          return VERR_BAD_PARAM;
                      },
                      nullptr),
                  VERR_ACL_DAMAGED)
            << size;
        OSMemFree(h);
    }
    // Room after the block does not matter.
    std::vector<unsigned char> roomy = good;
    roomy.resize(good.size() + 100, 0xEE);
    VHANDLE h = handleOf(roomy);
    EXPECT_EQ(aclRows(h), aclRows(acl));
    OSMemFree(h);
}

// encodeAcl seals whatever it is given with a matching CRC, so these refusals come from the
// content checks alone. The "a" case passes only because names are compared without regard to
// case.
TEST_F(AclBlock, WellSealedBlocksWithInvalidContentAreRefused) {
    acl::Acl base;
    base.entries = {{"A", 1, 0, {}}, {"B", 2, 0, {}}};
    // Shows that the unspoilt list is accepted, so each case below fails because of its one
    // change.
    ASSERT_EQ(acl::decodeAcl(acl::encodeAcl(base), base), VNOERROR);
    const struct {
        const char *what;
        void (*spoil)(acl::Acl &);
    } cases[] = {
        {"entries out of order", [](acl::Acl &a) { std::swap(a.entries[0], a.entries[1]); }},
        {"one name twice", [](acl::Acl &a) { a.entries[1].name = "a"; }},
        {"level 7", [](acl::Acl &a) { a.entries[0].level = 7; }},
        {"unknown flag", [](acl::Acl &a) { a.entries[0].flags = 0x0200; }},
        {"empty name", [](acl::Acl &a) { a.entries[0].name.clear(); }},
        {"NUL in a name", [](acl::Acl &a) { a.entries[0].name = std::string("A\0", 2); }},
        {"role name of 18 bytes", [](acl::Acl &a) { a.roleNames[3] = std::string(18, 'r'); }},
        {"too much history", [](acl::Acl &a) { a.history.resize(ACL_HISTORY_MAX + 1); }},
    };
    for (const auto &c : cases) {
        acl::Acl spoilt = base;
        c.spoil(spoilt);
        acl::Acl out;
        EXPECT_EQ(acl::decodeAcl(acl::encodeAcl(spoilt), out), VERR_ACL_DAMAGED) << c.what;
    }
}

TEST_F(AclBlock, HistoryBlockHoldsOneTerminatedTextPerChangeTwoBytesApart) {
    VHANDLE history = VNULLHANDLE;
    uint16_t count = 0;
    ASSERT_EQ(ACLGetHistory(acl, &history, &count), VNOERROR);
    ASSERT_EQ(count, 6);
    const std::vector<unsigned char> b = bytesOf(history);
    std::vector<std::string> texts;
    for (std::size_t at = 0; at < b.size();) {
        auto end = std::find(b.begin() + static_cast<std::ptrdiff_t>(at), b.end(), 0);
        ASSERT_NE(end, b.end());
        texts.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at), end);
        // Steps over the terminating NUL and one more byte: a text of 5 bytes at 0 ends at 5 and
        // the next starts at 7.
        at = static_cast<std::size_t>(end - b.begin()) + 2;
        ASSERT_LE(at, b.size());
    }
    const std::string prefix = "2026-03-15 10:00:00 GMT CN=Admin/O=Org: ";
    EXPECT_EQ(texts, (std::vector<std::string>{
                         prefix + "deleted -Default-",
                         prefix + "deleted CN=Admin/O=Org",
                         prefix + "added -Default- as Author",
                         prefix + "administration server set to CN=Srv/O=Org",
                         prefix + "role 1 named R",
                         prefix + "flags set to 0x01020304",
                     }));
    OSMemFree(history);

    // The newest ACL_HISTORY_MAX changes are kept.
    useIdentity("");
    // Every pass sets a different value, since setting the same flags again records nothing. The
    // first pass changes 0x01020304 to 0, so these records fill the history and push out the six
    // older ones.
    for (int i = 0; i < ACL_HISTORY_MAX; ++i)
        ASSERT_EQ(ACLSetFlags(acl, static_cast<uint32_t>(i)), VNOERROR);
    ASSERT_EQ(ACLGetHistory(acl, &history, &count), VNOERROR);
    EXPECT_EQ(count, ACL_HISTORY_MAX);
    const char *first = static_cast<const char *>(OSLockObject(history));
    EXPECT_STREQ(first, "2026-03-15 10:00:00 GMT (unnamed): flags set to 0x00000000");
    OSUnlockObject(history);
    OSMemFree(history);

    VHANDLE none = VNULLHANDLE;
    acl::Acl bare;
    bare.entries = {{"A", 1, 0, {}}};
    std::vector<unsigned char> block = acl::encodeAcl(bare);
    VHANDLE noHistory = handleOf(block);
    // Starts from a value other than 0 to prove that the call writes the count even when there is
    // no history.
    count = 9;
    ASSERT_EQ(ACLGetHistory(noHistory, &none, &count), VNOERROR);
    EXPECT_EQ(none, VNULLHANDLE);
    EXPECT_EQ(count, 0);
    OSMemFree(noHistory);
}

}  // namespace
}  // namespace vantra::test
