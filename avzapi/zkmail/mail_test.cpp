/*
 * Runs mail creation and sending against real databases and reads the stored notes back to check
 * them. The fixture builds a small address book with one mail file per person, and a test creates
 * messages in the open database through the library's calls, then looks at the note behind the
 * handle or at the documents that reached a mail file. Delivery is checked both with a router
 * process that a test starts itself and with the command-line tool. Settings that steer sending
 * are set before the send that reads them, and both the router and the database handle are
 * released before the base fixture is torn down.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/processes.h"
#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vmail.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"
#include "zkdbase/database_fixture.h"
#include "zkdoc/document.h"
#include "zkmail.h"
#include "runtime/runtime_test_support.h"


namespace {

constexpr const char *kSelf = "CN=Server One/O=Org";  // the ID in use
// The canonical spelling. The records in the tests give names in the short form, such as "Ann
// Lee/Org", and the reply and send tests expect this form back.
constexpr const char *kAnn = "CN=Ann Lee/O=Org";
constexpr const char *kBob = "CN=Bob Day/O=Org";

class MailTest : public zkapi_test::ZKDatabaseTest {
  protected:
    void SetUp() override {
        ZKDatabaseTest::SetUp();
        // The directory and names.vsf must exist before the person calls, which create a file in
        // the one and open the other.
        std::filesystem::create_directories(settings_.path() + "/mail");
        ASSERT_EQ(VSFDbCreate("names.vsf", 0, VFALSE), VNOERROR);
        person(kAnn, "mail/ann.vsf");
        person(kBob, "mail/bob.vsf");
        person(kSelf, "mail/self.vsf");
        handle_ = open("a.vsf");
    }
    void TearDown() override {
        // Only a test that called startRouter has a process to end. The guard also matters because
        // kill with a pid of -1 signals every process the user may signal.
        if (router_ > 0) {
#if defined(_WIN32)
            // Windows sends a program no SIGTERM; the router's work is checked by now.
            archivon_test::killProcess(router_);
#else
            kill(router_, SIGTERM);
#endif
            archivon_test::waitProcess(router_);
        }
        ZKDatabaseClose(handle_, 0);
        ZKDatabaseTest::TearDown();
    }

    // Creates the mail file and ties it to the name through a Person note in names.vsf. The book
    // is opened and closed on each call, so names.vsf must already exist.
    static void person(const char *fullName, const char *mailFile) {
        ASSERT_EQ(VSFDbCreate(mailFile, 0, VFALSE), VNOERROR);
        VHANDLE book = 0, note = 0;
        ASSERT_EQ(VSFDbOpen("names.vsf", &book), VNOERROR);
        ASSERT_EQ(VSFNoteCreate(book, &note), VNOERROR);
        for (const auto &[name, value] : {std::pair<const char *, const char *>{"Form", "Person"},
                                          {"FullName", fullName},
                                          {"MailFile", mailFile}})
            ASSERT_EQ(VSFItemSetText(note, name, value, 65535), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteClose(note);
        VSFDbClose(book);
    }

    // Gives the note the library itself holds for the message, not a copy: items a test changes on
    // it are what a later send or reply reads. Returns 0 when the session knows no such document.
    static VHANDLE noteOf(ZKHANDLE message) {
        DOCUMENT *document = ZKIFindDocument(currentSession(), message);
        return document != nullptr ? document->comp.note : 0;
    }

    // A header item as text (list entries joined by ", "); "-" when absent.
    static std::string item(VHANDLE note, uint16_t number) {
        char text[512];
        return MailGetMessageItem(note, number, text, sizeof text, nullptr) == VNOERROR ? text
                                                                                        : "-";
    }
    // Absent and empty items both give "" here. A test that must tell them apart uses item, which
    // gives "-" for an absent one.
    static std::string textItem(VHANDLE note, const char *name) {
        char text[512] = "";
        VSFItemGetText(note, name, text, sizeof text);
        return text;
    }

    ZKHANDLE create(const ZKMAIL &mail, uint32_t kind = 0, ZKHANDLE source = 0,
                    ZKSTATUS expected = ZKSUCCESS) {
        // Starts as a nonzero value so that the check after a refusal proves the call itself set
        // the handle to null.
        ZKHANDLE message = 77;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(ZKMailCreate(handle_, source, &mail, kind, &message), expected);
        if (expected != ZKSUCCESS) {
            EXPECT_EQ(message, ZKNULLHANDLE);
        }
        return message;
    }

    // The documents of a mail file, each opened in turn for `look`.
    static std::size_t delivered(const char *path, const std::function<void(VHANDLE)> &look) {
        VHANDLE db = 0;
        // A file that cannot be opened counts as holding nothing, so a caller that polls simply
        // tries again.
        if (VSFDbOpen(path, &db) != VNOERROR) return 0;
        TIMEDATE all{}, until{};
        TimeConstant(2, &all);
        VHANDLE table = 0;
        std::size_t count = 0;
        if (VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, &until) == VNOERROR) {
            NOTEID id = 0;
            // The first call starts the scan and the later ones continue from the id found before,
            // so id must keep its value between rounds.
            for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE) {
                // The table also lists deleted notes, marked by a bit in their id; they cannot be
                // opened and are not deliveries.
                if ((id & VNOTEID_DELETED) != 0) continue;
                VHANDLE note = 0;
                if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) continue;
                look(note);
                VSFNoteClose(note);
                ++count;
            }
            IDDestroyTable(table);
        }
        VSFDbClose(db);
        return count;
    }

    void startRouter() {
        router_ = archivon_test::startProcess({VROUTER_PATH}, settings_.path() + "/router.out",
                                              settings_.path() + "/router.err");
    }

    ZKHANDLE handle_ = ZKNULLHANDLE;
    // Stays -1 until startRouter runs, which is how TearDown knows there is nothing to stop.
    pid_t router_ = -1;
};

TEST_F(MailTest, NewMemoCarriesEveryHeaderFromTheRecord) {
    ZKMAIL mail{};
    // The comma and the two blanks after it must give a list of exactly two entries, not one long
    // name or an empty entry between.
    mail.sendTo = "Ann Lee/Org,  Bob Day/Org";
    mail.subject = "Plans";
    mail.body = "Line one";
    // The numbers are stored as letters or digits: importance 2 becomes "H", delivery report 2
    // becomes "C" and return receipt 1 becomes "1", as checked below.
    mail.importance = 2;
    mail.deliveryReport = 2;
    mail.returnReceipt = 1;
    const ZKHANDLE message = create(mail);
    const VHANDLE note = noteOf(message);
    ASSERT_NE(note, 0u);
    EXPECT_EQ(item(note, VMAIL_ITEM_SENDTO), "Ann Lee/Org, Bob Day/Org");  // two names, no blanks
    EXPECT_EQ(VSFItemGetTextListEntries(note, "SendTo"), 2);
    EXPECT_EQ(item(note, VMAIL_ITEM_FROM), kSelf);
    EXPECT_EQ(item(note, VMAIL_ITEM_FORM), "Memo");
    EXPECT_EQ(item(note, VMAIL_ITEM_SUBJECT), "Plans");
    EXPECT_EQ(item(note, VMAIL_ITEM_COPYTO), "");  // written empty
    EXPECT_EQ(item(note, VMAIL_ITEM_CATEGORIES), "");
    EXPECT_EQ(item(note, VMAIL_ITEM_BLINDCOPYTO), "-");
    EXPECT_EQ(item(note, VMAIL_ITEM_DELIVERY_PRIORITY), "H");
    EXPECT_EQ(item(note, VMAIL_ITEM_DELIVERY_REPORT), "C");
    EXPECT_EQ(item(note, VMAIL_ITEM_RETURN_RECEIPT), "1");
    EXPECT_NE(item(note, VMAIL_ITEM_COMPOSED_DATE), "-");
    uint16_t type = 0;
    ASSERT_EQ(VSFItemInfo(note, "Body", 4, nullptr, &type, nullptr, nullptr), VNOERROR);
    EXPECT_EQ(type, VTYPE_COMPOSITE);                   // the body text as rich text
    ASSERT_EQ(ZKDocumentClose(message, 0), ZKSUCCESS);  // saved where it was made
}

TEST_F(MailTest, RefusedMessagesLeaveNoDocument) {
    const ZKMAIL nobody{};
    ZKMAIL mail{};
    mail.sendTo = "Ann Lee/Org";
    ZKMAIL badImportance = mail;
    badImportance.importance = 3;
    ZKMAIL trace = mail;
    trace.deliveryReport = 3;
    ZKHANDLE message = 77;
    EXPECT_EQ(ZKMailCreate(handle_, 0, &mail, 4, &message), ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(ZKMailCreate(handle_, 0, nullptr, 0, &message), ZKFAIL_DATA_UNAVAIL);
    // A reply needs a source. Handle 0 means none was given and fails as missing data, while the
    // next call's nonzero handle that names no document fails as an invalid document.
    EXPECT_EQ(ZKMailCreate(handle_, 0, &mail, 2, &message), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(ZKMailCreate(handle_, 0x3FFFFF, &mail, 2, &message), ZKFAIL_INVALID_DOCUMENT);
    EXPECT_EQ(ZKMailCreate(handle_, 0, &mail, 0, nullptr), ZKFAIL_NULL_PARAMETER);
    create(nobody, 0, 0, ZKFAIL_NO_RECIPIENT);
    create(badImportance, 0, 0, ZKFAIL_ILLEGAL_ENUM);
    // Trace reports came with interface version 0x40000.
    SESSION *session = currentSession();
    // Kept so the same trace record can be tried twice: refused at 0x30000, then accepted once the
    // session has its own version back.
    const uint32_t version = session->interfaceVersion;
    session->interfaceVersion = 0x30000;
    create(trace, 0, 0, ZKFAIL_ILLEGAL_ENUM);
    session->interfaceVersion = version;
    create(trace);
    // Only the last message exists.
    std::size_t documents = 0;
    // Walks each hash chain of the session's documents. The loop variable is a copy of the bucket
    // head, so stepping it leaves the table unchanged. A refused call that left a document behind
    // would raise the count above 1.
    for (ZKIOBJLINK *link : session->documents.buckets)
        for (; link != nullptr; link = link->next) ++documents;
    EXPECT_EQ(documents, 1u);
}

TEST_F(MailTest, RepliesAnswerTheSenderOrEveryoneButTheUser) {
    ZKMAIL original{};
    // Semicolons separate names here where other tests use commas; both must work.
    original.sendTo = "Server One/Org; Ann Lee/Org";
    original.copyTo = "Bob Day/Org";
    original.blindCopyTo = "Cy Fox/Org";
    original.subject = "Report";
    const ZKHANDLE source = create(original);
    const VHANDLE sourceNote = noteOf(source);
    // The message came from Ann.
    ASSERT_EQ(MailReplaceHeaderItem(sourceNote, VMAIL_ITEM_FROM, kAnn, std::strlen(kAnn)),
              VNOERROR);

    ZKMAIL record{};
    record.subject = "ignored";
    record.body = "Thanks";
    const ZKHANDLE reply = create(record, 2, source);
    EXPECT_EQ(item(noteOf(reply), VMAIL_ITEM_SENDTO), kAnn);
    EXPECT_EQ(item(noteOf(reply), VMAIL_ITEM_SUBJECT), "Re: Report");
    EXPECT_EQ(item(noteOf(reply), VMAIL_ITEM_FORM), "Reply");
    // The reply builds its own subject and must leave the caller's record as it was.
    EXPECT_STREQ(record.subject, "ignored");
    // A subject longer than any fixed buffer goes whole into the reply's.
    const std::string longSubject(3000, 's');
    ASSERT_EQ(MailReplaceHeaderItem(sourceNote, VMAIL_ITEM_SUBJECT, longSubject.c_str(),
                                    static_cast<uint16_t>(longSubject.size())),
              VNOERROR);
    std::vector<char> replied(4096, '\0');
    ASSERT_GT(VSFItemGetText(noteOf(create(record, 2, source)), "Subject", replied.data(),
                             static_cast<uint16_t>(replied.size())),
              0u);
    EXPECT_EQ(std::string(replied.data()), "Re: " + longSubject);

    // Everyone who could see the message is answered; its blind copy stays unknown to them.
    const ZKHANDLE all = create(record, 3, source);
    EXPECT_EQ(item(noteOf(all), VMAIL_ITEM_SENDTO), kAnn);
    // The source's SendTo and CopyTo in order, without the user: Server One drops out, Ann and Bob
    // remain. Ann is listed here as a recipient although SendTo already names her as the sender.
    EXPECT_EQ(item(noteOf(all), VMAIL_ITEM_COPYTO), std::string(kAnn) + ", " + kBob);
    EXPECT_EQ(item(noteOf(all), VMAIL_ITEM_BLINDCOPYTO), "-");

    // A message to the user alone (and a blind copy) leaves nobody to reply to.
    ZKMAIL toSelf{};
    // The sender is the user as well, since create writes From from the ID in use. Taking the user
    // out leaves nobody, and the blind copy to Ann does not count.
    toSelf.sendTo = "Server One/Org";
    toSelf.blindCopyTo = "Ann Lee/Org";
    const ZKHANDLE mine = create(toSelf);
    create(record, 3, mine, ZKFAIL_NO_RECIPIENT);
}

// A mail file made by vtool holds the mail forms, so the memos the router delivers open bound to
// "Memo" with the library's default strict binding.
TEST_F(MailTest, DeliveredMemosOpenInAMailFileVtoolMade) {
    const std::string ini = settings_.path() + "/VANTRA.INI";
    // The steps build on each other: the file is made, a memo is queued for its owner, and one
    // routing run delivers it. That run has ended when runVtool returns, so the count below needs
    // no polling.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"mail", "create-file", "mail/ann2.vsf", "--owner",
                                   "Ann Lee/Org"},
          {"mail", "send", "Ann Lee/Org", "Opened", "x"},
          {"mail", "route"}}) {
        const vantra::test::ProcessResult r = vantra::test::runVtool(ini, args);
        ASSERT_EQ(r.exitCode, 0) << args[1] << ": " << r.err;
    }
    NOTEID memo = 0;
    // Only the id is taken out, because delivered closes each note as soon as the callback
    // returns.
    const auto noteId = [&](VHANDLE note) { VSFNoteGetInfo(note, VNOTE_INFO_ID, &memo); };
    ASSERT_EQ(delivered("mail/ann2.vsf", noteId), 1u);
    ZKHANDLE box = ZKNULLHANDLE, document = ZKNULLHANDLE;
    ASSERT_EQ(ZKDatabaseOpen(nullptr, "mail/ann2.vsf", 0, &box), ZKSUCCESS);
    ASSERT_EQ(ZKDocumentOpen(box, memo, 0, &document), ZKSUCCESS);
    char subject[32] = "";
    // On the way in, length is the size of the buffer and wanted is the type asked for.
    uint32_t length = sizeof subject, wanted = ZKTYPE_TEXT;
    EXPECT_EQ(ZKItemFetch(document, "Subject", nullptr, &length, &wanted, subject), ZKSUCCESS);
    EXPECT_STREQ(subject, "Opened");
    EXPECT_EQ(ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES), ZKSUCCESS);
    EXPECT_EQ(ZKDatabaseClose(box, 0), ZKSUCCESS);
}

TEST_F(MailTest, CopyOfAMessageLosesItsRoutingItems) {
    ZKMAIL original{};
    original.sendTo = "Ann Lee/Org";
    original.subject = "Kept";
    const ZKHANDLE source = create(original);
    const VHANDLE sourceNote = noteOf(source);
    // "Extra" is the control: it must survive the copy, which shows that the routing items are
    // dropped by name and not along with every unknown item.
    for (const char *name : {"DeliveredDate", "RouteServers", "RouteTimes", "Extra"})
        ASSERT_EQ(VSFItemSetText(sourceNote, name, "x", 65535), VNOERROR);
    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    ASSERT_EQ(MailAddHeaderItem(sourceNote, VMAIL_ITEM_POSTED_DATE, &now, sizeof now), VNOERROR);

    // An empty record is enough here because the recipients come from the source; without a source
    // the same record is refused for having no recipient.
    const ZKHANDLE copy = create(ZKMAIL{}, 0, source);
    const VHANDLE note = noteOf(copy);
    EXPECT_EQ(item(note, VMAIL_ITEM_SUBJECT), "Kept");
    EXPECT_EQ(textItem(note, "Extra"), "x");
    for (const char *name : {"PostedDate", "DeliveredDate", "RouteServers", "RouteTimes"})
        EXPECT_EQ(textItem(note, name), "") << name;
    EXPECT_EQ(item(note, VMAIL_ITEM_POSTED_DATE), "-");
    // A new identity: both can be saved.
    ASSERT_EQ(ZKDocumentClose(source, 0), ZKSUCCESS);
    ASSERT_EQ(ZKDocumentClose(copy, 0), ZKSUCCESS);
}

TEST_F(MailTest, TheRouterDeliversWhatIsSentAndBlindCopiesStayHidden) {
    ASSERT_EQ(OSSetEnvironmentVariable("MailRouterIntervalMs", "100"), VNOERROR);
    ASSERT_EQ(OSSetEnvironmentVariable("MailFile", "mail/self.vsf"), VNOERROR);
    ZKMAIL mail{};
    mail.sendTo = "Ann Lee/Org";
    mail.blindCopyTo = "Bob Day/Org";
    mail.subject = "Hello";
    mail.body = "Routed";
    const ZKHANDLE message = create(mail);
    // Whatever the message claims, it is sent as the ID in use.
    const VHANDLE note = noteOf(message);
    // 12 is the length of the name without its NUL.
    ASSERT_EQ(MailReplaceHeaderItem(note, VMAIL_ITEM_FROM, "CN=Eve/O=Org", 12), VNOERROR);
    // Without the setting "MailServer" the message goes to this machine's router.
    ASSERT_EQ(ZKMailSend(message, ZKMAILF_SAVE_MAIL), ZKSUCCESS);
    // Sending writes the sender, recipients and posted date into the caller's own note, so they
    // can be read from it right after the call.
    EXPECT_EQ(item(note, VMAIL_ITEM_FROM), kSelf);
    EXPECT_EQ(item(note, VMAIL_ITEM_RECIPIENTS), std::string(kAnn) + ", " + kBob);
    EXPECT_NE(item(note, VMAIL_ITEM_POSTED_DATE), "-");

    startRouter();
    ASSERT_GT(router_, 0);
    // Runs on Ann's and on Bob's copy alike, so even the blind recipient's own copy must not show
    // that he was one.
    const auto check = [&](VHANDLE copy) {
        EXPECT_EQ(item(copy, VMAIL_ITEM_FROM), kSelf);
        EXPECT_EQ(item(copy, VMAIL_ITEM_SUBJECT), "Hello");
        EXPECT_EQ(item(copy, VMAIL_ITEM_BLINDCOPYTO), "-");
        EXPECT_EQ(item(copy, VMAIL_ITEM_RECIPIENTS), "-");
    };
    // Waits until both files hold one document in the same round. The contents are checked only
    // afterwards, so an early round cannot report a failure.
    ASSERT_TRUE(zkapi_test::eventually([&] {
        return delivered("mail/ann.vsf", [](VHANDLE) {}) == 1 &&
               delivered("mail/bob.vsf", [](VHANDLE) {}) == 1;
    }));
    delivered("mail/ann.vsf", check);
    delivered("mail/bob.vsf", check);
    // The sender's own copy keeps whom it was sent to.
    EXPECT_EQ(delivered("mail/self.vsf",
                        [&](VHANDLE copy) {
                            // Still in the short form it was typed in: the copy is taken from the
                            // sender's note, where only the recipients item holds the canonical
                            // names.
                            EXPECT_EQ(item(copy, VMAIL_ITEM_BLINDCOPYTO), "Bob Day/Org");
                        }),
              1u);
    // Sending treats an empty setting as not set, and the test of kept databases relies on there
    // being no mail file.
    OSSetEnvironmentVariable("MailFile", "");
}

TEST_F(MailTest, KeptMailDatabasesServeTheNextMessage) {
    ASSERT_EQ(ZKSetProperty(ZKSESSION_LOCAL_SERVER, kSelf), ZKSUCCESS);
    uint32_t on = 1;
    // With this on, the first deposit leaves its database handle in the session instead of closing
    // it.
    ASSERT_EQ(ZKSetProperty(ZKSESSION_KEEP_MAILDB_OPEN, &on), ZKSUCCESS);
    ZKMAIL mail{};
    mail.sendTo = "Ann Lee/Org";
    // The first message makes this machine's mail box; later ones go to "MailServer".
    ASSERT_EQ(ZKMailSend(create(mail), ZKMAILF_LOCAL), ZKSUCCESS);
    ASSERT_EQ(OSSetEnvironmentVariable("MailServer", kSelf), VNOERROR);
    ASSERT_EQ(ZKMailSend(create(mail), 0), ZKSUCCESS);
    const VHANDLE kept = currentSession()->keptMailDatabase;
    EXPECT_NE(kept, 0u);
    // The slot is filled now, so this deposit skips finding the path and opening the database; an
    // unchanged handle below shows the reuse.
    ASSERT_EQ(ZKMailSend(create(mail), 0), ZKSUCCESS);
    EXPECT_EQ(currentSession()->keptMailDatabase, kept);
    // One message from the local transfer and two deposited through "MailServer", all in the same
    // mail box.
    EXPECT_EQ(delivered(VMAIL_MAILBOX_PATH, [](VHANDLE) {}), 3u);
    // Without a mail file setting nothing is saved, and nothing is sent: the failure the caller
    // sees means the message did not go, so sending it again sends it once.
    EXPECT_EQ(ZKMailSend(create(mail), ZKMAILF_SAVE_MAIL), ZKFAIL_INVALID_DATABASE);
    EXPECT_EQ(delivered(VMAIL_MAILBOX_PATH, [](VHANDLE) {}), 3u);
    OSSetEnvironmentVariable("MailServer", "");
}

}  // namespace
