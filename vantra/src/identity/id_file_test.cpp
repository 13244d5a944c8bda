// ID files: the password protects the private part, which never appears in the clear, and any
// change to the file is noticed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "identity/id_file.h"
#include "identity/identity_test_support.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::identity {
namespace {

using test::bytesOf;
using test::contains;
using test::makeId;

TEST(IdFile, OpensWithItsPasswordOnlyAndHoldsNoPrivateKeyInTheClear) {
    std::vector<unsigned char> file;
    const OpenedId org = makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr, "s3cret!", &file);
    ASSERT_EQ(org.name(), "O=Acme");

    OpenedId again;
    EXPECT_EQ(decodeIdFile(file, passwordDigest("s3cret!", 7), again), VNOERROR);
    EXPECT_EQ(std::memcmp(again.secrets.signSecret.data(), org.secrets.signSecret.data(), 64), 0);
    for (const char *wrong : {"", "s3cret", "S3CRET!", "s3cret!!"}) {
        OpenedId refused;
        EXPECT_EQ(decodeIdFile(file, passwordDigest(wrong, std::strlen(wrong)), refused),
                  VERR_ID_BAD_PASSWORD)
            << wrong;
        EXPECT_TRUE(refused.secrets.signSecret.empty());
    }

    // Neither secret key, nor the signing seed (its first half), is in the file's bytes.
    const auto sign = org.secrets.signSecret.bytes();
    EXPECT_FALSE(contains(file, sign));
    EXPECT_FALSE(contains(file, sign.first(32)));
    EXPECT_FALSE(contains(file, org.secrets.boxSecret.bytes()));
    // The public part is readable without the password.
    IdPublic pub;
    ASSERT_EQ(decodeIdPublic(file, pub), VNOERROR);
    EXPECT_EQ(pub.name(), "O=Acme");
    EXPECT_EQ(pub.flags & VREG_IDFLAG_PASSWORD, VREG_IDFLAG_PASSWORD);
    EXPECT_TRUE(contains(file, org.certificate().signKey));
}

TEST(IdFile, ChangedOrDamagedFilesAreRefused) {
    std::vector<unsigned char> file;
    makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr, "pw", &file);
    const auto digest = passwordDigest("pw", 2);
    // Where the holder's name lies in the file.
    const std::string name = "O=Acme";
    const size_t namePos =
        std::search(file.begin(), file.end(), name.begin(), name.end()) - file.begin();
    ASSERT_LT(namePos, file.size());

    struct Case {
        const char *what;
        std::function<void(std::vector<unsigned char> &)> change;
        VSTATUS publicStatus;
        VSTATUS openStatus;
    };
    const Case cases[] = {
        {"another magic", [](auto &f) { f[0] = 'X'; }, VERR_ID_BAD_FILE, VERR_ID_BAD_FILE},
        {"format 2", [](auto &f) { f[8] = 2; }, VERR_ID_VERSION, VERR_ID_VERSION},
        {"cut short", [](auto &f) { f.resize(f.size() - 1); }, VERR_ID_BAD_FILE, VERR_ID_BAD_FILE},
        {"a byte more", [](auto &f) { f.push_back(0); }, VERR_ID_BAD_FILE, VERR_ID_BAD_FILE},
        // The name is public but bound to the private part: the file no longer opens.
        {"renamed holder", [&](auto &f) { f[namePos + 2] = 'E'; }, VNOERROR, VERR_ID_BAD_PASSWORD},
        {"changed sealed byte", [](auto &f) { f[f.size() - 20] ^= 1; }, VNOERROR,
         VERR_ID_BAD_PASSWORD},
        {"empty", [](auto &f) { f.clear(); }, VERR_ID_BAD_FILE, VERR_ID_BAD_FILE},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> changed = file;
        c.change(changed);
        IdPublic pub;
        OpenedId opened;
        EXPECT_EQ(decodeIdPublic(changed, pub), c.publicStatus) << c.what;
        EXPECT_EQ(decodeIdFile(changed, digest, opened), c.openStatus) << c.what;
    }
}

}  // namespace
}  // namespace vantra::identity
