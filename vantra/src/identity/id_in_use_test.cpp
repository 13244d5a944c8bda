// The ID in use: which file, which password, which name; and the name notes record as saver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "identity/identity_test_support.h"
#include "identity/signing.h"
#include "testsupport/file_access.h"
#include "vantra/vantra.h"

namespace vantra::identity {
namespace {

using vantra::test::ScopedEnv;

// Gives each test an organisation ID that certifies the others, and helpers to write ID files into
// the data directory and to ask for the process's name through the public call.
class IdInUseTest : public test::PlatformFixture {
  protected:
    // Writes an ID file made with the lowest key-derivation cost.
    void writeId(const std::string &file, const OpenedId &certifier, const std::string &name,
                 const std::string &password) {
        std::vector<unsigned char> bytes;
        test::makeId(VSEC_IDKIND_SERVER, name, &certifier, password, &bytes);
        vantra::test::writeFile(data + "/" + file, std::string(bytes.begin(), bytes.end()));
    }
    std::string userName(VSTATUS expected = VNOERROR) {
        // Filled beforehand so that the tests expecting "" on an error prove the call clears the
        // buffer.
        char name[VSEC_NAME_SIZE] = "junk";
        EXPECT_EQ(SECKFMGetUserName(name), expected);
        return name;
    }

    // Keeps a password variable set in the surrounding environment from changing the results.
    ScopedEnv noPassword{kPasswordVariable, std::nullopt};
    const OpenedId org = test::makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
};

TEST_F(IdInUseTest, TheNameComesFromTheIdFileElseFromTheSettings) {
    EXPECT_EQ(userName(VERR_ID_NO_ID), "");
    start("ServerName=Hub/Acme\n");
    EXPECT_EQ(userName(), "CN=Hub/O=Acme");
    // "ServerName" is left out here, as it would win over "KeyFileOwner".
    start("KeyFileOwner=Ann Lee/Sales/Acme\n");
    EXPECT_EQ(userName(), "CN=Ann Lee/OU=Sales/O=Acme");

    writeId("hub.id", org, "CN=Hub/O=Acme", "");
    writeId("ann.id", org, "CN=Ann/O=Acme", "");
    // Three sources at once, each with a different name, so the answer shows which one won.
    start("ServerName=Other/Acme\nServerKeyFileName=hub.id\nKeyFileName=ann.id\n");
    EXPECT_EQ(userName(), "CN=Hub/O=Acme");  // the server's ID before the client's
    // An absolute path is used as given, without being joined to the data directory.
    start("KeyFileName=" + data + "/ann.id\n");
    EXPECT_EQ(userName(), "CN=Ann/O=Acme");
    // A replaced file is read again.
    writeId("ann.id", org, "CN=Ann Lee/O=Acme", "");
    // Same path, same settings and no forgetIdInUse: the changed file stamp alone must make the
    // kept name give way.
    EXPECT_EQ(userName(), "CN=Ann Lee/O=Acme");

    // "ServerName" is set as well, to show that it does not stand in for a configured file that is
    // missing.
    start("ServerName=Hub/Acme\nKeyFileName=gone.id\n");
    EXPECT_EQ(userName(VERR_ID_FILE_MISSING), "");
    // Only the magic, with nothing after it: the file now exists, so the answer moves from missing
    // to malformed. The earlier failure was not kept.
    vantra::test::writeFile(data + "/gone.id", "VANTRAID");
    EXPECT_EQ(userName(VERR_ID_BAD_FILE), "");
    EXPECT_EQ(SECKFMGetUserName(nullptr), VERR_BAD_PARAM);
}

TEST_F(IdInUseTest, ThePasswordComesFromAPrivateFileOrTheEnvironment) {
    writeId("hub.id", org, "CN=Hub/O=Acme", "hub secret");
    const std::string passwordFile = data + "/hub.pw";
    // The password must come out as the 10 characters "hub secret", without the CR and without the
    // second line.
    vantra::test::writeFile(passwordFile, "hub secret\r\nignored second line\n");
    ASSERT_TRUE(archivon_test::setFileAccess(passwordFile, 0600));
    start("ServerKeyFileName=hub.id\nKeyFilePasswordFile=hub.pw\n");
    std::shared_ptr<const OpenedId> id;
    ASSERT_EQ(loadIdInUse(id), VNOERROR);
    EXPECT_EQ(id->name(), "CN=Hub/O=Acme");
    std::shared_ptr<const OpenedId> again;
    ASSERT_EQ(loadIdInUse(again), VNOERROR);
    EXPECT_EQ(again, id);  // kept, not derived again

    // A password file others may read is refused, whatever it holds.
    forgetIdInUse();
    ASSERT_TRUE(archivon_test::setFileAccess(passwordFile, 0640));
    EXPECT_EQ(loadIdInUse(id), VERR_ID_PASSWORD_FILE);
    // Falling back to the empty password would give VERR_ID_BAD_PASSWORD instead, so this status
    // shows that no other source was tried.
    start("ServerKeyFileName=hub.id\nKeyFilePasswordFile=missing.pw\n");
    EXPECT_EQ(loadIdInUse(id), VERR_ID_PASSWORD_FILE);

    // Without a password file: the environment, else the empty password.
    start("ServerKeyFileName=hub.id\n");
    // The empty password is tried and refused, and that refusal is now kept for this file.
    EXPECT_EQ(loadIdInUse(id), VERR_ID_BAD_PASSWORD);
    {
        // Differs from the right password only in the case of its last letter.
        ScopedEnv wrong(kPasswordVariable, "hub secreT");
        EXPECT_EQ(loadIdInUse(id), VERR_ID_BAD_PASSWORD);
    }
    {
        ScopedEnv right(kPasswordVariable, "hub secret");
        // The file has not changed since the refusals; the different digest alone must make
        // loadIdInUse try again.
        ASSERT_EQ(loadIdInUse(id), VNOERROR);
        EXPECT_EQ(id->name(), "CN=Hub/O=Acme");
    }
    writeId("open.id", org, "CN=Open/O=Acme", "");
    // With neither a password file nor the variable, an ID made with the empty password opens.
    start("KeyFileName=open.id\n");
    ASSERT_EQ(loadIdInUse(id), VNOERROR);

    // A process without an ID can name itself but cannot sign.
    start("ServerName=Hub/Acme\n");
    EXPECT_EQ(loadIdInUse(id), VERR_ID_NO_ID);
    TrustedCertifier trusted;
    EXPECT_EQ(trustedCertifierOfIdInUse(trusted), VERR_ID_NO_ID);
}

TEST_F(IdInUseTest, SavedNotesRecordTheIdInUseAsTheirLastUpdater) {
    writeId("hub.id", org, "CN=Hub/O=Acme", "");
    // The two names differ so that the saved note shows whether the ID file or the setting was
    // used.
    start("ServerName=Somebody Else/Acme\nServerKeyFileName=hub.id\n");
    ASSERT_EQ(VSFDbCreate("log.vsf", 0, VFALSE), VNOERROR);
    VHANDLE db = VNULLHANDLE;
    ASSERT_EQ(VSFDbOpen("log.vsf", &db), VNOERROR);
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    char last[VSEC_NAME_SIZE] = "";
    // The latest updater is the last entry, read at index entries - 1, so the list must not be
    // empty.
    const uint16_t entries = VSFItemGetTextListEntries(note, "$UpdatedBy");
    ASSERT_GE(entries, 1);
    const uint16_t length =
        VSFItemGetTextListEntry(note, "$UpdatedBy", entries - 1, last, sizeof last - 1);
    EXPECT_EQ(std::string(last, length), "CN=Hub/O=Acme");
    VSFNoteClose(note);
    VSFDbClose(db);
}

}  // namespace
}  // namespace vantra::identity
