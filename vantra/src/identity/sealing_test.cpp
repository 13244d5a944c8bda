// Encryption for recipients and with document keys.
#include <gtest/gtest.h>

#include "identity/identity_test_support.h"
#include "identity/sealing.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::identity {
namespace {

using test::bytesOf;
using test::makeId;

// Three users certified by one organisation. Members are initialised in the order of declaration,
// so org must stay above the users, whose makeId calls take its address. googletest builds a new
// fixture for each test, so the IDs are not shared between tests.
class SealingTest : public ::testing::Test {
  protected:
    const OpenedId org = makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
    const OpenedId ann = makeId(VSEC_IDKIND_USER, "CN=Ann/O=Acme", &org);
    const OpenedId bob = makeId(VSEC_IDKIND_USER, "CN=Bob/O=Acme", &org);
    const OpenedId eve = makeId(VSEC_IDKIND_USER, "CN=Eve/O=Acme", &org);
    const std::vector<unsigned char> secret = bytesOf("Salary review: confidential");
};

TEST_F(SealingTest, EachRecipientOpensAndAnyoneElseIsRefused) {
    // Ann is listed twice on purpose. The sealed data still has two slots, Ann's and then Bob's.
    const BoxPublicKey recipients[] = {ann.certificate().boxKey, bob.certificate().boxKey,
                                       ann.certificate().boxKey};
    std::vector<unsigned char> sealed;
    ASSERT_EQ(sealForRecipients(secret, recipients, sealed), VNOERROR);
    EXPECT_FALSE(test::contains(sealed, secret));

    for (const OpenedId *reader : {&ann, &bob}) {
        std::vector<unsigned char> plain;
        ASSERT_EQ(openSealed(sealed, *reader, plain), VNOERROR) << reader->name();
        EXPECT_EQ(plain, secret);
    }
    // Both recipients get the same document key.
    SecretBytes annKey, bobKey;
    ASSERT_EQ(openSealedKey(sealed, ann, annKey), VNOERROR);
    ASSERT_EQ(openSealedKey(sealed, bob, bobKey), VNOERROR);
    EXPECT_TRUE(std::equal(annKey.bytes().begin(), annKey.bytes().end(), bobKey.bytes().begin()));

    std::vector<unsigned char> plain;
    // Eve has no slot, so she is refused before any decryption, and plain stays empty.
    EXPECT_EQ(openSealed(sealed, eve, plain), VERR_ID_NOT_RECIPIENT);
    EXPECT_TRUE(plain.empty());

    // Eve lists herself with Ann's box: the box does not open with her key.
    std::vector<unsigned char> forged = sealed;
    // Offset 8 follows the 4-byte tag, the format and the count, so it is where the first slot's
    // public key starts. That slot is Ann's, because sealing keeps the order given.
    std::copy(eve.certificate().boxKey.begin(), eve.certificate().boxKey.end(), forged.begin() + 8);
    EXPECT_EQ(openSealed(forged, eve, plain), VERR_ID_DECRYPT);

    // Any change to the recipients or the data is noticed.
    for (size_t at : {size_t{6}, size_t{8}, sealed.size() / 2, sealed.size() - 1}) {
        std::vector<unsigned char> changed = sealed;
        changed[at] ^= 0x01;
        EXPECT_NE(openSealed(changed, bob, plain), VNOERROR) << at;
    }
    EXPECT_EQ(openSealed(std::span(sealed).first(sealed.size() - 1), bob, plain), VERR_ID_DECRYPT);
    EXPECT_EQ(sealForRecipients(secret, {}, sealed), VERR_BAD_PARAM);
}

TEST_F(SealingTest, DocumentKeysDecryptOnlyWithTheSameKeyAndContext) {
    SecretBytes key, other;
    ASSERT_EQ(newDocumentKey(key), VNOERROR);
    ASSERT_EQ(newDocumentKey(other), VNOERROR);
    ASSERT_EQ(key.size(), kDocumentKeyBytes);
    EXPECT_FALSE(std::equal(key.bytes().begin(), key.bytes().end(), other.bytes().begin()));

    const auto context = bytesOf("note 4711");
    std::vector<unsigned char> sealed, again, plain;
    ASSERT_EQ(encryptWithKey(key, secret, context, sealed), VNOERROR);
    ASSERT_EQ(encryptWithKey(key, secret, context, again), VNOERROR);
    EXPECT_NE(sealed, again);  // a fresh nonce each time
    ASSERT_EQ(decryptWithKey(key, sealed, context, plain), VNOERROR);
    EXPECT_EQ(plain, secret);

    EXPECT_EQ(decryptWithKey(other, sealed, context, plain), VERR_ID_DECRYPT);
    // The associated data differs in one character, which is enough for the tag not to match.
    EXPECT_EQ(decryptWithKey(key, sealed, bytesOf("note 4712"), plain), VERR_ID_DECRYPT);
    // The data is 24 + 27 + 16 = 67 bytes long, so index 33 lies in the ciphertext, past the
    // nonce.
    sealed[sealed.size() / 2] ^= 0x80;
    EXPECT_EQ(decryptWithKey(key, sealed, context, plain), VERR_ID_DECRYPT);
    // Ten bytes are fewer than a nonce and a tag need, so the length check answers before
    // libsodium is called.
    EXPECT_EQ(decryptWithKey(key, std::span(sealed).first(10), context, plain), VERR_ID_DECRYPT);

    // Empty data is data too.
    ASSERT_EQ(encryptWithKey(key, {}, {}, sealed), VNOERROR);
    // The input is 40 bytes, the shortest that is accepted. plain still held the secret from the
    // earlier success, so finding it empty shows that it was replaced.
    ASSERT_EQ(decryptWithKey(key, sealed, {}, plain), VNOERROR);
    EXPECT_TRUE(plain.empty());
}

}  // namespace
}  // namespace vantra::identity
