// Decrypting a document under allocation failure: for every n, the n-th allocation inside the
// decryption fails (once, or from then on). A failed decryption leaves the note sealed, so saving
// it never stores the sealed items in the clear, and the next decryption works.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "encryption/key_holders_test_support.h"
#include "testsupport/alloc_failure.h"
#include "testsupport/alloc_failure_modes.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::test {
namespace {

using archivon_test::AllocationFailure;
using archivon_test::ArmedAllocations;
using archivon_test::forEachAllocationFailure;
using ::testing::AnyOf;

constexpr const char *kSecret = "launch code 4711";

std::string textOf(VHANDLE note, const char *name) {
    char buffer[256] = "";
    const uint16_t length = VSFItemGetText(note, name, buffer, sizeof buffer);
    return std::string(buffer, length);
}

class DecryptAllocationTest : public KeyHoldersFixture,
                              public ::testing::WithParamInterface<AllocationFailure> {
  protected:
    void SetUp() override {
        KeyHoldersFixture::SetUp();
        ASSERT_EQ(VSFDbCreate("secret.vsf", 0, VFALSE), VNOERROR);
        startAs("ann.id");
        ASSERT_EQ(VSFDbOpen("secret.vsf", &db), VNOERROR);
        // A document with a sealed secret, encrypted for the ID in use and stored.
        VHANDLE note = VNULLHANDLE, copy = VNULLHANDLE;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        ASSERT_EQ(appendText(note, "Subject", "open subject"), VNOERROR);
        ASSERT_EQ(appendText(note, "Secret", kSecret, VITEM_SEAL), VNOERROR);
        ASSERT_EQ(VSFNoteCopyAndEncrypt(note, 0, &copy), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(copy, 0), VNOERROR);
        VSFNoteGetInfo(copy, VNOTE_INFO_ID, &id);
        VSFNoteClose(copy);
        VSFNoteClose(note);
    }
    void TearDown() override {
        if (db != VNULLHANDLE) VSFDbClose(db);
        identity::test::PlatformFixture::TearDown();
    }

    VHANDLE db = VNULLHANDLE;
    NOTEID id = 0;
};

TEST_P(DecryptAllocationTest, AFailedDecryptionLeavesTheNoteSealed) {
    const std::string file = data + "/secret.vsf";
    const std::size_t failed = forEachAllocationFailure(GetParam(), [&](std::size_t n) {
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        VSTATUS status;
        {
            ArmedAllocations armed;
            status = VSFNoteDecrypt(note, 0, nullptr);
        }
        EXPECT_THAT(status, AnyOf(VNOERROR, VERR_MEMORY)) << "allocation " << n;
        if (status != VNOERROR) {
            EXPECT_EQ(textOf(note, "Secret"), "") << "allocation " << n;
            // Saving what is left stores the secret sealed, as it was.
            EXPECT_EQ(VSFNoteUpdate(note, VNOTE_UPDATE_FORCE), VNOERROR) << "allocation " << n;
            EXPECT_EQ(diskBytes(file).find(kSecret), std::string::npos) << "allocation " << n;
            EXPECT_EQ(VSFNoteDecrypt(note, 0, nullptr), VNOERROR) << "allocation " << n;
        }
        EXPECT_EQ(textOf(note, "Secret"), kSecret) << "allocation " << n;
        EXPECT_EQ(VSFNoteClose(note), VNOERROR);
    });
    EXPECT_GT(failed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, DecryptAllocationTest, archivon_test::allocationFailureModes(),
                         archivon_test::allocationFailureName);

}  // namespace
}  // namespace vantra::test
