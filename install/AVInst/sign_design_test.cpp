/*
 * Checks SignDB by reading the signatures back from the database, GetServerName by the name it
 * returns, and constant by its values and errno. A test that signs first calls registerServerId,
 * as signing needs an ID in use, then fills a database and closes it before SignDB opens it by
 * path. The signers helper opens the file anew, so it sees what was saved.
 */
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "avinstsub.h"
#include "installer_test_fixture.h"

namespace avinst_test {
namespace {

class SignDesignTest : public InstallerTest {
  protected:
    // The signer of every note of the classes, "" for a note without a valid signature.
    static std::vector<std::string> signers(const char *path, uint16_t classes) {
        Db db(path);
        TIMEDATE all;
        // The wildcard time puts no limit on when a note was modified, so the table covers all
        // notes of the classes.
        TimeConstant(VTIME_CONST_WILDCARD, &all);
        VHANDLE table = VNULLHANDLE;
        TIMEDATE until;
        std::vector<std::string> found;
        // A failure gives an empty list, which differs from a list holding "" for an unsigned
        // note.
        if (VSFDbGetModifiedNoteTable(db, classes, all, &table, &until) != VNOERROR) return found;
        NOTEID id = 0;
        for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE) {
            VHANDLE note = VNULLHANDLE;
            // The table can also list deleted notes, marked by a bit in the id. Skipping one still
            // runs the loop's step, so the scan moves on and doesn't restart.
            if ((id & VNOTEID_DELETED) != 0 || VSFNoteOpen(db, id, 0, &note) != VNOERROR) continue;
            char signer[VSEC_NAME_SIZE] = "";
            char certifier[VSEC_NAME_SIZE] = "";
            const VSTATUS st = VSFNoteVerifySignature(note, nullptr, nullptr, signer, certifier);
            found.push_back(st == VNOERROR ? signer : "");
            VSFNoteClose(note);
        }
        IDDestroyTable(table);
        return found;
    }
};

TEST_F(SignDesignTest, SignsEveryDesignNoteAndTheAboutAndUsingNotes) {
    registerServerId();
    ASSERT_EQ(create("trans.vsf"), VNOERROR);
    {
        // The inner scope closes this handle before SignDB opens the database itself.
        Db db("trans.vsf");
        fillTransactionDesign(db);
    }
    ASSERT_EQ(SignDB("trans.vsf"), 0);

    const auto design = signers("trans.vsf", VNOTE_CLASS_FORM | VNOTE_CLASS_VIEW);
    EXPECT_EQ(design, (std::vector<std::string>{kThisServer, kThisServer}));
    EXPECT_EQ(signers("trans.vsf", VNOTE_CLASS_INFO | VNOTE_CLASS_HELP),
              (std::vector<std::string>{kThisServer, kThisServer}));
    // The fixture's one document is listed but unsigned: SignDB goes through the design collection
    // and the two special notes, not the data.
    EXPECT_EQ(signers("trans.vsf", VNOTE_CLASS_DOCUMENT), std::vector<std::string>{""});
}

TEST_F(SignDesignTest, ADatabaseWithoutDesignOrAboutNotesIsNoFailure) {
    registerServerId();
    ASSERT_EQ(create("empty.vsf"), VNOERROR);
    // Here even the special notes are absent, which signSpecialNote counts as success.
    EXPECT_EQ(SignDB("empty.vsf"), 0);
    ASSERT_EQ(create("plain.vsf"), VNOERROR);
    {
        Db db("plain.vsf");
        fillTransactionDesign(db, false);
    }
    EXPECT_EQ(SignDB("plain.vsf"), 0);
    EXPECT_EQ(signers("plain.vsf", VNOTE_CLASS_FORM).size(), 1u);
    EXPECT_NE(signers("plain.vsf", VNOTE_CLASS_FORM)[0], "");
}

TEST_F(SignDesignTest, AFailureIsWrittenOutAndReturned) {
    testing::internal::CaptureStdout();
    // No ID is registered, as opening the database fails before anything is signed.
    EXPECT_EQ(SignDB("missing.vsf"), VERR_NOEXIST);
    const std::string out = testing::internal::GetCapturedStdout();
    char text[AVINST_TEXT_SIZE];
    // The expected text is looked up by the same status, so the test doesn't depend on the wording
    // of the message.
    OSLoadString(0, VERR_NOEXIST, text, sizeof text);
    EXPECT_EQ(out, std::string("Error: missing.vsf\n  Error Msg: ") + text + "\n");
    // The platform is still there for the caller, who ends it.
    char name[AVINST_TEXT_SIZE];
    EXPECT_EQ(GetServerName(name), VNOERROR);
}

TEST_F(SignDesignTest, TheNameOfTheIdInUse) {
    char name[AVINST_TEXT_SIZE] = "";
    EXPECT_EQ(GetServerName(name), VNOERROR);
    EXPECT_STREQ(name, kThisServer);
}

TEST(ConstantLookup, ValuesAndErrnoByName) {
    struct Case {
        const char *name;
        // A double holds 4294967295 exactly, which a signed 32-bit integer could not.
        double value;
        // Needed beside the value, since ZKSUCCESS is truly 0 and only errno sets it apart from
        // the names that fail.
        int error;
    } const cases[] = {
        {"ZKDBLISTF_RECURSIVE", 8192, 0},
        {"ZKFAIL_END_OF_DATA", 2147483911.0, 0},
        {"ZKINDEXDOCID_CATEGORY", 4294967295.0, 0},
        {"ZKSUCCESS", 0, 0},
        {"ZKFUNC_INCL", 0, ENOENT},
        {"ZKFONTSTYLEDEFAULT", 0, ENOENT},
        {"ZKTYPE_TEXT", 0, EINVAL},  // a public constant outside the installers' list
        {"zkdblistf_recursive", 0, EINVAL},
        {"ZKDBLISTF_RECURSIVEX", 0, EINVAL},
        {"ADBLISTF_RECURSIVE", 0, EINVAL},
        {"", 0, EINVAL},
    };
    for (const Case &c : cases) {
        // A value no case expects, so a success must set errno to 0 itself and can't pass on a
        // leftover.
        errno = 12345;
        EXPECT_EQ(constant(c.name, 7), c.value) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
    }
}

}  // namespace
}  // namespace avinst_test
