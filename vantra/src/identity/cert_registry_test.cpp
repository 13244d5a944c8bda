// Finding certificates by name: in memory and in a folder of certificate files.
#include <gtest/gtest.h>

#include <filesystem>

#include "identity/cert_registry.h"
#include "identity/identity_test_support.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::identity {
namespace {

using test::makeId;

// Two organisations share the name O=Acme but not their keys: Ann and Srv are certified by the one
// `trusted` is taken from, fakeAnn by the other. That gives two chains for one name, of which only
// one verifies.
class RegistryTest : public ::testing::Test {
  protected:
    // Runs after the members are built, so the time used for verifying is read after the IDs were
    // made.
    void SetUp() override { OSCurrentTIMEDATE(&now); }

    TIMEDATE now{};
    vantra::test::TempDir dir;
    // Declared before ann, srv and trusted, which are initialised from it; members are built in
    // the order of declaration.
    const OpenedId org = makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
    const OpenedId ann = makeId(VSEC_IDKIND_USER, "CN=Ann/O=Acme", &org);
    const OpenedId srv = makeId(VSEC_IDKIND_SERVER, "CN=Srv/O=Acme", &org);
    const OpenedId stranger = makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
    const OpenedId fakeAnn = makeId(VSEC_IDKIND_USER, "CN=Ann/O=Acme", &stranger);
    const TrustedCertifier trusted = chainRoot(org.pub.chain);
};

TEST_F(RegistryTest, FilesAreFoundByNameWithoutRegardToCaseAndDamagedFilesArePassedOver) {
    FileCertificateRegistry registry(dir.file("certs"));
    CertificateChain found;
    EXPECT_EQ(registry.lookup("CN=Ann/O=Acme", found), VERR_ID_CERT_NOT_FOUND);  // no folder yet

    ASSERT_EQ(registry.store(ann.pub.chain, false), VNOERROR);
    ASSERT_EQ(registry.store(srv.pub.chain, false), VNOERROR);
    EXPECT_EQ(registry.store(ann.pub.chain, false), VERR_EXISTS);
    EXPECT_EQ(registry.store(ann.pub.chain, true), VNOERROR);
    // The text decodes to three zero bytes, so CertificateChain::decode misses its tag; the lookup
    // below must still find Ann.
    vantra::test::writeFile(dir.file("certs/broken.vcert"), "vcert1:AAAA");
    vantra::test::writeFile(dir.file("certs/notes.txt"), ann.pub.chain.toText());

    ASSERT_EQ(registry.lookup("cn=ann/o=acme", found), VNOERROR);
    // Equal encodings mean equal chains in every field, signatures included.
    EXPECT_EQ(found.encode(), ann.pub.chain.encode());
    ASSERT_EQ(lookupVerified(registry, "CN=Srv/O=Acme", trusted, now, found), VNOERROR);
    EXPECT_EQ(found.holder().subject, "CN=Srv/O=Acme");
    EXPECT_EQ(registry.lookup("CN=Bob/O=Acme", found), VERR_ID_CERT_NOT_FOUND);

    // A second, different chain for Ann makes the answer ambiguous rather than a guess.
    vantra::test::writeFile(dir.file("certs/zz-other.vcert"), fakeAnn.pub.chain.toText());
    EXPECT_EQ(registry.lookup("CN=Ann/O=Acme", found), VERR_ID_CERT_AMBIGUOUS);
}

TEST_F(RegistryTest, OnlyChainsLeadingToTheTrustedCertifierAreTaken) {
    MemoryCertificateRegistry registry;
    registry.add(fakeAnn.pub.chain);
    CertificateChain found;
    EXPECT_EQ(registry.lookup("CN=Ann/O=Acme", found), VNOERROR);  // a claim ...
    // The walk passes fakeAnn's own signature, then meets a self-issued O=Acme whose key is not
    // the trusted one, so the answer is untrusted and not a bad certificate.
    EXPECT_EQ(lookupVerified(registry, "CN=Ann/O=Acme", trusted, now, found),
              VERR_ID_UNTRUSTED);  // ... that does not verify

    MemoryCertificateRegistry genuine;
    genuine.add(ann.pub.chain);
    genuine.add(ann.pub.chain);  // the same chain twice is one answer
    ASSERT_EQ(lookupVerified(genuine, "CN=Ann/O=Acme", trusted, now, found), VNOERROR);
    EXPECT_EQ(found.holder().boxKey, ann.certificate().boxKey);
}

}  // namespace
}  // namespace vantra::identity
