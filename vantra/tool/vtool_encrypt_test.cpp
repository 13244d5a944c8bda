// vtool encrypt and decrypt, run as a user runs them, under an ID with a password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity/identity_test_support.h"
#include "runtime/runtime_test_support.h"

namespace vantra::identity {
namespace {

using vantra::test::ProcessResult;

// Encrypts an item of a stored document and decrypts it again, comparing after each step what the
// note really holds. The fixture makes an organisation and a user certified by it, hands the tool
// that user's ID file and password, and stores one document with a secret Body and a plain
// Subject. doc show gives the stored form, so it is the witness for whether Body is sealed.
class VtoolEncrypt : public test::PlatformFixture {
  protected:
    void SetUp() override {
        // The base class comes first, because the paths used below are its members.
        test::PlatformFixture::SetUp();
        const OpenedId org = test::makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
        std::vector<unsigned char> file;
        test::makeId(VSEC_IDKIND_USER, "CN=Ann/O=Acme", &org, "right horse", &file);
        vantra::test::writeFile(data + "/ann.id", std::string(file.begin(), file.end()));
        start("KeyFileName=ann.id\n");
        ASSERT_EQ(run({"db", "create", "s.vsf"}).exitCode, 0);
        const ProcessResult put =
            run({"doc", "put", "s.vsf", "Subject=text:Gehalt", "Body=text:Geheimnis: 5 000 €"});
        ASSERT_EQ(put.exitCode, 0) << put.err;
        note = put.out.substr(0, put.out.find(' '));
    }
    ProcessResult run(const std::vector<std::string> &args) {
        return vantra::test::runVtool(ini, args);
    }
    // The child process takes the password from its environment, as nobody is there to type it.
    // Being a member, it is set before SetUp and lasts as long as the test.
    vantra::test::ScopedEnv password{kPasswordVariable, "right horse"};
    std::string note;
};

TEST_F(VtoolEncrypt, EncryptedItemsAreStoredSealedAndComeBackInTheClear) {
    const ProcessResult encrypted = run({"encrypt", "s.vsf", note, "Body"});
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    const ProcessResult stored = run({"doc", "show", "s.vsf", note});
    EXPECT_EQ(stored.out.find("Geheimnis"), std::string::npos) << stored.out;
    EXPECT_NE(stored.out.find("$Seal"), std::string::npos);
    EXPECT_NE(stored.out.find("\"Gehalt\""), std::string::npos);  // not encrypted

    const ProcessResult shown = run({"decrypt", "s.vsf", note, "--show"});
    EXPECT_NE(shown.out.find("\"Geheimnis: 5 000 €\""), std::string::npos) << shown.err;
    // With --show the text is printed and the note stays sealed; the decrypt without it, below,
    // changes the note.
    EXPECT_EQ(run({"doc", "show", "s.vsf", note}).out.find("Geheimnis"), std::string::npos);

    ASSERT_EQ(run({"decrypt", "s.vsf", note}).exitCode, 0);
    const ProcessResult clear = run({"doc", "show", "s.vsf", note});
    EXPECT_NE(clear.out.find("\"Geheimnis: 5 000 €\""), std::string::npos) << clear.out;
    EXPECT_EQ(clear.out.find("$Seal"), std::string::npos);
    EXPECT_EQ(run({"decrypt", "s.vsf", note}).exitCode, 1);  // no longer encrypted
}

TEST_F(VtoolEncrypt, RefusesWhatItCannotEncrypt) {
    EXPECT_EQ(run({"encrypt", "s.vsf", note, "Missing"}).exitCode, 1);
    // No item is named, which is a fault of the command line and exits with 2, unlike an item the
    // note lacks.
    EXPECT_EQ(run({"encrypt", "s.vsf", note}).exitCode, 2);
    const ProcessResult unknown =
        run({"encrypt", "s.vsf", note, "Body", "--to", "CN=Nobody/O=Nowhere"});
    EXPECT_EQ(unknown.exitCode, 1);
    // Body must still be readable: a recipient who cannot be found stops the command before the
    // note is changed.
    EXPECT_NE(run({"doc", "show", "s.vsf", note}).out.find("Geheimnis"), std::string::npos);
}

}  // namespace
}  // namespace vantra::identity
