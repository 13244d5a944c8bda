// The router: resolution through the address book, delivery into mail files, failure reports,
// and a message kept in the mail box until every recipient is served.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formula/formula_test_support.h"
#include "identity/address_book.h"
#include "formula/note_document.h"
#include "mail/body_text.h"
#include "mail/mail_box.h"
#include "mail/mail_notes.h"
#include "mail/router.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vantra.h"

namespace vantra {
namespace {

// Each test builds a small mail world from nothing: an address book, some mail files and a message
// put in the mail box. It then runs the router one pass at a time and checks both the report's
// counts and the documents that lie in each database. The fixture starts the platform on a
// temporary directory, and that running platform is the state its helpers share. People must be
// written before groups, and mail must be deposited before a pass. The later helpers build
// rich-text bytes by hand, so that a body can be compared record for record after delivery.
constexpr const char *kRouterServer = "CN=Server One/O=Org";

// This server ("CN=Server One/O=Org", data in "data"), acting under its own name, and the
// server "CN=Server Two/O=Org" whose data directory "two" does not exist until a test makes it.
class RouterTest : public ::testing::Test {
  protected:
    // The platform is process-wide, so one left running by an earlier test is stopped first. The
    // data directory and the ini file must both exist before the init call, which reads the ini
    // named by its "=path" argument.
    void SetUp() override {
        test::stopPlatform();
        std::filesystem::create_directories(data);
        // The last line maps the second server's name to a directory "two". It lies beside the ini
        // file, not inside "data".
        test::writeFile(ini, std::string("Directory=data\nServerName=") + kRouterServer +
                                 "\nServer.Server Two/Org=two\n");
        // argv needs a writable char pointer, so the argument lives in a named string that
        // outlasts the call.
        std::string argument = "=" + ini;
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
    }
    void TearDown() override { test::stopPlatform(); }

    // An empty mailFile makes a person who is known but cannot be served, and an empty mailServer
    // leaves the mail file on this server. The first call in a test also brings "names.vsf" into
    // being.
    static void person(const std::string &fullName, const std::string &shortName,
                       const std::string &mailFile, const std::string &mailServer = "",
                       const std::string &internetAddress = "") {
        identity::AddressEntry entry{"Person", "FullName", fullName, {}};
        entry.texts = {{"ShortName", shortName},
                       {"MailFile", mailFile},
                       {"MailServer", mailServer},
                       {"InternetAddress", internetAddress}};
        // A failed ASSERT leaves just this helper, not the calling test. The test is marked failed
        // but runs on.
        ASSERT_EQ(identity::writeAddressEntry(entry, false), VNOERROR);
    }
    // Writes the group document item by item into "names.vsf". The book has to exist already, so a
    // test calls person() first. Members are stored as given, without a check that they exist, so
    // a group may name one that is written later.
    static void group(const std::string &name, const std::vector<std::string> &members) {
        mail::DbHandle book;
        ASSERT_EQ(VSFDbOpen("names.vsf", &book.handle), VNOERROR);
        mail::NoteHandle note;
        ASSERT_EQ(VSFNoteCreate(book.handle, &note.handle), VNOERROR);
        ASSERT_EQ(mail::replaceText(note.handle, "Form", "Group", VITEM_SUMMARY), VNOERROR);
        ASSERT_EQ(mail::replaceText(note.handle, "ListName", name, VITEM_SUMMARY), VNOERROR);
        ASSERT_EQ(mail::replaceTextList(note.handle, "Members", members, VITEM_SUMMARY), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note.handle, 0), VNOERROR);
    }
    // The path may carry a server in front, as in "CN=Server Two/O=Org!!mail/dee.vsf". The file is
    // then made in that server's directory.
    static void mailFile(const std::string &path) {
        ASSERT_EQ(VSFDbCreate(path.c_str(), 0, VFALSE), VNOERROR) << path;
    }

    // The live documents of a database, each opened in turn for `look`.
    template <typename Look>
    static std::size_t messages(const std::string &path, Look look) {
        mail::DbHandle db;
        EXPECT_EQ(VSFDbOpen(path.c_str(), &db.handle), VNOERROR) << path;
        TIMEDATE all, until;
        TimeConstant(2, &all);
        VHANDLE table = VNULLHANDLE;
        // Any status but success counts as no messages, so tests that expect 0 need no special
        // case for a database with nothing to list.
        if (VSFDbGetModifiedNoteTable(db.handle, VNOTE_CLASS_DOCUMENT, all, &table, &until) !=
            VNOERROR)
            return 0;
        std::size_t count = 0;
        NOTEID id = 0;
        // The first call starts the scan and later ones go on from the value in id, so the loop
        // body must leave id alone. The step also runs after a continue, so a skipped first entry
        // does not restart the scan.
        for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE) {
            // Deleted notes still appear in the table with this bit set. Without the skip, a mail
            // box emptied by the router would still seem to hold its messages.
            if ((id & VNOTEID_DELETED) != 0) continue;
            mail::NoteHandle note;
            // EXPECT is used because ASSERT cannot be used in a function that returns a value.
            EXPECT_EQ(VSFNoteOpen(db.handle, id, 0, &note.handle), VNOERROR);
            // The handle is good just for this call. An ASSERT that fails inside look ends look
            // alone, and the message is still counted.
            look(note.handle);
            ++count;
        }
        IDDestroyTable(table);
        return count;
    }
    // Each note is still opened, so a count also checks that every counted message can be read.
    static std::size_t count(const std::string &path) {
        return messages(path, [](VHANDLE) {});
    }

    // Deposits a message under the identity in use, which is this server. Nothing reaches a mail
    // file until route() runs.
    static void send(std::vector<std::string> to, std::vector<std::string> cc = {},
                     std::vector<std::string> bcc = {}) {
        formula::MailRequest request;
        request.sendTo = std::move(to);
        request.copyTo = std::move(cc);
        request.blindCopyTo = std::move(bcc);
        request.subject = "Plans";
        // The length is given because the text holds a zero byte, where a plain literal would end:
        // 8 + 1 + 8 = 17. The zero byte separates the two lines.
        request.body = std::string("line one\0line two", 17);
        ASSERT_EQ(mail::sendMessage(request), VNOERROR);
    }

    // Runs one pass that is expected to succeed. A test that expects an error status calls
    // routeMailBox itself.
    static mail::RouteReport route() {
        mail::RouteReport report;
        EXPECT_EQ(mail::routeMailBox(report), VNOERROR);
        return report;
    }

    // The two paths below are computed from dir, and members are initialized in the order
    // declared, so dir must stay first. It is also destroyed last, after TearDown has stopped the
    // platform.
    test::TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    const std::string data = dir.file("data");
};

// Ann is named twice, and Bob and Cid are reached through "team" and its inner group, so three
// people remain and three copies are expected. The expansion has to end although the two groups
// contain each other, and "team" and "CID" must match in another case.
TEST_F(RouterTest, DeliversOneCopyPerRecipientThroughNamesAndNestedGroups) {
    person("CN=Ann Lee/O=Org", "ann", "mail/ann.vsf");
    person("CN=Bob Day/O=Org", "bob", "mail/bob.vsf");
    person("CN=Cid Roe/O=Org", "cid", "mail/cid.vsf");
    group("Team", {"Bob Day/Org", "Inner"});
    group("Inner", {"CID", "Team"});  // contains the group that contains it
    for (const char *file : {"mail/ann.vsf", "mail/bob.vsf", "mail/cid.vsf"}) mailFile(file);

    send({"Ann Lee/Org"}, {"team"}, {"ann"});  // Ann twice: by full name and by short name
    // The mail box holds one message however many people it is addressed to; the separate copies
    // are made by the router.
    EXPECT_EQ(count(VMAIL_MAILBOX_PATH), 1u);
    const mail::RouteReport report = route();
    EXPECT_EQ(report.messages, 1u);
    EXPECT_EQ(report.copies, 3u);
    EXPECT_EQ(report.reports, 0u);
    EXPECT_EQ(count(VMAIL_MAILBOX_PATH), 0u);

    for (const char *file : {"mail/ann.vsf", "mail/bob.vsf", "mail/cid.vsf"}) {
        // Adds the file name to failures in this loop, since the same checks run for three files.
        SCOPED_TRACE(file);
        EXPECT_EQ(messages(file,
                           [](VHANDLE note) {
                               EXPECT_EQ(mail::textOf(note, "Subject"), "Plans");
                               EXPECT_EQ(mail::textOf(note, "From"), kRouterServer);
                               EXPECT_EQ(mail::textOf(note, VMAIL_DEPOSITED_BY), kRouterServer);
                               // Bob and Cid see this value too, though neither is named in it: a
                               // copy keeps the header as the sender wrote it and does not name
                               // the owner of the mail file.
                               EXPECT_EQ(mail::textOf(note, "SendTo"), "Ann Lee/Org");
                               TIMEDATE delivered;
                               EXPECT_TRUE(mail::timeOf(note, VMAIL_DELIVERED_DATE, delivered));
                               // Nobody learns who got a blind copy.
                               EXPECT_EQ(VSFItemInfo(note, "BlindCopyTo", 11, nullptr, nullptr,
                                                     nullptr, nullptr),
                                         VERR_ITEM_NOT_FOUND);
                               // "Recipients" is the list stored with the message in the mail box.
                               // It must not travel with a copy either. The number after each name
                               // is its length, 10 here and 11 for "BlindCopyTo".
                               EXPECT_EQ(VSFItemInfo(note, "Recipients", 10, nullptr, nullptr,
                                                     nullptr, nullptr),
                                         VERR_ITEM_NOT_FOUND);
                           }),
                  1u);
    }
    EXPECT_EQ(route().messages, 0u);  // nothing left to do
}

// Five names are addressed: one gets a copy and four fail, each for a different reason. All four
// failures go into a single report, which must reach the identity that deposited the message and
// not the person named in "From".
TEST_F(RouterTest, FailuresGoBackToTheTrueSenderAndTheRestIsDelivered) {
    // The server needs a person entry with a mail file of its own, because it is the sender to
    // whom the report goes.
    person(kRouterServer, "", "mail/admin.vsf");
    person("CN=Ann Lee/O=Org", "ann", "mail/ann.vsf");
    person("CN=Eve Poe/O=Org", "eve", "mail/eve.vsf");  // her mail file does not exist
    person("CN=Ned Ray/O=Org", "ned", "");              // no mail file at all
    group("Nobody Home", {});
    mailFile("mail/admin.vsf");
    mailFile("mail/ann.vsf");

    // A message that claims to come from Ann, deposited by this server's identity.
    mail::DbHandle drafts;
    ASSERT_EQ(VSFDbCreate("drafts.vsf", 0, VFALSE), VNOERROR);
    ASSERT_EQ(VSFDbOpen("drafts.vsf", &drafts.handle), VNOERROR);
    mail::NoteHandle draft;
    ASSERT_EQ(MailCreateMessage(drafts.handle, &draft.handle), VNOERROR);
    ASSERT_EQ(mail::replaceTextList(draft.handle, "SendTo",
                                    {"Ann Lee/Org", "Zed Unknown/Org", "eve", "ned", "Nobody Home"},
                                    VITEM_SUMMARY),
              VNOERROR);
    // send() has no field for the sender, so the message is built by hand here to carry another
    // name in "From". The last argument is the text's length: "CN=Ann Lee/O=Org" has 16
    // characters.
    ASSERT_EQ(MailAddHeaderItem(draft.handle, VMAIL_ITEM_FROM, "CN=Ann Lee/O=Org", 16), VNOERROR);
    ASSERT_EQ(MailAddHeaderItem(draft.handle, VMAIL_ITEM_SUBJECT, "Budget", 6), VNOERROR);
    // Depositing leaves "From" as written and records the real identity in a separate item. The
    // checks on Ann's copy below show both.
    ASSERT_EQ(MailTransferMessageLocal(draft.handle), VNOERROR);

    mail::RouteReport report = route();
    // The message counts as done although four names failed, because each of them is named in a
    // stored report.
    EXPECT_EQ(report.messages, 1u);
    EXPECT_EQ(report.copies, 1u);
    EXPECT_EQ(report.reports, 1u);
    EXPECT_EQ(count(VMAIL_MAILBOX_PATH), 0u);
    EXPECT_EQ(messages("mail/ann.vsf",
                       [](VHANDLE note) {
                           EXPECT_EQ(mail::textOf(note, "From"), "CN=Ann Lee/O=Org");
                           EXPECT_EQ(mail::textOf(note, VMAIL_DEPOSITED_BY), kRouterServer);
                       }),
              1u);  // and no report: Ann only claims to have sent it
    EXPECT_EQ(messages("mail/admin.vsf",
                       [](VHANDLE note) {
                           EXPECT_EQ(mail::textOf(note, "Form"), VMAIL_FAILURE_REPORT_FORM);
                           EXPECT_EQ(mail::textOf(note, "SendTo"), kRouterServer);
                           EXPECT_EQ(mail::textOf(note, "Subject"), "Delivery failure: Budget");
                           // The two lists run in parallel: reasons[i] explains failed[i].
                           const std::vector<std::string> failed =
                               mail::textEntriesOf(note, VMAIL_FAILED_RECIPIENTS);
                           const std::vector<std::string> reasons =
                               mail::textEntriesOf(note, VMAIL_FAILURE_REASONS);
                           // ASSERT rather than EXPECT, since the lines below index both lists and
                           // would read past the end of a shorter one.
                           ASSERT_EQ(failed.size(), 4u);
                           ASSERT_EQ(reasons.size(), 4u);
                           // The order is not that of "SendTo": the two names that yield no person
                           // come first, then Ned without a mail file, then Eve, whose file is
                           // missing. Names without a person stay as typed, while Ned and Eve
                           // appear under their full names.
                           EXPECT_EQ(failed[0], "Zed Unknown/Org");
                           EXPECT_NE(reasons[0].find("No person or group"), std::string::npos);
                           EXPECT_EQ(failed[1], "Nobody Home");
                           EXPECT_NE(reasons[1].find("names nobody"), std::string::npos);
                           EXPECT_EQ(failed[2], "CN=Ned Ray/O=Org");
                           EXPECT_NE(reasons[2].find("No mail file"), std::string::npos);
                           EXPECT_EQ(failed[3], "CN=Eve Poe/O=Org");
                           EXPECT_NE(reasons[3].find("does not exist"), std::string::npos);
                           // The body repeats each failure as "name: reason" for a reader who sees
                           // only the text.
                           EXPECT_NE(mail::textOf(note, "Body").find("Zed Unknown/Org: No person"),
                                     std::string::npos);
                       }),
              1u);
}

// Two passes over one message. The first can serve Ann but not Dee, so the message must remember
// who has been served; the second must store Dee's copy alone and then remove the message.
TEST_F(RouterTest, AMessageStaysUntilEveryRecipientIsServedAndIsNeverDeliveredTwice) {
    person("CN=Ann Lee/O=Org", "ann", "mail/ann.vsf");
    person("CN=Dee Fox/O=Org", "dee", "mail/dee.vsf", "Server Two/Org");
    mailFile("mail/ann.vsf");
    send({"ann", "dee"});

    mail::RouteReport first = route();  // server two cannot be reached yet
    // Dee's trouble may pass, so she is not reported as failed: the message is far younger than
    // kRetrySeconds, 24 * 3600 = 86400 seconds. It counts as waiting, and not yet as done.
    EXPECT_EQ(first.copies, 1u);
    EXPECT_EQ(first.waiting, 1u);
    EXPECT_EQ(first.messages, 0u);
    EXPECT_EQ(count(VMAIL_MAILBOX_PATH), 1u);

    // Making the directory is what brings the second server within reach. Dee's mail file is then
    // created through the server's full name, while her person entry uses the short form "Server
    // Two/Org".
    std::filesystem::create_directories(dir.file("two"));
    mailFile("CN=Server Two/O=Org!!mail/dee.vsf");
    mail::RouteReport second = route();
    EXPECT_EQ(second.messages, 1u);
    EXPECT_EQ(second.copies, 1u);  // Dee's only
    EXPECT_EQ(second.waiting, 0u);
    EXPECT_EQ(count(VMAIL_MAILBOX_PATH), 0u);
    EXPECT_EQ(count("mail/ann.vsf"), 1u);  // the earlier copy is not stored again
    EXPECT_EQ(count("CN=Server Two/O=Org!!mail/dee.vsf"), 1u);
    // Looks at the disk itself, to prove that the file lies in the second server's directory and
    // not in this server's data.
    EXPECT_TRUE(std::filesystem::exists(dir.file("two/mail/dee.vsf")));
}

// The recipient is unknown, and the report about it has nowhere to go, so the message can be
// neither finished nor dropped. It must stay in the mail box, marked, and a second pass must not
// touch it.
TEST_F(RouterTest, MailWhoseReportCannotBeStoredStaysDead) {
    // Ann receives nothing here. Her entry makes the address book exist, without which the pass
    // would stop with an error before looking at the message.
    person("CN=Ann Lee/O=Org", "ann", "mail/ann.vsf");  // the sender has no person document
    send({"Zed Unknown/Org"});
    mail::RouteReport report = route();
    EXPECT_EQ(report.dead, 1u);
    EXPECT_EQ(report.messages, 0u);
    auto isDead = [](VHANDLE note) {
        EXPECT_EQ(mail::textOf(note, VMAIL_ROUTING_STATE), "Dead");
        // "(sender)" stands for the report that could not be stored. The unknown name appears in
        // its full form here, unlike in the hand-built message above, because sendMessage stored
        // it that way.
        EXPECT_EQ(mail::textEntriesOf(note, VMAIL_FAILED_RECIPIENTS),
                  (std::vector<std::string>{"CN=Zed Unknown/O=Org", "(sender)"}));
    };
    EXPECT_EQ(messages(VMAIL_MAILBOX_PATH, isDead), 1u);
    report = route();  // dead mail is left alone
    // The counts are unsigned, so a sum of 0 means that each is 0. The message would show in
    // deadEarlier, which is left out on purpose.
    EXPECT_EQ(report.dead + report.messages + report.waiting, 0u);
    EXPECT_EQ(messages(VMAIL_MAILBOX_PATH, isDead), 1u);
}

// No person is written, so "names.vsf" does not exist. Depositing works without it, and the
// refused pass must leave the message where it is.
TEST_F(RouterTest, WithoutAnAddressBookMailWaits) {
    send({"ann"});
    mail::RouteReport report;
    EXPECT_EQ(mail::routeMailBox(report), VERR_MAIL_NO_ADDRESS_BOOK);
    EXPECT_EQ(count(VMAIL_MAILBOX_PATH), 1u);
}

TEST_F(RouterTest, MailSendInAFormulaDepositsAMemo) {
    formula::MemoryDocument doc;
    std::string result;
    // In the formula ":" joins values into a list and ";" separates arguments. The empty strings
    // give no copy and no blind-copy recipients.
    formula::test::evaluate(
        "@MailSend(\"Ann Lee/Org\" : \"bob\"; \"\"; \"\"; \"From a formula\"; \"one\" : \"two\")",
        doc, &result);
    EXPECT_EQ(result, "1");
    EXPECT_EQ(messages(VMAIL_MAILBOX_PATH,
                       [](VHANDLE note) {
                           EXPECT_EQ(mail::textOf(note, "Form"), "Memo");
                           EXPECT_EQ(mail::textOf(note, "From"), kRouterServer);
                           EXPECT_EQ(mail::textOf(note, "SendTo"), "Ann Lee/Org, bob");
                           // The hierarchical name is stored in its full form, while the bare
                           // "bob" stays as typed until the router looks it up. "SendTo" above
                           // keeps both as written.
                           EXPECT_EQ(mail::textOf(note, "Recipients"), "CN=Ann Lee/O=Org, bob");
                           EXPECT_EQ(mail::textOf(note, "Subject"), "From a formula");
                           // The two remark entries become two lines with a zero byte between
                           // them: 3 + 1 + 3 = 7.
                           EXPECT_EQ(mail::textOf(note, "Body"), std::string("one\0two", 7));
                       }),
              1u);
}

// Rich-text records as the bytes of an item value (no type word).
std::string textRun(const std::string &text) {
    // The third byte is the record's length: 8 header bytes plus the text, so "See " gives 12. One
    // byte holds it, which limits the text to 247 characters.
    std::string record = {'\x85', '\xFF', static_cast<char>(8 + text.size()), '\0',
                          '\x0A', '\0', '\0', '\x01'};
    record += text;
    // Records start at even offsets, so an odd one gets a filler byte that its length does not
    // count: "abc" has length 11 and takes 12 bytes.
    if (record.size() % 2 != 0) record += '\0';
    return record;
}

// A document link record: replica id, view and document UNIDs (distinct bytes each), comment.
std::string docLinkRecord(const std::string &comment) {
    // The length covers 4 leading bytes, 40 bytes of ids and the comment, so the comment may have
    // at most 211 characters.
    std::string record = {'\x92', '\xFF', static_cast<char>(44 + comment.size()), '\0'};
    // Distinct values from 0x10 to 0x37 make a lost, moved or swapped byte show up when records
    // are compared.
    for (int i = 0; i < 40; ++i) record += static_cast<char>(0x10 + i);
    record += comment;
    if (record.size() % 2 != 0) record += '\0';
    return record;
}

// Adds a new item even when one of that name exists, so two calls give one field spread over two
// items. The type is passed separately, and the records must not begin with it.
void appendRichText(VHANDLE note, const char *name, const std::string &records) {
    ASSERT_EQ(VSFItemAppend(note, 0, name, static_cast<uint16_t>(std::strlen(name)),
                            VTYPE_COMPOSITE, records.data(),
                            static_cast<uint32_t>(records.size())),
              VNOERROR);
}

// The records of every rich-text "Body" item, in order; "<text>" when a Body item is text.
std::string richBody(VHANDLE note) {
    std::string records;
    VBLOCKID item{}, value{};
    uint16_t type = 0;
    uint32_t length = 0;
    for (VSTATUS st = VSFItemInfo(note, "Body", 4, &item, &type, &value, &length); st == VNOERROR;
         st = VSFItemInfoNext(note, item, "Body", 4, &item, &type, &value, &length)) {
        // Returns before the lock is taken, so there is nothing to undo.
        if (type != VTYPE_COMPOSITE) return "<text>";
        // A value is found as a pool and an offset, and the pool must be locked while its bytes
        // are read. The stored value begins with a 2-byte type word, which the length includes;
        // both are adjusted to leave it out.
        const auto *base = static_cast<const char *>(OSLockObject(value.pool));
        records.append(base + value.offset + 2, length - 2);
        OSUnlockObject(value.pool);
    }
    return records;
}

// Ann's address matches as written, and Bob's matches in another case and inside "Name <address>".
// The desk address belongs to both Cid and Dan, so it must fail rather than pick one of them. That
// makes two copies and one report with two failures.
TEST_F(RouterTest, APersonIsFoundByAnInternetAddressInEitherCaseAndFormOfWriting) {
    person(kRouterServer, "", "mail/admin.vsf");
    person("CN=Ann Lee/O=Org", "ann", "mail/ann.vsf", "", "ann.lee@example.com");
    person("CN=Bob Day/O=Org", "bob", "mail/bob.vsf", "", "Bob.Day@Example.COM");
    person("CN=Cid Roe/O=Org", "cid", "mail/cid.vsf", "", "desk@example.com");
    person("CN=Dan Fry/O=Org", "dan", "mail/dan.vsf", "", "desk@example.com");
    // Cid and Dan get no mail files, since nothing may be delivered to them.
    for (const char *file : {"mail/admin.vsf", "mail/ann.vsf", "mail/bob.vsf"}) mailFile(file);

    send({"ann.lee@example.com", "Bob Day <bob.day@example.com>", "desk@example.com",
          "nobody@example.com"});
    const mail::RouteReport report = route();
    EXPECT_EQ(report.copies, 2u);
    EXPECT_EQ(report.reports, 1u);
    EXPECT_EQ(count("mail/ann.vsf"), 1u);
    EXPECT_EQ(count("mail/bob.vsf"), 1u);
    EXPECT_EQ(messages("mail/admin.vsf",
                       [](VHANDLE note) {
                           const std::vector<std::string> failed =
                               mail::textEntriesOf(note, VMAIL_FAILED_RECIPIENTS);
                           const std::vector<std::string> reasons =
                               mail::textEntriesOf(note, VMAIL_FAILURE_REASONS);
                           ASSERT_EQ(failed.size(), 2u);
                           ASSERT_EQ(reasons.size(), 2u);
                           EXPECT_EQ(failed[0], "desk@example.com");
                           EXPECT_NE(reasons[0].find("several entries"), std::string::npos);
                           EXPECT_EQ(failed[1], "nobody@example.com");
                           EXPECT_NE(reasons[1].find("No person or group"), std::string::npos);
                       }),
              1u);
}

// A mail agent's formula names fields of its document after the remark: their text follows it,
// and a rich-text field (here spread over two items, a document link in the second) arrives in
// the recipient's mail file record for record, so the link still names its target.
TEST_F(RouterTest, MailSendCarriesTheNamedFieldsIntoTheBodyLinksIncluded) {
    person("CN=Ann Lee/O=Org", "ann", "mail/ann.vsf", "", "ann.lee@example.com");
    mailFile("mail/ann.vsf");
    mail::DbHandle requests;
    ASSERT_EQ(VSFDbCreate("requests.vsf", 0, VFALSE), VNOERROR);
    ASSERT_EQ(VSFDbOpen("requests.vsf", &requests.handle), VNOERROR);
    mail::NoteHandle request;
    // The request is never saved; the formula reads the fields from the open note.
    ASSERT_EQ(VSFNoteCreate(requests.handle, &request.handle), VNOERROR);
    ASSERT_EQ(mail::replaceText(request.handle, "Title", "Plan", VITEM_SUMMARY), VNOERROR);
    const std::string link = docLinkRecord("Plan - DocLookup");
    appendRichText(request.handle, "DocLink", textRun("See "));
    appendRichText(request.handle, "DocLink", link);

    formula::NoteDocument doc(request.handle, requests.handle);
    std::string result;
    // "Missing" names no field of the note. It must add nothing to the body, not even an empty
    // line, and must not make the send fail.
    formula::test::evaluate("@MailSend(\"ann.lee@example.com\"; \"\"; \"\"; \"Checked out\"; "
                            "\"Granted\" : \"today\"; \"Title\" : \"Missing\" : \"DocLink\")",
                            doc, &result);
    EXPECT_EQ(result, "1");
    EXPECT_EQ(route().copies, 1u);
    EXPECT_EQ(messages("mail/ann.vsf",
                       [&](VHANDLE note) {
                           EXPECT_EQ(mail::textOf(note, "Subject"), "Checked out");
                           // The body holds the two remark lines, then the title, then the text of
                           // the rich-text field. The link adds no text of its own here, so the
                           // records are compared separately below.
                           EXPECT_EQ(mail::bodyText(note), "Granted\ntoday\nPlan\nSee ");
                           const std::string body = richBody(note);
                           const std::size_t at = body.find(link);
                           ASSERT_NE(at, std::string::npos);
                           // The run for "See " takes 8 + 4 = 12 bytes and must stand directly
                           // before the link, as it did in the request. The next check makes sure
                           // that nothing follows the link.
                           EXPECT_EQ(body.substr(at - 12, 12), textRun("See "));
                           EXPECT_EQ(at + link.size(), body.size());
                       }),
              1u);
}

// With plain fields only, the body stays a text item. A rich-text field whose record length does
// not fit its value makes the whole send fail, and nothing is deposited.
TEST_F(RouterTest, BodyFieldsWithoutRichTextKeepATextBodyAndDamagedRichTextIsNotSent) {
    formula::MemoryDocument doc;
    doc.setText("Title", "Plan");
    doc.setNumber("Count", 3);
    std::string result;
    formula::test::evaluate(
        "@MailSend(\"ann\"; \"\"; \"\"; \"Plain\"; \"Remark\"; \"Title\" : \"Count\")", doc,
        &result);
    EXPECT_EQ(result, "1");
    EXPECT_EQ(messages(VMAIL_MAILBOX_PATH,
                       [](VHANDLE note) {
                           EXPECT_EQ(richBody(note), "<text>");
                           // The number arrives as text, and the length is 6 + 1 + 4 + 1 + 1 = 13.
                           // The literal is split before the 3 because "\03" would be read as a
                           // single character.
                           EXPECT_EQ(mail::textOf(note, "Body"),
                                     std::string("Remark\0Plan\0" "3", 13));
                       }),
              1u);

    std::string damaged = docLinkRecord("x");
    // The record takes 46 bytes (44 + 1 and a filler), but now claims 54.
    damaged[2] = static_cast<char>(damaged.size() + 8);  // a length past the value's end
    // A raw item value starts with its type word, low byte first; the records follow it.
    std::vector<uint8_t> value = {VTYPE_COMPOSITE & 0xFF, VTYPE_COMPOSITE >> 8};
    value.insert(value.end(), damaged.begin(), damaged.end());
    doc.appendItem("DocLink", value);
    formula::test::evaluate("@MailSend(\"ann\"; \"\"; \"\"; \"Damaged\"; \"\"; \"DocLink\")", doc,
                            &result);
    EXPECT_EQ(result, "ERROR: The mail could not be sent");
    // The one message is the "Plain" one deposited above.
    EXPECT_EQ(count(VMAIL_MAILBOX_PATH), 1u);
}

}  // namespace
}  // namespace vantra
