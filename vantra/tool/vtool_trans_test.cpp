// vtool trans: requests of each transaction type saved signed by their user, checked against the
// items their type needs, and listed with their outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"

namespace vantra::test {
namespace {

// Submits transaction requests to trans.vsf as the user Ann and checks which are refused, with
// what message, and how the accepted ones are stored and listed. SetUp runs with the server's
// settings and prepares the ids, the database and its access; the test then works with the user's
// settings on the same data directory. The requests saved along the way add up, so the listing
// checks at the end depend on how many were accepted and in which order.
class VtoolTrans : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("data"));
        writeFile(server, "Directory=data\nServerName=CN=Srv/O=T\nServerKeyFileName=srv.id\n");
        writeFile(user, "Directory=data\nKeyFileName=ann.id\n");
        // Order matters: the certifier id must exist before the server and user ids it certifies,
        // and the database before its access list is changed. Ann gets no entry of her own, so it
        // is the -Default- level of author that lets her save requests.
        const std::vector<std::vector<std::string>> setUp = {
            {"id", "create-certifier", dir.file("data/cert.id"), "--org", "T", "--no-password"},
            {"id", "create-server", dir.file("data/srv.id"), "--name", "Srv", "--certifier",
             dir.file("data/cert.id"), "--no-password"},
            {"id", "create-user", dir.file("data/ann.id"), "--name", "Ann", "--certifier",
             dir.file("data/cert.id"), "--no-password"},
            {"db", "create", "trans.vsf"},
            {"acl", "update", "trans.vsf", "-Default-", "--level", "author"},
        };
        for (const auto &args : setUp) ASSERT_EQ(runVtool(server, args).exitCode, 0) << args[1];
    }
    // Runs vtool with the settings that name ann.id as key file, which is why the saved requests
    // carry Ann's signature.
    ProcessResult asUser(std::vector<std::string> args) { return runVtool(user, args); }

    // Declared before the two paths, because members are initialised in order of declaration and
    // both paths are built from it.
    TempDir dir;
    const std::string server = dir.file("S.INI"), user = dir.file("U.INI");
};

TEST_F(VtoolTrans, RequestsAreCheckedSignedAndListed) {
    writeFile(dir.file("cabinet.vsf"), "a database");
    const std::vector<std::string> log = {"TargetReplicaId=text:0123456789ABCDEF",
                                          "ObjectType=text:Binder", "ID=text:B-1",
                                          "Entries=textlist:opened,read"};
    // Exit code 1 marks a request whose items don't satisfy its type, 2 a command line that is
    // wrong in itself, such as an unknown type, no server or a Status given by hand. What is
    // needed can depend on a value: Checkout asks for DocID when ObjectType is document, but for
    // BinderID when it is Binder. CopyFile appears twice, first refused without its attachment,
    // then accepted with it.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    } cases[] = {
        {{"logactivity", "--server", "CN=Srv/O=T"}, 1, "lacks TargetReplicaId (text)"},
        {{"LogActivity", "--server", "CN=Srv/O=T", "TargetReplicaId=number:1"},
         1,
         "TargetReplicaId is a number item where a text is read"},
        {{"Checkout", "--server", "CN=Srv/O=T", "ObjectType=text:document"}, 1, "lacks DocID"},
        {{"Checkout", "--server", "CN=Srv/O=T", "ObjectType=text:Binder"}, 1, "lacks BinderID"},
        {{"CopyFile", "--server", "CN=Srv/O=T", "FileName=text:cabinet.vsf",
          "FilePath=text:c/cabinet.vsf"},
         1,
         "carries no attachment cabinet.vsf"},
        {{"CopyFile", "--server", "CN=Srv/O=T", "FileName=text:cabinet.vsf",
          "FilePath=text:c/cabinet.vsf", "--attach", dir.file("cabinet.vsf")},
         0,
         ""},
        {{"DeleteReplica", "--server", "CN=Srv/O=T", "DeleteDatabaseList=text:0123456789ABCDEF",
          "--retry"},
         0,
         ""},
        {{"Shred", "--server", "CN=Srv/O=T"}, 2, "\"Shred\" is no transaction type"},
        {{"DeleteReplica", "DeleteDatabaseList=text:0123456789ABCDEF"},
         2,
         "name the server that must carry it out"},
        {{"DeleteReplica", "--server", "S", "Status=text:Success",
          "DeleteDatabaseList=text:0123456789ABCDEF"},
         2,
         "Status is set by the command itself"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"trans", "submit", "trans.vsf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = asUser(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    std::vector<std::string> args = {"trans",       "submit",   "trans.vsf",
                                     "logactivity", "--server", "CN=Srv/O=T"};
    // With all four items added, the type refused in the first case is now accepted.
    args.insert(args.end(), log.begin(), log.end());
    const ProcessResult saved = asUser(args);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::string noteId = saved.out.substr(0, saved.out.find(' '));

    // Signed by its user in the one save an Author may make; the items as the manager reads them.
    const ProcessResult shown = asUser({"sign", "--show", "trans.vsf", noteId});
    EXPECT_NE(shown.out.find("signer:    CN=Ann/O=T\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("verifies:  yes\n"), std::string::npos) << shown.out;
    const std::string doc = asUser({"doc", "show", "trans.vsf", noteId}).out;
    // The number before each value is the text's length plus two: LogActivity has 11 characters
    // and shows 13, Pending has 7 and shows 9. The type was typed as logactivity but is stored in
    // its proper spelling. RetryFailCountLeft is 0 in this request, submitted without --retry.
    for (const char *item : {"Form                 S    type 0x0500     17  \"TransactionForm\"",
                             "TransType            S    type 0x0500     13  \"LogActivity\"",
                             "Status               S    type 0x0500      9  \"Pending\"",
                             "RetryFailCountLeft   S    type 0x0500      3  \"0\""})
        EXPECT_NE(doc.find(item), std::string::npos) << item << "\n" << doc;

    const ProcessResult listed = asUser({"trans", "list", "trans.vsf"});
    EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')),
              "    NOTE  TYPE                      SERVER                STATUS       PROCESSED   "
              "            ERRORMESSAGE");
    // One heading line plus three saved requests: CopyFile, DeleteReplica and LogActivity. A
    // refused request that was saved anyway would raise the count.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 4) << listed.out;
    // The type filter ignores case. CopyFile has note id 1 because it was the first request
    // accepted; the refusals before it used up no id. Its timeProcessed is null while it is still
    // pending.
    EXPECT_EQ(asUser({"trans", "list", "trans.vsf", "--type", "COPYFILE", "--json"}).out,
              "[{\"noteId\":1,\"transType\":\"CopyFile\",\"intendedServer\":\"CN=Srv/O=T\","
              "\"status\":\"Pending\",\"timeProcessed\":null,\"errorMessage\":\"\"}]\n");
    EXPECT_EQ(asUser({"trans", "list", "trans.vsf", "--status", "failed", "--json"}).out, "[]\n");
    // The attached file went in with the request: 10 is the length of "a database", written at the
    // start.
    EXPECT_NE(asUser({"attach", "list", "trans.vsf", "1"}).out.find("cabinet.vsf\t10\t"),
              std::string::npos);
}

}  // namespace
}  // namespace vantra::test
