// vtool sign, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "identity/identity_test_support.h"
#include "runtime/runtime_test_support.h"
#include "testsupport/file_access.h"

namespace vantra::identity {
namespace {

using vantra::test::ProcessResult;

// Gives each test a user ID for Ann, certified by O=Acme, in a file locked with "right horse", a
// matching password file, and a database with one unsigned note. The tests run vtool through run()
// and sign() and compare its exit status and output.
class VtoolSign : public test::PlatformFixture {
  protected:
    void SetUp() override {
        test::PlatformFixture::SetUp();
        // The organisation comes first because Ann's ID is made with it as certifier.
        const OpenedId org = test::makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
        std::vector<unsigned char> file;
        test::makeId(VSEC_IDKIND_USER, "CN=Ann/O=Acme", &org, "right horse", &file);
        vantra::test::writeFile(idFile, std::string(file.begin(), file.end()));
        password("right horse");
        // The process runs under Ann's ID (its certifier is the one trusted) without opening it.
        start("KeyFileName=ann.id\n");
        // The database and the note are created after start(), since these calls need the running
        // platform.
        ASSERT_EQ(VSFDbCreate("t.vsf", 0, VFALSE), VNOERROR);
        ASSERT_EQ(VSFDbOpen("t.vsf", &db), VNOERROR);
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        ASSERT_EQ(VSFItemSetText(note, "Subject", "to sign", 0xFFFF), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        // This is the number that the tests pass to vtool as NOTEID.
        ASSERT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_ID, &id), VNOERROR);
        VSFNoteClose(note);
    }
    // The database is closed before the base fixture takes down what it set up.
    void TearDown() override {
        VSFDbClose(db);
        test::PlatformFixture::TearDown();
    }
    // Writes the password as the file's first line and then sets the mode. The default 0600 is
    // what the command demands; a test passes another mode to see it refused.
    void password(const std::string &text, unsigned mode = 0600) {
        vantra::test::writeFile(passwordFile, text + "\n");
        ASSERT_TRUE(archivon_test::setFileAccess(passwordFile, mode));
    }
    // Puts the subcommand in front, so callers list only what follows "vtool sign". The fixture's
    // settings file is used for the run.
    ProcessResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "sign");
        return vantra::test::runVtool(ini, args);
    }
    // The usual, complete signing command; it reads whatever password() wrote last.
    ProcessResult sign() {
        return run({"t.vsf", std::to_string(id), "--id", idFile, "--password-file", passwordFile});
    }

    // The file lies in the data directory, where the KeyFileName setting names it without a path;
    // the command line gets the whole path.
    const std::string idFile = data + "/ann.id";
    const std::string passwordFile = dir.file("password");
    VHANDLE db = VNULLHANDLE;
    NOTEID id = 0;
};

TEST_F(VtoolSign, SignsStoresAndShowsWhetherTheSignatureVerifies) {
    ProcessResult shown = run({"--show", "t.vsf", std::to_string(id)});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, "signed:    no\n");

    ProcessResult signing = sign();
    ASSERT_EQ(signing.exitCode, 0) << signing.err;
    shown = run({"--show", "t.vsf", std::to_string(id)});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // Fixes the names and the order of the lines but stops before the time, which differs from run
    // to run.
    EXPECT_NE(shown.out.find("signer:    CN=Ann/O=Acme\ncertifier: O=Acme\nsigned at: "),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("verifies:  yes\n"), std::string::npos) << shown.out;
    EXPECT_NE(
        run({"--show", "t.vsf", std::to_string(id), "--json"})
            .out.find("{\"signed\":true,\"signer\":\"CN=Ann/O=Acme\",\"certifier\":\"O=Acme\""),
        std::string::npos);

    // Changed after signing: shown as not verifying, without names.
    VHANDLE note = VNULLHANDLE;
    // The change is made and stored without signing again: the note still carries its signature,
    // but that was made over the old Subject.
    ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
    ASSERT_EQ(VSFItemSetText(note, "Subject", "changed", 0xFFFF), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    VSFNoteClose(note);
    shown = run({"--show", "t.vsf", std::to_string(id)});
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.out.find("verifies:  no"), std::string::npos) << shown.out;
    // Ann's name must not appear at all, since nothing proves any longer that she signed this
    // text.
    EXPECT_EQ(shown.out.find("CN=Ann"), std::string::npos) << shown.out;
    shown = run({"--show", "t.vsf", std::to_string(id), "--json"});
    // rfind with position 0 finds a match only at the very start, so this tests that the output
    // begins with the text.
    EXPECT_EQ(shown.out.rfind("{\"signed\":true,\"verifies\":false,\"reason\":", 0), 0u)
        << shown.out;
}

// Status 1 is expected where the password or its file is refused, status 2 where the arguments
// already are. The rows without an ID or with a bad note id end before a password is read.
TEST_F(VtoolSign, PasswordsComeOnlyFromAPrivateFileOrTheEnvironment) {
    struct Case {
        const char *what;
        std::string password;
        mode_t mode;
        std::vector<std::string> args;  // empty: the usual signing arguments
        int exitCode;
    };
    const Case cases[] = {
        {"wrong password", "wrong horse", 0600, {}, 1},
        {"file open to others", "right horse", 0644, {}, 1},
        {"password on the command line",
         "right horse",
         0600,
         {"t.vsf", "1", "--id", idFile, "--password", "right horse"},
         2},
        {"no ID", "right horse", 0600, {"t.vsf", "1"}, 2},
        {"not a note id", "right horse", 0600, {"t.vsf", "x1", "--id", idFile}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row writes the password file anew, so no row depends on the mode or text left by
        // the one before.
        password(c.password, c.mode);
        EXPECT_EQ((c.args.empty() ? sign() : run(c.args)).exitCode, c.exitCode);
    }
    // After all the refused runs the note must still be unsigned, which shows that none of them
    // stored a signature.
    EXPECT_EQ(run({"--show", "t.vsf", std::to_string(id)}).out, "signed:    no\n");
    EXPECT_EQ(run({"--help"}).exitCode, 0);
}

}  // namespace
}  // namespace vantra::identity
