// vtool mail and the router task vrouter, run as an administrator runs them.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "identity/address_book.h"
#include "kmbcs/kmbcs.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vantra.h"

namespace vantra {
namespace {

// A server "CN=Server One/O=Org" with an address book naming Ann and the server itself, and
// their mail files. The platform is stopped again before any program runs.
class MailProgramTest : public ::testing::Test {
  protected:
    // Builds the address book and mail files inside the test process, because vtool and vrouter
    // run as processes of their own and find everything through the ini file. The interval of 50
    // ms lets the router task make its passes quickly enough for a test to wait for them.
    void SetUp() override {
        test::stopPlatform();
        std::filesystem::create_directories(data);
        test::writeFile(ini,
                        "Directory=data\nServerName=CN=Server One/O=Org\n"
                        "MailRouterIntervalMs=50\n");
        std::string argument = "=" + ini;
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
        // The server gets a person entry too, as mail sent without an ID file comes from it and
        // failure reports must reach it.
        for (auto [name, file] : {std::pair{"CN=Ann Lee/O=Org", "mail/ann.vsf"},
                                  std::pair{"CN=Server One/O=Org", "mail/admin.vsf"}}) {
            identity::AddressEntry entry{"Person", "FullName", name, {{"MailFile", file}}};
            ASSERT_EQ(identity::writeAddressEntry(entry, false), VNOERROR);
            ASSERT_EQ(VSFDbCreate(file, 0, VFALSE), VNOERROR);
        }
        test::stopPlatform();
    }
    // Also covers a SetUp that a failed ASSERT ended early, and the test that starts the platform
    // again itself.
    void TearDown() override { test::stopPlatform(); }

    // Runs vtool to its end as a separate process with the server's ini, so the commands share
    // nothing but the files on disk.
    test::ProcessResult run(std::vector<std::string> args) {
        return test::runVtool(ini, std::move(args));
    }

    test::TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    const std::string data = dir.file("data");
};

// Follows one message through the commands: sent to one known and one unknown name, routed, then
// read back in Ann's mail file and as a report in the server's.
TEST_F(MailProgramTest, VtoolSendsRoutesAndShowsMail) {
    test::ProcessResult r = run({"mail", "send", "Ann Lee/Org; nobody", "Hello", "line1\nline2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "deposited in mail.box\n");
    EXPECT_EQ(run({"mail", "show", "mail.box"}).out.find("\tCN=Server One/O=Org\tHello\n") !=
                  std::string::npos,
              true);

    r = run({"mail", "route"});
    // A failure that was reported is an ordinary outcome, so the exit code is 0 even though
    // "nobody" got nothing. Dead mail is what makes this command fail.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("message 1 (\"Hello\"): delivered to 1 mail file(s), 1 failure(s) "
                         "reported\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1 delivered, 1 copy stored, 1 failure report(s), 0 dead, 0 waiting\n"),
              std::string::npos)
        << r.out;

    r = run({"mail", "show", "mail/ann.vsf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 can match at the start alone, so this checks that the listing begins
    // with message 1.
    EXPECT_EQ(r.out.rfind("1\t", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\tCN=Server One/O=Org\tHello\n"), std::string::npos) << r.out;
    r = run({"mail", "show", "mail/ann.vsf", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The body must follow with its line break intact, and "SendTo" must still name both people
    // although one could not be served.
    for (const char *line :
         {"Form: Memo\n", "From: CN=Server One/O=Org\n", "SendTo: Ann Lee/Org, nobody\n",
          "Subject: Hello\n", "\nline1\nline2\n", "DeliveredDate: "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
    EXPECT_EQ(r.out.find("BlindCopyTo"), std::string::npos);

    // The report goes to the server's own mail file, since the send above named no other identity.
    r = run({"mail", "show", "mail/admin.vsf", "1"});
    EXPECT_NE(r.out.find("Form: NonDelivery Report\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Failed: nobody: No person or group"), std::string::npos) << r.out;

    EXPECT_EQ(run({"mail", "show", "mail.box"}).out, "");  // done with it
}

// Ann's ini uses the same data directory but her own name, so both identities work on one mail box
// with different rights. She can add a message, but she can neither list the mail box nor run a
// pass over it.
TEST_F(MailProgramTest, SendersMayDepositButNeitherReadNorRouteTheMailBox) {
    ASSERT_EQ(run({"mail", "route"}).exitCode, 0);  // the server makes its mail box
    const std::string user = dir.file("USER.INI");
    test::writeFile(user, "Directory=data\nKeyFileOwner=CN=Ann Lee/O=Org\n");
    auto asUser = [&](std::vector<std::string> args) {
        return test::runVtool(user, std::move(args));
    };
    test::ProcessResult r = asUser({"mail", "send", "Ann Lee/Org", "Note to self", "x"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(asUser({"mail", "show", "mail.box"}).out, "");  // Depositor: reads nothing
    r = asUser({"mail", "route"});  // a Depositor does not even see the messages: refused
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("only an ID that may read and remove every message"), std::string::npos)
        << r.err;
    // The refused attempt left the message in place, so the server can still deliver it.
    EXPECT_NE(run({"mail", "route"}).out.find("1 delivered"), std::string::npos);
    r = run({"mail", "show", "mail/ann.vsf", "1"});
    // Both names are Ann's: they come from the identity that deposited the message, not from the
    // server that routed it.
    EXPECT_NE(r.out.find("From: CN=Ann Lee/O=Org\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("$DepositedBy: CN=Ann Lee/O=Org\n"), std::string::npos) << r.out;
}

// Mail the router gives up on fails the pass, is listed with its reasons, and is released for
// another try or deleted; a sender named by an ID file sends as that ID.
TEST_F(MailProgramTest, DeadMailIsListedReleasedAndDeleted) {
    ASSERT_EQ(run({"mail", "route"}).exitCode, 0);  // the server makes its mail box
    // Bob has no person document: the report that "nobody" is unknown cannot reach him.
    const std::string user = dir.file("USER.INI");
    test::writeFile(user, "Directory=data\nKeyFileOwner=CN=Bob/O=Org\n");
    ASSERT_EQ(test::runVtool(user, {"mail", "send", "nobody", "Lost", "x"}).exitCode, 0);
    test::ProcessResult r = run({"mail", "route"});
    // A newly dead message makes the pass exit with 1, and so does one still kept from an earlier
    // pass, as the next run shows. A script can therefore notice dead mail for as long as it lies
    // there.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("0 delivered, 0 copies stored, 0 failure report(s), 1 dead, 0 waiting"),
              std::string::npos)
        << r.out;
    r = run({"mail", "route"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("1 dead from earlier passes"), std::string::npos) << r.out;

    r = run({"mail", "dead"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\tCN=Bob/O=Org\tLost\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\tnobody: No person or group"), std::string::npos) << r.out;
    // A row begins with the message's id, followed by a tab. This message is the only one in the
    // list, so the first row is the right one.
    const std::string id = r.out.substr(0, r.out.find('\t'));
    // Releasing does not cure the cause. The next pass tries again, fails in the same way and
    // counts the message as newly dead, not as dead from earlier. The same id then serves to
    // delete it.
    EXPECT_EQ(run({"mail", "dead", "--release", id}).exitCode, 0);
    EXPECT_NE(run({"mail", "route"}).out.find(", 1 dead, 0 waiting"), std::string::npos);
    EXPECT_EQ(run({"mail", "dead", "--delete", id}).exitCode, 0);
    r = run({"mail", "route"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(run({"mail", "dead"}).out, "");
    // An argument that is no id is a usage error, with exit code 2 rather than 1.
    EXPECT_EQ(run({"mail", "dead", "--release", "x"}).exitCode, 2);
}

TEST_F(MailProgramTest, MailIsSentAsTheIdFileNamed) {
    // The certifier must be made first, because the user's ID is created with it.
    ASSERT_EQ(
        run({"id", "create-certifier", data + "/org.id", "--org", "Org", "--no-password"}).exitCode,
        0);
    ASSERT_EQ(run({"id", "create-user", data + "/cy.id", "--name", "Cy Fox", "--certifier",
                   data + "/org.id", "--no-password"})
                  .exitCode,
              0);
    test::ProcessResult r =
        run({"mail", "send", "Ann Lee/Org", "From Cy", "x", "--id", data + "/cy.id"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The sender shown is the ID file's owner, not the server named in the ini that the command
    // runs with.
    EXPECT_NE(run({"mail", "show", "mail.box"}).out.find("\tCN=Cy Fox/O=Org\tFrom Cy\n"),
              std::string::npos);
    // A missing ID file must stop the command with a message that names the file, not let it send
    // as the server instead.
    r = run({"mail", "send", "Ann Lee/Org", "s", "x", "--id", data + "/none.id"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("none.id"), std::string::npos) << r.err;
}

TEST_F(MailProgramTest, AMailFileMadeForAPersonReceivesTheirMail) {
    {
        std::string argument = "=" + ini;
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
        // The platform stores text in its own character set, so the UTF-8 name is converted here,
        // while vtool takes and prints UTF-8. The entry names no mail file: the mail sent below
        // can arrive only because create-file enters the path.
        identity::AddressEntry bob{"Person", "FullName", toKmbcs("CN=Jürgen Groß/O=Org"), {}};
        ASSERT_EQ(identity::writeAddressEntry(bob, false), VNOERROR);
        test::stopPlatform();
    }
    test::ProcessResult r =
        run({"mail", "create-file", "mail/jg.vsf", "--owner", "Jürgen Groß/Org"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "created mail file mail/jg.vsf for CN=Jürgen Groß/O=Org\n");
    const std::string acl = run({"acl", "show", "mail/jg.vsf"}).out;
    // The file is closed to others by default. The owner and the server are both managers, and the
    // server is the one that stores mail there.
    EXPECT_NE(acl.find("-Default-  No Access"), std::string::npos) << acl;
    EXPECT_NE(acl.find("CN=Jürgen Groß/O=Org  Manager"), std::string::npos) << acl;
    EXPECT_NE(acl.find("CN=Server One/O=Org  Manager"), std::string::npos) << acl;

    // The name is written in lower case and in its short form, so the lookup must ignore case and
    // still keep the letters beyond ASCII intact.
    ASSERT_EQ(run({"mail", "send", "jürgen groß/org", "Grüße", "Bis morgen"}).exitCode, 0);
    ASSERT_EQ(run({"mail", "route"}).exitCode, 0);
    r = run({"mail", "show", "mail/jg.vsf", "--json"});
    EXPECT_NE(r.out.find("\"subject\":\"Grüße\""), std::string::npos) << r.out;

    // A file that exists already, and an owner who is no name, leave nothing new behind.
    EXPECT_EQ(run({"mail", "create-file", "mail/jg.vsf", "--owner", "Ann Lee/Org"}).exitCode, 1);
    EXPECT_EQ(run({"mail", "create-file", "mail/x.vsf", "--owner", "a/b//c"}).exitCode, 2);
    // The owner's name has to be checked before the file is made, or a refused command would leave
    // a file behind.
    EXPECT_FALSE(std::filesystem::exists(data + "/mail/x.vsf"));
    EXPECT_EQ(run({"mail", "create-file", "mail/y.vsf"}).exitCode, 2);
}

// Exit code 2 stands for a command that is malformed, such as a recipient list made of nothing but
// separators. Code 1 stands for a well-formed one that fails, such as a file or message that does
// not exist.
TEST_F(MailProgramTest, VtoolRefusesBadInput) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"mail"}, 2},
        {{"mail", "send", "Ann"}, 2},
        {{"mail", "send", " , ;", "s", "b"}, 2},
        {{"mail", "send", "Ann", "s", "b", "--cc"}, 2},
        {{"mail", "route", "extra"}, 2},
        {{"mail", "show"}, 2},
        {{"mail", "show", "mail/ann.vsf", "x1"}, 2},
        {{"mail", "show", "mail/none.vsf"}, 1},
        {{"mail", "show", "mail/ann.vsf", "77"}, 1},
        {{"mail", "--help"}, 0},
    };
    for (const Case &c : cases) {
        test::ProcessResult r = run(c.args);
        // Prints the last argument to tell the cases apart, so no case may have an empty argument
        // list.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << "\n" << r.err;
    }
}

// Asking the task for its version, or giving it an option it does not know, routes nothing.
TEST_F(MailProgramTest, TheRouterTaskAnswersItsOptionsWithoutRouting) {
    ASSERT_EQ(run({"mail", "send", "Ann Lee/Org", "Kept", "x"}).exitCode, 0);
    // No ini file is given here: the version must be answered without one.
    test::ProcessResult r = test::runProcess({VROUTER_PATH, "--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("vrouter ", 0), 0u) << r.out;
    r = test::runProcess({VROUTER_PATH, "=" + ini, "--verbose"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown option \"--verbose\""), std::string::npos) << r.err;
    // The message is still in the mail box, which shows that neither call made a pass.
    EXPECT_NE(run({"mail", "show", "mail.box"}).out.find("\tKept\n"), std::string::npos);
}

TEST_F(MailProgramTest, TheRouterTaskDeliversUntilAskedToStop) {
    // Starts the task without waiting for it, so it runs while the test goes on. Its output goes
    // to files.
    const pid_t router = test::startProcess({VROUTER_PATH, "=" + ini}, dir.file("router.out"),
                                            dir.file("router.err"));
    ASSERT_GT(router, 0);
    ASSERT_EQ(run({"mail", "send", "Ann Lee/Org", "First", "one"}).exitCode, 0);
    ASSERT_EQ(run({"mail", "send", "Ann Lee/Org", "Second", "two"}).exitCode, 0);
    // A second router on the same mail box stops at once (once the first holds it).
    test::ProcessResult second;
    // Which process gets hold of the mail box first is a matter of timing, so the attempt is
    // repeated until it is refused. The checks below judge the last result.
    for (int tries = 0; tries < 600 && second.exitCode != 1; ++tries)
        second = test::runProcess({VROUTER_PATH, "=" + ini});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("another mail router is running"), std::string::npos) << second.err;
    // Wait (at most a minute) until the task has routed both.
    std::string shown;
    for (int tries = 0; tries < 600; ++tries) {
        shown = run({"mail", "show", "mail/ann.vsf"}).out;
        if (shown.find("First") != std::string::npos && shown.find("Second") != std::string::npos)
            break;
        // 100 * 1000000 nanoseconds are 0.1 second, so 600 tries pause for 60 seconds in all.
        const timespec pause{0, 100 * 1000000L};
        nanosleep(&pause, nullptr);
    }
    EXPECT_NE(shown.find("\tFirst\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\tSecond\n"), std::string::npos) << shown;
#if defined(_WIN32)
    EXPECT_EQ(run({"tell", "vrouter", "quit"}).exitCode, 0);  // Windows sends no SIGTERM
#else
    ::kill(router, SIGTERM);
#endif
    // An exit code of 0 shows that the task ended by itself and was not cut off by the signal.
    // Waiting here also means that the log is complete before it is read.
    EXPECT_EQ(test::waitProcess(router), 0);
    const std::string log = test::readFile(data + "/vserver.log");
    EXPECT_NE(log.find("vrouter: message"), std::string::npos) << log;
    EXPECT_NE(log.find("vrouter: stopping"), std::string::npos) << log;
}

}  // namespace
}  // namespace vantra
