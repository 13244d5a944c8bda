// vtool form create, agent create and delete, and doc put's signing and removing, run as a user
// runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"

namespace vantra::test {
namespace {

// Makes forms and agents from description files and stores documents by command line, then checks
// both the message and what was stored. Tests write a description with describe, hand its path to
// the tool, and list or run the result. The refusal checks work in pairs: first the message that
// names the fault, then a listing or a run which proves that nothing was stored. Note ids and
// counts are compared exactly, so they depend on the database being new for each test and on the
// order of the commands.
class VtoolDescriptions : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("data"));
        writeFile(ini, "Directory=data\nServerName=CN=Admin/O=Org\n");
        ASSERT_EQ(run({"db", "create", "d.vsf"}).exitCode, 0);
    }
    ProcessResult run(const std::vector<std::string> &args) { return runVtool(ini, args); }
    // A description file of the test's directory.
    std::string describe(const std::string &name, const std::string &text) {
        // A second call with the same name replaces the file, which lets the fault loops below use
        // one name for every case.
        writeFile(dir.file(name), text);
        return dir.file(name);
    }

    TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
};

TEST_F(VtoolDescriptions, FormsAreMadeFromTheirDescription) {
    // The description covers the parts of the syntax that are easy to break: a comment line, an
    // empty line between forms, a two-part name, and a default that goes on in an indented line.
    const std::string forms = describe("forms.txt",
                                       "# the request form\n"
                                       "form: Anfrage|Request\n"
                                       "field: Typ text\n"
                                       "field: Status text default \"Pending\"\n"
                                       "field: Count number default\n"
                                       "  1 + 1\n"
                                       "field: Leser readers\n"
                                       "field: Body richtext\n"
                                       "\n"
                                       "form: Other\n"
                                       "field: When time\n");
    const ProcessResult created = run({"form", "create", "d.vsf", forms});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(created.out,
              "created form Anfrage|Request (note 1, 5 fields)\n"
              "created form Other (note 2, 1 fields)\n");
    // A field without a default gives null, not an empty text. A default is kept as formula
    // source, so "Pending" keeps its own quotes and they are escaped in the JSON, while the
    // continued line arrives as 1 + 1 without its indent.
    EXPECT_EQ(run({"form", "show", "d.vsf", "request", "--json"}).out,
              "{\"name\":\"Anfrage|Request\",\"noteId\":1,\"fields\":["
              "{\"name\":\"Typ\",\"kind\":\"text\",\"default\":null},"
              "{\"name\":\"Status\",\"kind\":\"text\",\"default\":\"\\\"Pending\\\"\"},"
              "{\"name\":\"Count\",\"kind\":\"number\",\"default\":\"1 + 1\"},"
              "{\"name\":\"Leser\",\"kind\":\"readers\",\"default\":null},"
              "{\"name\":\"Body\",\"kind\":\"richtext\",\"default\":null}]}\n");
    EXPECT_EQ(run({"form", "list", "d.vsf"}).out,
              "      NOTE  NAME\n"
              "         1  Anfrage|Request\n"
              "         2  Other\n");

    // A wrong description stores nothing, not even the forms before the fault.
    const struct {
        const char *text;
        const char *message;
    } faults[] = {
        {"form: New\nfield: A texts\n", "forms.bad:2: \"texts\" is no kind of field"},
        {"form: New\nfield: A text\nfield: a number\n", "forms.bad:3: the form has a field"},
        {"form: New\nlabel: A\n", "forms.bad:2: unknown key \"label\""},
        {"field: A text\nform: New\n", "forms.bad:1: \"field\" comes before the first"},
        {"form: New\nfield: A text sorted\n", "forms.bad:2: after the kind comes only"},
        {"form: New\nfield: A\n", "forms.bad:2: a field is"},
        {"form: New\nfield: A text default 1 +\n", "the default formula of A in New"},
        {"form: New\nform: Other\n", "d.vsf has a form \"Other\" already"},
        {"# nothing\n", "describes no form"},
    };
    for (const auto &fault : faults) {
        const ProcessResult refused =
            run({"form", "create", "d.vsf", describe("forms.bad", fault.text)});
        EXPECT_EQ(refused.exitCode, 1) << fault.text;
        EXPECT_NE(refused.err.find(fault.message), std::string::npos) << refused.err;
    }
    EXPECT_EQ(run({"form", "create", "d.vsf", dir.file("missing.txt")}).exitCode, 1);
    // The list is the same as before the loop, so none of the refused files left a form behind.
    EXPECT_EQ(run({"form", "list", "d.vsf", "--json"}).out,
              "[{\"noteId\":1,\"name\":\"Anfrage|Request\"},{\"noteId\":2,\"name\":\"Other\"}]\n");
}

TEST_F(VtoolDescriptions, FormulaAgentsAreMadeRunAndDeleted) {
    const std::string first = run({"doc", "put", "d.vsf", "Subject=text:Öl"}).out;
    // The id is kept as text, since it goes back to the tool as an argument.
    const std::string noteId = first.substr(0, first.find(' '));
    const std::string agents = describe("agents.txt",
                                        "agent: Markieren|Mark\n"
                                        "comment: marks every document\n"
                                        "formula: FIELD Status := \"done\";\n"
                                        "  @Print(\"0 \" + Subject)\n"
                                        "agent: Copy\n"
                                        "trigger: none\n"
                                        "search: selected\n"
                                        "action: create\n"
                                        "formula: FIELD Subject := Subject + \" copy\"\n");
    const ProcessResult created = run({"agent", "create", "d.vsf", agents});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    const ProcessResult listed = run({"agent", "list", "d.vsf"});
    // This agent names no trigger and no search; the listing shows that its search is then all
    // documents.
    EXPECT_NE(listed.out.find("formula  all       Markieren | Mark\n"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("formula  selected  Copy\n"), std::string::npos) << listed.out;

    const ProcessResult ran = run({"agent", "run", "d.vsf", "mark"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    // What @Print writes comes before the summary, and the summary repeats the name as it was
    // typed, not the agent's title.
    EXPECT_EQ(ran.out, "0 Öl\nran mark: 1 processed, 1 modified\n");
    EXPECT_NE(run({"doc", "show", "d.vsf", noteId}).out.find("\"done\""), std::string::npos);
    // An agent with the trigger none can still be run by name. Its search is for selected
    // documents, and --only gives it the one to work on.
    ASSERT_EQ(run({"agent", "run", "d.vsf", "Copy", "--only", noteId}).exitCode, 0);
    const ProcessResult docs = run({"doc", "list", "d.vsf", "--class", "1"});
    // Its action is create, so the changed Subject goes into a new document beside the old one:
    // two documents and the header make three lines.
    EXPECT_EQ(std::count(docs.out.begin(), docs.out.end(), '\n'), 3) << docs.out;  // header + 2

    const struct {
        const char *text;
        const char *message;
    } faults[] = {
        {"agent: New\nformula: 1 +\n", "agents.bad:2: the formula of New (its line 1"},
        {"agent: New\n", "agents.bad:1: the agent has no formula"},
        {"agent: New\ntrigger: hourly\nformula: 1\n", "the trigger is manual or none"},
        {"agent: New\nsearch: some\nformula: 1\n", "the search is all"},
        {"agent: New\naction: drop\nformula: 1\n", "the action is modify"},
        {"agent: New\nformula: 1\nformula: 2\n", "\"formula\" is given twice"},
        {"agent: New\nrun: daily\nformula: 1\n", "unknown key \"run\""},
        {"agent: New\nformula: 1\nagent: Neu|mark\nformula: 1\n", "has an agent \"Neu|mark\""},
    };
    for (const auto &fault : faults) {
        const ProcessResult refused =
            run({"agent", "create", "d.vsf", describe("agents.bad", fault.text)});
        EXPECT_EQ(refused.exitCode, 1) << fault.text;
        EXPECT_NE(refused.err.find(fault.message), std::string::npos) << refused.err;
    }
    EXPECT_EQ(run({"agent", "run", "d.vsf", "New"}).exitCode, 1);  // nothing was stored

    // Either half of the title names the agent, and deleting by one removes it under both.
    ASSERT_EQ(run({"agent", "delete", "d.vsf", "Mark"}).exitCode, 0);
    EXPECT_EQ(run({"agent", "run", "d.vsf", "Mark"}).exitCode, 1);
    EXPECT_EQ(run({"agent", "delete", "d.vsf", "Mark"}).exitCode, 1);
    // An id is accepted by its digits alone, so the command has to check that the note is an agent
    // before it deletes.
    EXPECT_EQ(run({"agent", "delete", "d.vsf", noteId}).exitCode, 1);  // a document, no agent
}

// A list too long for an item says how long it is and what the limit is; nothing is stored.
// Not on Windows, whose command lines hold at most 32767 characters: the list cannot reach vtool.
#if !defined(_WIN32)
TEST_F(VtoolDescriptions, AListTooLongForAnItemIsRefusedWithItsSize) {
    const std::string entry(1000, 'x');
    // The list starts with one entry and the loop adds 65 more, each after a comma, which makes
    // 66.
    std::string list = entry;
    for (int i = 1; i < 66; ++i) list += "," + entry;
    const ProcessResult refused = run({"doc", "put", "d.vsf", "Big=textlist:" + list});
    EXPECT_EQ(refused.exitCode, 2);
    // The entries have 66000 characters, and the stored size is 134 more: 2 for each of the 66
    // entries and 2 besides. The commas are not part of it.
    EXPECT_NE(refused.err.find("the text list Big takes 66134 bytes (66 entries) as stored; a "
                               "text list holds at most 65533 bytes"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(run({"doc", "list", "d.vsf", "--class", "1", "--json"}).out, "[]\n");
    // The cut leaves 63 whole entries and one of 937 characters. By the same count that is 63937 +
    // 2 * 64 + 2 = 64067 bytes, which is below the limit.
    list.resize(64000);
    EXPECT_EQ(run({"doc", "put", "d.vsf", "Big=textlist:" + list}).exitCode, 0);
}
#endif

// A user with Author access stores a signed document in one save, where signing it afterwards
// would be a second change the access refuses.
TEST_F(VtoolDescriptions, AnAuthorStoresASignedDocument) {
    // Both files name the data directory the fixture made, so the two IDs work on the same
    // databases.
    const std::string server = dir.file("S.INI"), user = dir.file("U.INI");
    writeFile(server, "Directory=data\nServerName=CN=Srv/O=T\nServerKeyFileName=srv.id\n");
    writeFile(user, "Directory=data\nKeyFileName=ann.id\n");
    // The certifier comes first because the other two IDs need it, and the database comes before
    // its ACL entry. The server creates r.vsf, so Ann has no more than the Author access given
    // here.
    const std::vector<std::vector<std::string>> setUp = {
        {"id", "create-certifier", dir.file("data/cert.id"), "--org", "T", "--no-password"},
        {"id", "create-server", dir.file("data/srv.id"), "--name", "Srv", "--certifier",
         dir.file("data/cert.id"), "--no-password"},
        {"id", "create-user", dir.file("data/ann.id"), "--name", "Ann Lee", "--certifier",
         dir.file("data/cert.id"), "--no-password"},
        {"db", "create", "r.vsf"},
        {"acl", "add", "r.vsf", "Ann Lee/T", "author"},
    };
    for (const auto &args : setUp) ASSERT_EQ(runVtool(server, args).exitCode, 0) << args[1];

    const ProcessResult plain = runVtool(user, {"doc", "put", "r.vsf", "Subject=text:a"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::string plainId = plain.out.substr(0, plain.out.find(' '));
    // Ann may create a document but not change it afterwards, and signing a stored note is such a
    // change.
    EXPECT_EQ(runVtool(user, {"sign", "r.vsf", plainId, "--id", dir.file("data/ann.id")}).exitCode,
              1);
    const ProcessResult put =
        runVtool(user, {"doc", "put", "r.vsf", "--sign", "Subject=text:signed"});
    ASSERT_EQ(put.exitCode, 0) << put.err;
    const std::string signedId = put.out.substr(0, put.out.find(' '));
    // The signature is read back from the stored note, so it must match the items as they were
    // saved.
    const ProcessResult shown = runVtool(user, {"sign", "--show", "r.vsf", signedId});
    EXPECT_NE(shown.out.find("signer:    CN=Ann Lee/O=T\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("verifies:  yes\n"), std::string::npos) << shown.out;

    // Without an ID in use there is nothing to sign with, and nothing is stored.
    const ProcessResult noId = run({"doc", "put", "d.vsf", "--sign", "Subject=text:x"});
    // The fixture's own settings name a server but no ID file, so --sign has no key to use.
    EXPECT_EQ(noId.exitCode, 1);
    EXPECT_NE(noId.err.find("signing the note with the ID in use"), std::string::npos) << noId.err;
    EXPECT_EQ(run({"doc", "list", "d.vsf", "--class", "1", "--json"}).out, "[]\n");

    // Items are taken out in the same save; an item the note lacks is an error.
    const ProcessResult removed = runVtool(server, {"doc", "put", "r.vsf", "--note", signedId,
                                                    "--remove", "Subject", "Other=number:1"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    const std::string after = runVtool(server, {"doc", "show", "r.vsf", signedId}).out;
    EXPECT_EQ(after.find("Subject"), std::string::npos) << after;
    EXPECT_NE(after.find("Other"), std::string::npos) << after;
    // Subject went in the save before, so the same option now names an item that is not there.
    const ProcessResult missing =
        runVtool(server, {"doc", "put", "r.vsf", "--note", signedId, "--remove", "Subject"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("the note has no item Subject"), std::string::npos);
}

}  // namespace
}  // namespace vantra::test
