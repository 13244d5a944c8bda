// Signatures and certificate chains: what verifies, and the forgeries that must not.
#include <gtest/gtest.h>

#include "identity/cert_registry.h"
#include "identity/identity_test_support.h"
#include "identity/signing.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::identity {
namespace {

using test::bytesOf;
using test::makeId;

// The organisation "O=Acme" with a unit "OU=Sales/O=Acme", a user below the unit and a server
// below the organisation; and a stranger's organisation that also calls itself "O=Acme".
class SigningTest : public ::testing::Test {
  protected:
    void SetUp() override { OSCurrentTIMEDATE(&now); }

    TIMEDATE now{};
    const OpenedId org = makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
    const OpenedId unit = makeId(VSEC_IDKIND_UNIT, "OU=Sales/O=Acme", &org);
    const OpenedId user = makeId(VSEC_IDKIND_USER, "CN=Ann Lee/OU=Sales/O=Acme", &unit);
    const OpenedId server = makeId(VSEC_IDKIND_SERVER, "CN=Srv1/O=Acme", &org);
    const OpenedId stranger = makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
    const TrustedCertifier trusted = chainRoot(org.pub.chain);
    const std::vector<unsigned char> message = bytesOf("Status=Pending;Server=CN=Srv1/O=Acme");
};

TEST_F(SigningTest, ASignatureVerifiesThroughTheUnitCertifierAndNamesSignerAndCertifier) {
    Signature sig{};
    ASSERT_EQ(signBytes(user, message, sig), VNOERROR);
    VerifiedHolder who;
    ASSERT_EQ(verifySignedBytes(message, sig, user.pub.chain, trusted, now, &who), VNOERROR);
    EXPECT_EQ(who.holder, "CN=Ann Lee/OU=Sales/O=Acme");
    EXPECT_EQ(who.certifier, "OU=Sales/O=Acme");

    ASSERT_EQ(signBytes(server, message, sig), VNOERROR);
    ASSERT_EQ(verifySignedBytes(message, sig, server.pub.chain, trusted, now, &who), VNOERROR);
    EXPECT_EQ(who.certifier, "O=Acme");

    // The certifier itself can sign, and a chain can be trusted at its unit certifier.
    ASSERT_EQ(signBytes(org, message, sig), VNOERROR);
    EXPECT_EQ(verifySignedBytes(message, sig, org.pub.chain, trusted, now), VNOERROR);
    ASSERT_EQ(signBytes(user, message, sig), VNOERROR);
    const TrustedCertifier unitTrusted{unit.name(), unit.certificate().signKey};
    EXPECT_EQ(verifySignedBytes(message, sig, user.pub.chain, unitTrusted, now), VNOERROR);
}

TEST_F(SigningTest, AChangedMessageOrAnotherSignersChainFails) {
    Signature sig{};
    ASSERT_EQ(signBytes(user, message, sig), VNOERROR);
    std::vector<unsigned char> changed = message;
    changed.back() ^= 1;
    EXPECT_EQ(verifySignedBytes(changed, sig, user.pub.chain, trusted, now), VERR_ID_BAD_SIGNATURE);
    std::vector<unsigned char> longer = message;
    longer.push_back(' ');
    EXPECT_EQ(verifySignedBytes(longer, sig, user.pub.chain, trusted, now), VERR_ID_BAD_SIGNATURE);
    // Claiming the server signed it: the server's key does not fit the signature.
    EXPECT_EQ(verifySignedBytes(message, sig, server.pub.chain, trusted, now),
              VERR_ID_BAD_SIGNATURE);
    Signature flipped = sig;
    flipped[10] ^= 0x40;
    EXPECT_EQ(verifySignedBytes(message, flipped, user.pub.chain, trusted, now),
              VERR_ID_BAD_SIGNATURE);
}

TEST_F(SigningTest, ForgedSignersAreRefused) {
    // A stranger's certifier with the same name certifies "Ann Lee": well made, but not ours.
    const OpenedId foreignUser = makeId(VSEC_IDKIND_USER, "CN=Ann Lee/OU=Sales/O=Acme", &stranger);
    // An organisation certifier's self-made certificate under the trusted name.
    const OpenedId selfMade = makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);

    // A user certificate the user made for itself: a "self-certified" user.
    OpenedId selfCertified = makeId(VSEC_IDKIND_USER, "CN=Mallory/O=Acme", &stranger);
    Certificate &own = selfCertified.pub.chain.certificates.front();
    own.issuer = own.subject;
    ASSERT_EQ(signCertificate(own, selfCertified.secrets.signSecret.bytes()), VNOERROR);
    selfCertified.pub.chain.certificates.resize(1);

    // The genuine user's chain with its certificate swapped for one with the attacker's keys
    // and the genuine certifier's name, signed by the attacker.
    OpenedId swapped = makeId(VSEC_IDKIND_USER, "CN=Ann Lee/OU=Sales/O=Acme", &stranger);
    swapped.pub.chain.certificates.resize(1);
    for (size_t i = 1; i < user.pub.chain.certificates.size(); ++i)
        swapped.pub.chain.certificates.push_back(user.pub.chain.certificates[i]);
    swapped.pub.chain.certificates.front().issuer = "OU=Sales/O=Acme";

    // A unit certifier certifying a name outside its unit.
    OpenedId outside = makeId(VSEC_IDKIND_USER, "CN=Bob/OU=Sales/O=Acme", &unit);
    Certificate &bob = outside.pub.chain.certificates.front();
    bob.subject = "CN=Bob/OU=Board/O=Acme";
    ASSERT_EQ(signCertificate(bob, unit.secrets.signSecret.bytes()), VNOERROR);

    // A user certificate used as a certifier.
    OpenedId underUser = makeId(VSEC_IDKIND_USER, "CN=Eve/OU=Sales/O=Acme", &unit);
    Certificate &eve = underUser.pub.chain.certificates.front();
    eve.subject = "CN=Eve/CN=Ann Lee/OU=Sales/O=Acme";
    eve.issuer = user.name();
    ASSERT_EQ(signCertificate(eve, user.secrets.signSecret.bytes()), VNOERROR);
    underUser.pub.chain.certificates.resize(1);
    for (const Certificate &c : user.pub.chain.certificates)
        underUser.pub.chain.certificates.push_back(c);

    struct Case {
        const char *what;
        const OpenedId &signer;
        VSTATUS status;
    } const cases[] = {
        {"certified by an unknown certifier", foreignUser, VERR_ID_UNTRUSTED},
        {"another organisation certifier of the same name", selfMade, VERR_ID_UNTRUSTED},
        {"self-certified user", selfCertified, VERR_ID_BAD_CERT},
        {"swapped holder certificate", swapped, VERR_ID_BAD_CERT},
        {"name outside the unit", outside, VERR_ID_NAME_SCOPE},
        {"a user as certifier", underUser, VERR_ID_BAD_CERT},
    };
    OSCurrentTIMEDATE(&now);  // after the forgeries were made
    for (const Case &c : cases) {
        Signature sig{};
        ASSERT_EQ(signBytes(c.signer, message, sig), VNOERROR) << c.what;
        EXPECT_EQ(verifySignedBytes(message, sig, c.signer.pub.chain, trusted, now), c.status)
            << c.what;
    }
}

TEST_F(SigningTest, CertificatesCountOnlyWithinTheirPeriod) {
    Signature sig{};
    ASSERT_EQ(signBytes(user, message, sig), VNOERROR);
    TIMEDATE later = user.certificate().notAfter;
    ASSERT_EQ(TimeDateAdjust(&later, 1, 0, 0, 0, 0, 0), VNOERROR);
    EXPECT_EQ(verifySignedBytes(message, sig, user.pub.chain, trusted, later), VERR_ID_EXPIRED);
    TIMEDATE earlier = user.certificate().notBefore;
    ASSERT_EQ(TimeDateAdjust(&earlier, -1, 0, 0, 0, 0, 0), VNOERROR);
    EXPECT_EQ(verifySignedBytes(message, sig, user.pub.chain, trusted, earlier), VERR_ID_EXPIRED);
    EXPECT_EQ(verifySignedBytes(message, sig, user.pub.chain, trusted, user.certificate().notAfter),
              VNOERROR);
}

TEST_F(SigningTest, ChainsSurviveTheirTextFormAndDamagedTextIsRefused) {
    const std::string text = user.pub.chain.toText();
    ASSERT_TRUE(text.starts_with("vcert1:"));
    CertificateChain back;
    ASSERT_EQ(CertificateChain::fromText(text + "\n", back), VNOERROR);
    EXPECT_EQ(back.encode(), user.pub.chain.encode());

    for (const std::string &bad :
         {std::string(), std::string("vcert1:"), "vcert2:" + text.substr(7),
          text.substr(0, text.size() - 4), text + "AAAA", "vcert1:!!!!" + text.substr(11)}) {
        CertificateChain refused;
        EXPECT_NE(CertificateChain::fromText(bad, refused), VNOERROR) << bad;
    }
}

}  // namespace
}  // namespace vantra::identity
