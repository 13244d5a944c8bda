// vtool id: creating IDs from the command line with passwords from files, and showing them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "identity/certificate.h"
#include "runtime/runtime_test_support.h"
#include "testsupport/file_access.h"

namespace vantra::identity {
namespace {

using vantra::test::ProcessResult;
using vantra::test::ScopedEnv;
using vantra::test::TempDir;
using vantra::test::writeFile;

// Runs the built vtool as a separate process, so the tests judge it by exit code, output and the
// files it leaves. Each test has its own temporary directory.
class VtoolIdTest : public ::testing::Test {
  protected:
    // Puts the program and "id" in front, so {"show", f} runs as `vtool id show f`. Options that
    // belong before "id" need a direct runProcess call, as in the registration test.
    ProcessResult vtool(std::vector<std::string> args) {
        args.insert(args.begin(), {VTOOL_PATH, "id"});
        return vantra::test::runProcess(args);
    }
    std::string file(const std::string &name) const { return dir.file(name); }
    // The mode is set explicitly because vtool refuses password files that other users can read. A
    // failing ASSERT here ends only this helper, not the test that called it.
    void privateFile(const std::string &name, const std::string &text, unsigned mode = 0600) {
        writeFile(file(name), text);
        ASSERT_TRUE(archivon_test::setFileAccess(file(name), mode));
    }

    TempDir dir;
    // Both variables start without a value, so that a password in the surrounding environment
    // cannot change a result. Tests that need one set it in a narrower scope.
    ScopedEnv noNewPassword{"VANTRA_NEW_ID_PASSWORD", std::nullopt};
    ScopedEnv noCertifierPassword{"VANTRA_CERTIFIER_PASSWORD", std::nullopt};
};

TEST_F(VtoolIdTest, CreatesCertifierAndUserAndShowsThePublicPartOnly) {
    privateFile("org.pw", "org secret\n");
    auto r = vtool({"create-certifier", file("acme.id"), "--org", "Acme", "--country", "DE",
                    "--password-file", file("org.pw")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "created " + file("acme.id") + ": O=Acme/C=DE\n");

    {
        // The file held "org secret" with a newline, and the variable has none: the line end must
        // not count as part of the password. The scope ends before `show`, which therefore has to
        // work without any password.
        ScopedEnv certifierPassword("VANTRA_CERTIFIER_PASSWORD", "org secret");
        r = vtool({"create-user", file("ann.id"), "--name", "Ann Lee", "--unit", "Sales",
                   "--certifier", file("acme.id"), "--no-password"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    r = vtool({"show", file("ann.id")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("name:           CN=Ann Lee/OU=Sales/O=Acme/C=DE\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("kind:           user\n"), std::string::npos);
    EXPECT_NE(r.out.find("password:       no\n"), std::string::npos);
    EXPECT_NE(r.out.find("certified by:   O=Acme/C=DE\n"), std::string::npos);
    // The chain is printed from the holder upwards, with the certifier last.
    EXPECT_NE(r.out.find("chain:          CN=Ann Lee/OU=Sales/O=Acme/C=DE < O=Acme/C=DE\n"),
              std::string::npos);

    // The whole output goes to fromText, so with --certificate nothing but the chain's text may be
    // printed.
    r = vtool({"show", file("ann.id"), "--certificate"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    CertificateChain chain;
    ASSERT_EQ(CertificateChain::fromText(r.out, chain), VNOERROR);
    EXPECT_EQ(chain.holder().subject, "CN=Ann Lee/OU=Sales/O=Acme/C=DE");
}

TEST_F(VtoolIdTest, PasswordsComeOnlyFromPrivateFilesOrTheEnvironment) {
    privateFile("org.pw", "org secret\n");
    privateFile("open.pw", "org secret\n", 0644);
    // Exit code 2 stands for a command line that is incomplete or contradictory, 1 for a
    // well-formed command that could not be carried out. `message` is a fragment expected
    // somewhere in the error output.
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    } const cases[] = {
        {"no password option",
         {"create-certifier", file("a.id"), "--org", "Acme"},
         2,
         "--no-password"},
        {"password on the command line",
         {"create-certifier", file("a.id"), "--org", "Acme", "--password", "x"},
         2,
         "not taken on the command line"},
        {"password file others can read",
         {"create-certifier", file("a.id"), "--org", "Acme", "--password-file", file("open.pw")},
         1,
         "open to other users"},
        {"both a password and none",
         {"create-certifier", file("a.id"), "--org", "Acme", "--password-file", file("org.pw"),
          "--no-password"},
         2,
         "both"},
        {"no ID file", {"create-certifier", "--org", "Acme", "--no-password"}, 2, "ID-FILE"},
    };
    for (const Case &c : cases) {
        const ProcessResult r = vtool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        // A refusal must come before the ID file is created. The cases share the name a.id, so a
        // leftover would also disturb the ones after it.
        EXPECT_FALSE(std::filesystem::exists(file("a.id"))) << c.what;
    }

    ASSERT_EQ(vtool({"create-certifier", file("acme.id"), "--org", "Acme", "--password-file",
                     file("org.pw")})
                  .exitCode,
              0);
    // The content is kept to show that the refused second creation leaves the existing ID
    // unchanged, byte for byte.
    const std::string before = vantra::test::readFile(file("acme.id"));
    ProcessResult r =
        vtool({"create-certifier", file("acme.id"), "--org", "Acme", "--no-password"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("exists"), std::string::npos) << r.err;
    EXPECT_EQ(vantra::test::readFile(file("acme.id")), before);

    // The certifier's password is checked; a wrong one creates nothing.
    ScopedEnv wrong("VANTRA_CERTIFIER_PASSWORD", "org secreT");
    // The password set above differs from the right one only in the case of its last letter, so a
    // comparison that ignores case would fail this test.
    r = vtool({"create-server", file("hub.id"), "--name", "Hub", "--certifier", file("acme.id"),
               "--no-password"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Wrong password"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file("hub.id")));

    EXPECT_EQ(vtool({"--help"}).exitCode, 0);
    EXPECT_EQ(vtool({"show", file("missing.id")}).exitCode, 1);
}

TEST_F(VtoolIdTest, RegisteringAServerWritesItsAddressBookDocument) {
    std::filesystem::create_directories(file("data"));
    // The relative directory has to lead to the data folder created beside the INI file, since
    // names.vsf is looked for there.
    writeFile(file("VANTRA.INI"), "Directory=data\n");
    ASSERT_EQ(
        vtool({"create-certifier", file("acme.id"), "--org", "Acme", "--no-password"}).exitCode, 0);
    // Called directly because --ini has to stand before "id", where the fixture's helper cannot
    // put it.
    const auto r = vantra::test::runProcess(
        {VTOOL_PATH, "--ini", file("VANTRA.INI"), "id", "create-server", file("hub.id"), "--name",
         "Hub", "--certifier", file("acme.id"), "--no-password", "--register"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The data folder started out empty, so this run must have created the address book.
    EXPECT_TRUE(std::filesystem::exists(file("data/names.vsf")));
}

}  // namespace
}  // namespace vantra::identity
