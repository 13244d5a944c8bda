// Checkouts carried out by a pass of the task in the test's process: what a granted, conflicting
// or rejected checkout writes, what a request that cannot be read writes, and that a request that
// is not genuine or not allowed writes nothing but its own failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "avutil/message_table.h"
#include "tranchou/checkout_test_fixture.h"
#include "zkcore.h"

namespace avmtran_test {
namespace {

using archivon_test::kCheckoutBinderDb;
using archivon_test::kCheckoutCabinet;
using archivon_test::kCheckoutLibrary;
using archivon_test::kTestServerName;
using archivon_test::kTestUserAlice;
using archivon_test::kTestUserBob;
using archivon_test::StoredNote;

// Drives checkout requests through the real task and compares what each one left in the databases
// with what was expected. A test saves its requests with request(), lets pass() carry them out,
// and then reads back the request's own outcome, the master, the library's lock status, the
// follow-up transactions, the conflict or rejection documents and the mail. Changes to the master
// or the server profile must be stored before pass(), because the task reads them during that
// pass. The helpers of CheckoutProcessTest open the database again for every read, so a value
// fetched before a pass says nothing about the state after it.
const std::string kCheckoutOtherTime = "2026-02-01T10:00:00.00Z";
// Alice is the expected requester because request() saves and signs with alice.id unless a test
// names other ID files.
const std::string kCheckoutRequester = kTestUserAlice;

// Expected library texts are fetched by status code, so the tests compare failures without
// spelling out the library's wording.
std::string checkoutLibraryText(uint32_t status) {
    char text[256] = "";
    ZKErrorGetInfo(status, nullptr, text);
    return text;
}

// Read-side helpers for what a pass left behind. Those that open a document themselves close it
// with ZKDOCWRITEF_DISCARD_CHANGES, so looking at a note cannot alter what a later check reads.
class CheckoutProcessTest : public CheckoutTest {
  protected:
    // Requests and follow-ups share trans.vsf, so TransType is what tells them apart. The type is
    // pasted into the formula between quotes and must not contain a quote itself.
    std::vector<StoredNote> followUps(const std::string &type) const {
        return documents("trans.vsf", "SELECT TransType = \"" + type + "\"");
    }
    // Counts one kind of notice at a time: a memo of another mail type does not show up here and
    // needs its own check.
    std::vector<archivon_test::NoticeMemo> memos(const std::string &mailType) const {
        return archivon_test::noticeMemos(server_, "mail.box", mailType);
    }
    // The one notice of the kind: its link names the target and the master's lookup view.
    void expectNotice(const std::string &mailType, const std::string &replicaId,
                      const std::string &unid, const char *view, const std::string &text) const {
        // The assertion protects notices[0] below. It returns from this helper alone, so the
        // checks that follow in the calling test still run.
        const std::vector<archivon_test::NoticeMemo> notices = memos(mailType);
        ASSERT_EQ(notices.size(), 1u) << mailType;
        // The text is searched for within the body, so callers may pass just the part that matters
        // to them.
        EXPECT_NE(notices[0].body.find(text), std::string::npos) << notices[0].body;
        ASSERT_EQ(notices[0].links.size(), 1u);
        const archivon_test::NoticeLink &link = notices[0].links[0];
        EXPECT_EQ(link.replicaId, replicaId);
        EXPECT_EQ(link.documentUnid, unid);
        // The view is looked up in the cabinet even when the linked document lies in the binder
        // database. SendEMail makes the link from the master and then replaces the replica id and
        // the document's UNID, which leaves the view's UNID as it was.
        EXPECT_EQ(link.viewUnid, archivon_test::viewUnidText(kCheckoutCabinet, view));
        EXPECT_NE(link.comment.find(std::string("View '") + view + "'"), std::string::npos)
            << link.comment;
    }
    // The follow-up and notice checks compare UNIDs as text, while the searches yield note ids;
    // this bridges the two. The id starts zeroed, so a note that cannot be opened gives the text
    // of a zero id, which then fails the comparison with a real one.
    std::string unidOf(const std::string &path, uint32_t noteId) const {
        ZKHANDLE database = archivon_test::openDatabase(path);
        ZKHANDLE document = 0;
        unsigned char unid[16] = {};
        if (ZKDocumentOpen(database, noteId, 0, &document) == 0) {
            ZKDocumentGetProperty(document, ZKDOCUMENT_UNID, unid);
            ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
        }
        ZKDatabaseClose(database, 0);
        return archivon_test::unidTextOf(unid);
    }
    // Selects on mailtype being filled, which SendEMail sets on each request document whatever the
    // outcome, so a leftover of any kind of notice is found.
    std::vector<StoredNote> mailRequests() const {
        return documents(kCheckoutCabinet, "SELECT mailtype != \"\"");
    }
    // Reads the stored master again on each call; pass false for the binder instead of the
    // document.
    StoredNote master(bool document = true) const {
        return stored(kCheckoutCabinet, document ? fixture.masterNoteId : fixture.binderNoteId);
    }
    // A missing LockStatus becomes an empty text, which matches none of the expected codes.
    std::string libraryLock() const {
        return stored(kCheckoutLibrary, fixture.checkoutDocNoteId).text("LockStatus").value_or("");
    }
    // The item's flags on a stored document.
    uint32_t itemFlags(const std::string &path, uint32_t noteId, const char *name) const {
        // Flags stay 0 if the document cannot be opened, and the expected sets are never 0, so
        // such a case fails the comparison.
        ZKHANDLE database = archivon_test::openDatabase(path);
        ZKHANDLE document = 0;
        uint32_t flags = 0;
        if (ZKDocumentOpen(database, noteId, 0, &document) == 0) {
            ZKItemGetInfo(document, name, nullptr, &flags, nullptr);
            ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
        }
        ZKDatabaseClose(database, 0);
        return flags;
    }
    std::string parentOf(const std::string &path, uint32_t noteId) const {
        ZKHANDLE database = archivon_test::openDatabase(path);
        ZKHANDLE document = 0;
        // Zeroed first, because a document without a parent is expected to read as 32 zeros. The
        // conflict test relies on this: a document's conflict has no parent, a binder's has the
        // working copy.
        unsigned char parent[16] = {};
        if (ZKDocumentOpen(database, noteId, 0, &document) == 0) {
            ZKDocumentGetProperty(document, ZKDOCUMENT_PARENT_UNID, parent);
            ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
        }
        ZKDatabaseClose(database, 0);
        return archivon_test::unidTextOf(parent);
    }
};

// A granted checkout locks the master for the requester, sets the library's lock status, writes
// the two follow-ups for the checkout server signed by this server, logs the activity and mails
// the requester, leaving no mail request behind.
TEST_F(CheckoutProcessTest, AGrantedCheckoutLocksTheMasterAndTellsTheOthers) {
    const uint32_t id = request(true);
    pass();
    // The request's own ErrorMessage is streamed so that a failed run says why the checkout was
    // refused.
    EXPECT_EQ(note(id).text("Status"), "Success") << note(id).text("ErrorMessage").value_or("");
    EXPECT_TRUE(note(id).has("TimeProcessed"));

    const StoredNote locked = master();
    EXPECT_EQ(locked.text("CheckOutUser"), kCheckoutRequester);
    EXPECT_TRUE(locked.has("CheckOutDateTime"));
    EXPECT_EQ(locked.text("WIPUNID"), fixture.workingCopyUnid);
    EXPECT_EQ(locked.text("CheckoutServer"), kTestServerName);
    // Several values of an item are read as one text joined by semicolons, so the absence of a
    // semicolon shows that exactly one log entry was written.
    const std::string line = locked.text("ActivityLog1").value_or("");
    EXPECT_EQ(line.find(';'), std::string::npos) << line;
    // The log holds the abbreviated form of the name, which UpdateActivityLog gets from
    // ZKUserConvertName, not the full name stored in CheckOutUser.
    EXPECT_NE(line.find(":  Checked out by Alice/Test"), std::string::npos) << line;
    // The library document starts at "4", which the refused cases further down still find; "0"
    // therefore proves that the grant was written there.
    EXPECT_EQ(libraryLock(), "0");

    const std::vector<StoredNote> locks = followUps("UpdateLockStatus");
    // Stops the test before locks[0] is touched if the follow-up is missing or was written twice.
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_TRUE(locks[0].signedNote);
    EXPECT_EQ(locks[0].signer, kTestServerName);
    // The lock is addressed to the working copy, through LockReplicaId and LockDocUNID, not to the
    // master. IsProvisional is "0" for a clean grant, while conflicts and rejections are expected
    // to carry "1".
    const std::pair<const char *, std::string> lockItems[] = {
        {"IntendedServer", kTestServerName},
        {"Status", "Pending"},
        {"LockReplicaId", fixture.cabinetReplicaId},
        {"LockDocUNID", fixture.workingCopyUnid},
        {"LockAuthors", "[Administrator]:[KavelDeveloper]"},
        {"LockStatus", "0"},
        {"IsProvisional", "0"},
        {"Form", "TransactionForm"}};
    for (const auto &[name, value] : lockItems) EXPECT_EQ(locks[0].text(name), value) << name;

    const std::vector<StoredNote> responses = followUps("MakeResponse");
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].signer, kTestServerName);
    EXPECT_EQ(responses[0].text("IntendedServer"), kTestServerName);
    EXPECT_EQ(responses[0].text("TargetReplicaId"), fixture.cabinetReplicaId);
    // Child and parent must not be swapped: the working copy answers the master.
    EXPECT_EQ(responses[0].text("ChildUNID"), fixture.workingCopyUnid);
    EXPECT_EQ(responses[0].text("ParentUNID"), fixture.masterUnid);

    // The notice links the working copy, and the mail request is gone once the agent ran.
    expectNotice("8", fixture.cabinetReplicaId, fixture.workingCopyUnid, "DocLookup",
                 "mailtype 8 about " + fixture.workingCopyUnid + " (Document): Budget 2027");
    // SendEMail deletes its request document after running the agent, so nothing with a mailtype
    // may remain in the cabinet.
    EXPECT_TRUE(mailRequests().empty());
    // Conflict and rejection documents are written to the binder database, so a clean grant must
    // leave it empty. noteIds() also returns an empty list if the database file does not exist.
    EXPECT_TRUE(documents(kCheckoutBinderDb, "SELECT @All").empty());
}

// Mail goes only when EMailStatus is exactly "1"; a binder's ObjectType is read without regard to
// case.
class CheckoutMailWantedTest
    : public CheckoutProcessTest,
      public ::testing::WithParamInterface<std::pair<const char *, std::size_t>> {};

TEST_P(CheckoutMailWantedTest, MailOnlyForEMailStatusOne) {
    // The value "1 " with its trailing blank expects no mail, since decideCheckout compares with
    // strcmp; just "1" expects one memo. The checkout itself must succeed in all three cases.
    const auto &[emailStatus, mails] = GetParam();
    const uint32_t id =
        request(false, {{"EMailStatus", "text", emailStatus}, {"ObjectType", "text", "binder"}});
    // The lower-case "binder" still has to reach objectKind 2, which makes openMasterDocument
    // search BinderLookup by BinderID.
    pass();
    EXPECT_EQ(note(id).text("Status"), "Success");
    EXPECT_EQ(master(false).text("CheckOutUser"), kCheckoutRequester);
    EXPECT_EQ(memos("8").size(), mails);
}

INSTANTIATE_TEST_SUITE_P(Values, CheckoutMailWantedTest,
                         ::testing::Values(std::pair<const char *, std::size_t>{"Yes", 0},
                                           std::pair<const char *, std::size_t>{"1 ", 0},
                                           std::pair<const char *, std::size_t>{"1", 1}));

// One way for a request to be out of date. The changes go into the request while the master stays
// as the fixture built it, so the two disagree in just the listed items.
struct CheckoutConflictCase {
    // Also becomes the test's name after other characters are replaced by underscores, so two
    // names must still differ after that.
    const char *name;
    bool document;
    CheckoutItems changes;
    // Expected codes of what changed, in ascending order and joined by semicolons; "3" is expected
    // when none of the finer dates counts as changed.
    std::string masterChanges;
};

// Read the table as steps. With just LastModDate different the result is "3"; with access and
// content different too it is "1;2"; a different profile date as well adds "0" in front, giving
// "0;1;2". A different content date on a binder is ignored, so that case falls back to "3".
const CheckoutConflictCase kCheckoutConflictCases[] = {
    {"only the date", true, {{"LastModDate", "time", kCheckoutOtherTime}}, "3"},
    {"only the version", true, {{"CurrentDocVersion", "number", "2"}}, "3"},
    {"access and content",
     true,
     {{"LastModDate", "time", kCheckoutOtherTime},
      {"LastModAccess", "time", kCheckoutOtherTime},
      {"LastModContent", "time", kCheckoutOtherTime}},
     "1;2"},
    {"everything",
     true,
     {{"LastModDate", "time", kCheckoutOtherTime},
      {"LastModAccess", "time", kCheckoutOtherTime},
      {"LastModProfile", "time", kCheckoutOtherTime},
      {"LastModContent", "time", kCheckoutOtherTime}},
     "0;1;2"},
    {"binder content is not compared",
     false,
     {{"LastModDate", "time", kCheckoutOtherTime}, {"LastModContent", "time", kCheckoutOtherTime}},
     "3"},
};

class CheckoutConflictTest : public CheckoutProcessTest,
                             public ::testing::WithParamInterface<CheckoutConflictCase> {};

// A checkout whose working copy is no longer current is granted with a conflict: a conflict
// document for the requester and administrators says what changed on the master.
TEST_P(CheckoutConflictTest, AConflictIsGrantedWithAConflictDocument) {
    {
        const CheckoutConflictCase &c = GetParam();
        const uint32_t id = request(c.document, c.changes);
        pass();
        // A conflict does not fail the request: it ends as "Success", and what sets it apart from
        // a clean grant is the lock status "3" and the extra document.
        EXPECT_EQ(note(id).text("Status"), "Success") << note(id).text("ErrorMessage").value_or("");
        EXPECT_EQ(master(c.document).text("CheckOutUser"), kCheckoutRequester);
        EXPECT_EQ(libraryLock(), "3");

        const std::vector<uint32_t> written = noteIds(kCheckoutBinderDb, "SELECT @All");
        // Exactly one document is required, which also makes written[0] valid for everything
        // below.
        ASSERT_EQ(written.size(), 1u);
        const StoredNote conflict = stored(kCheckoutBinderDb, written[0]);
        EXPECT_EQ(conflict.text("Form"), "CheckoutConflict");
        EXPECT_EQ(conflict.text("MasterChanges"), c.masterChanges);
        EXPECT_EQ(conflict.text("CurrVersionUNID"),
                  c.document ? fixture.masterUnid : fixture.binderUnid);
        EXPECT_EQ(conflict.text("ObjectType"), c.document ? "Document" : "Binder");
        EXPECT_EQ(conflict.text("CheckoutServer"), kTestServerName);
        EXPECT_EQ(conflict.text("Title"), c.document ? "Budget 2027" : "Contracts");
        EXPECT_EQ(conflict.text("DocType"), c.document ? "Spreadsheet" : "Binder");
        // Both the requester and the administrators' role must be named, or one of them could not
        // work with the conflict document.
        EXPECT_EQ(conflict.text("ComputedAuthors"), kCheckoutRequester + ";[Administrator]");
        EXPECT_EQ(conflict.text("ComputedReaders"), kCheckoutRequester + ";[Administrator]");
        // The whole flag word is compared, so a surplus flag fails as well as a missing one.
        // ZKITEMF_READWRITERS is what gives the names author access.
        EXPECT_EQ(itemFlags(kCheckoutBinderDb, written[0], "ComputedAuthors"),
                  uint32_t{ZKITEMF_SUMMARY | ZKITEMF_READWRITERS | ZKITEMF_NAMES});
        // Same names, but marked with ZKITEMF_READERS, which restricts who can see the document at
        // all.
        EXPECT_EQ(itemFlags(kCheckoutBinderDb, written[0], "ComputedReaders"),
                  uint32_t{ZKITEMF_SUMMARY | ZKITEMF_NAMES | ZKITEMF_READERS});
        const std::string workingCopy =
            c.document ? fixture.workingCopyUnid : fixture.binderWorkingCopyUnid;
        EXPECT_EQ(conflict.text("ProvisionalWIPUNID"), workingCopy);
        EXPECT_EQ(conflict.text("TargetReplicaId"), fixture.cabinetReplicaId);
        // Draft and CURRENTDOCVERTYPE belong to documents; readRequestItems does not even read the
        // version type for a binder.
        EXPECT_EQ(conflict.has("CURRENTDOCVERTYPE"), c.document);
        EXPECT_EQ(conflict.has("Draft"), c.document);
        // A binder's conflict document answers its working copy.
        EXPECT_EQ(parentOf(kCheckoutBinderDb, written[0]),
                  c.document ? std::string(32, '0') : workingCopy);

        const std::vector<StoredNote> locks = followUps("UpdateLockStatus");
        // Calling back() on an empty vector is undefined, so the test must stop here if no
        // follow-up was written. It then looks at the last one and leaves the number open.
        ASSERT_FALSE(locks.empty());
        EXPECT_EQ(locks.back().text("LockStatus"), "3");
        EXPECT_EQ(locks.back().text("IsProvisional"), "1");
        // The notice has to link the conflict document, whose UNID is known only after the pass,
        // so it is read from the stored note.
        const std::string conflictUnid = unidOf(kCheckoutBinderDb, written[0]);
        expectNotice("10", fixture.binderDbReplicaId, conflictUnid,
                     c.document ? "DocLookup" : "BinderLookup",
                     "mailtype 10 about " + conflictUnid);
        EXPECT_TRUE(mailRequests().empty());
    }
}

// The generator turns the case names into valid test names: "only the date" becomes only_the_date.
INSTANTIATE_TEST_SUITE_P(Cases, CheckoutConflictTest, ::testing::ValuesIn(kCheckoutConflictCases),
                         [](const ::testing::TestParamInfo<CheckoutConflictCase> &param) {
                             std::string name = param.param.name;
                             for (char &ch : name) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// A checkout of a master someone else holds is refused: a rejection document, the rejected lock
// status for the library and the working copy, a notice with the reason; the master stays his.
TEST_F(CheckoutProcessTest, ACheckedOutMasterIsRejected) {
    // Bob's lock has to be stored before the pass, so that the task finds the master already held.
    archivon_test::setCheckoutItems(kCheckoutCabinet, fixture.masterNoteId,
                                    {{"CheckOutUser", "text", kTestUserBob}});
    const uint32_t id = request(true);
    pass();
    EXPECT_EQ(note(id).text("Status"), "Failed");
    EXPECT_EQ(note(id).text("ErrorMessage"), "The document is already checked out");
    EXPECT_EQ(master().text("CheckOutUser"), kTestUserBob);
    // The working copy's UNID is written on a grant; its absence shows that the rejection left the
    // master's lock data alone.
    EXPECT_FALSE(master().has("WIPUNID"));
    EXPECT_EQ(libraryLock(), "2");

    const std::vector<StoredNote> rejections = documents(kCheckoutBinderDb, "SELECT @All");
    ASSERT_EQ(rejections.size(), 1u);
    const StoredNote &rejection = rejections[0];
    // Two people appear here and must not be mixed up: CheckOutUser names the holder, Bob, while
    // ComputedAuthors and EMailAddress name Alice, who asked.
    const std::pair<const char *, std::string> items[] = {
        {"Form", "CheckoutRejection"},
        {"RejectionReason", "The document is already checked out"},
        {"DocAuthor", kTestUserBob},
        {"CheckOutUser", kTestUserBob},
        {"FileName", "budget.xls"},
        {"DocType", "Spreadsheet"},
        {"Title", "Budget 2027"},
        {"ObjectType", "Document"},
        {"ComputedAuthors", kCheckoutRequester + ";[Administrator]"},
        {"TargetReplicaId", fixture.cabinetReplicaId},
        {"EMailAddress", kCheckoutRequester},
        {"CheckoutDocUNID", fixture.checkoutDocUnid},
        {"ProvisionalWIPUNID", fixture.workingCopyUnid},
        {"CurrentDocUNID", fixture.masterUnid},
        {"DocID", "D-1"},
        {"VERTYPE", "V"},
    };
    for (const auto &[name, value] : items) EXPECT_EQ(rejection.text(name), value) << name;
    // These items must be present, but their values are not compared.
    for (const char *name :
         {"CreateDate", "Version", "LastModDate", "LastModContent", "CurrentDocVersion", "Draft"}) {
        EXPECT_TRUE(rejection.has(name)) << name;
    }
    // A document's request is identified by DocID, so a BinderID has no place in its rejection.
    EXPECT_FALSE(rejection.has("BinderID"));

    const std::vector<StoredNote> locks = followUps("UpdateLockStatus");
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].text("LockStatus"), "2");
    EXPECT_EQ(locks[0].text("IsProvisional"), "1");
    // A rejected working copy must not be made a response of the master it failed to lock.
    EXPECT_TRUE(followUps("MakeResponse").empty());
    // unidOf needs a note id, so the same selection is run again for ids.
    const std::vector<uint32_t> rejectionIds = noteIds(kCheckoutBinderDb, "SELECT @All");
    ASSERT_EQ(rejectionIds.size(), 1u);
    const std::string rejectionUnid = unidOf(kCheckoutBinderDb, rejectionIds[0]);
    // The body ends with the reason because SendEMail fills Message for mail type 9 alone; for
    // types 8 and 10 it stays empty. The link names the binder database's replica, since the
    // rejection document lies there.
    expectNotice("9", fixture.binderDbReplicaId, rejectionUnid, "DocLookup",
                 "mailtype 9 about " + rejectionUnid +
                     " (Document): Budget 2027 The document is already checked out");
    EXPECT_TRUE(mailRequests().empty());
}

// One refused request: who saves it, who signs it, and what is changed in it. An empty signer
// leaves the request unsigned.
struct CheckoutRefusedCase {
    const char *name;
    const char *saver;
    const char *signer;
    CheckoutItems changes;
};

// A request that is not genuine (unsigned, signed by someone else) or whose requester may not
// write into the cabinet (Bob reads it only) is recorded as failed with message 37 and has no
// other effect, even when the request itself could not be read.
TEST_F(CheckoutProcessTest, ARefusedRequestHasNoOtherEffect) {
    // The first three requests can be read and are stopped by the checks in Process. The two with
    // D-404 already fail in the constructor, so they exercise the same checks in
    // recordConstructionFailure. There the refusal must win: message 37 is expected, not the
    // failed lookup.
    const CheckoutRefusedCase cases[] = {
        {"unsigned", "alice.id", "", {}},
        {"signed by another user", "alice.id", "bob.id", {}},
        {"a reader of the cabinet", "bob.id", "bob.id", {}},
        {"unsigned, unknown DocID", "alice.id", "", {{"DocID", "text", "D-404"}}},
        {"a reader, unknown DocID", "bob.id", "bob.id", {{"DocID", "text", "D-404"}}},
    };
    std::vector<uint32_t> ids;
    // All requests are saved before the one pass, and ids keeps the order of cases, so the index
    // links a result to its case.
    for (const CheckoutRefusedCase &c : cases)
        ids.push_back(request(true, c.changes, c.saver, c.signer));
    pass();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(note(ids[i]).text("Status"), "Failed");
        EXPECT_EQ(note(ids[i]).text("ErrorMessage"), MessageText(37));
    }
    // From here on the shared state is checked once for all five requests, since none of them may
    // have touched it.
    EXPECT_FALSE(master().has("CheckOutUser"));
    EXPECT_EQ(libraryLock(), "4");
    EXPECT_TRUE(followUps("UpdateLockStatus").empty());
    EXPECT_TRUE(followUps("MakeResponse").empty());
    EXPECT_TRUE(documents(kCheckoutBinderDb, "SELECT @All").empty());
    // The cabinet is checked as well as the binder database, because a request that fails in the
    // constructor gets its rejection document there.
    EXPECT_TRUE(documents(kCheckoutCabinet, "SELECT Form = \"CheckoutRejection\"").empty());
    // Selects everything, so a notice of any kind would be noticed.
    EXPECT_TRUE(documents("mail.box", "SELECT @All").empty());
}

// A cabinet whose profiles name no master leaves the request nowhere to go: it is recorded as
// failed (message 51) and nothing else happens.
TEST_F(CheckoutProcessTest, ARequestWithoutAMasterHasNoOtherEffect) {
    // Switches off the one profile that names a master; this must be stored before the pass reads
    // the profiles.
    archivon_test::setCheckoutItems(kCheckoutCabinet, fixture.serverProfileNoteId,
                                    {{"IsMaster", "text", "0"}});
    const uint32_t id = request(true);
    pass();
    EXPECT_EQ(note(id).text("Status"), "Failed");
    EXPECT_EQ(note(id).text("ErrorMessage"), MessageText(51));
    EXPECT_FALSE(master().has("CheckOutUser"));
    EXPECT_EQ(libraryLock(), "4");
    EXPECT_TRUE(followUps("UpdateLockStatus").empty());
    EXPECT_TRUE(documents(kCheckoutBinderDb, "SELECT @All").empty());
    // Mail type 9 is the rejection notice, so this shows the requester was not told of a rejection
    // either.
    EXPECT_TRUE(memos("9").empty());
}

// A request that fails while the constructor reads it, and the traces that failure should leave.
struct CheckoutConstructionCase {
    const char *name;
    CheckoutItems changes;
    // What the request's ErrorMessage should hold. For a library failure this is the library's own
    // text; the task's more specific wording goes to the log instead.
    std::string errorMessage;
    const char *logged;  // the line the task logged, "" none
    // True where the failure comes after the cabinet was opened, so that there is a database to
    // write the rejection into.
    bool rejectionDocument;
};

// A request that cannot be read is recorded, signed, with its failure; once the cabinet is open
// (the master is what cannot be found) the requester also finds a rejection document there.
TEST_F(CheckoutProcessTest, ARequestThatCannotBeReadIsRejected) {
    // The cases follow the constructor's steps. Anything but "Document" is read as having a
    // BinderID before its type is judged, so "Folder" needs B-1 to get as far as message 45, and
    // without it fails on the field. An unknown replica id stops in openCheckoutDatabase, with no
    // cabinet open; D-404 stops in openMasterDocument, with the cabinet open, and so is the one
    // case with a rejection document.
    const CheckoutConstructionCase cases[] = {
        {"unknown object type",
         {{"ObjectType", "text", "Folder"}, {"BinderID", "text", "B-1"}},
         MessageText(45),
         "",
         false},
        {"a folder without BinderID",
         {{"ObjectType", "text", "Folder"}},
         checkoutLibraryText(ZKFAIL_INVALID_ITEM),
         "Could not get field info from transaction document BinderID",
         false},
        {"missing CheckoutDocUNID",
         {{"CheckoutDocUNID", "none", ""}},
         checkoutLibraryText(ZKFAIL_INVALID_ITEM),
         "Could not get field info from transaction document CheckoutDocUNID",
         false},
        {"unknown cabinet",
         {{"TargetReplicaId", "text", "0123456789ABCDEF"}},
         checkoutLibraryText(ZKFAIL_NOT_FOUND),
         "Cannot open checkout database",
         false},
        {"unknown DocID",
         {{"DocID", "text", "D-404"}},
         checkoutLibraryText(ZKFAIL_NOT_FOUND),
         "The document or binder requested for checkout cannot be located DocLookup",
         true},
    };
    // One pass over all of them; each names its own recipient, which its rejection copies.
    std::vector<uint32_t> ids;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        CheckoutItems changes = cases[i].changes;
        // The address is the key that pairs a rejection with its request: the last case, index 4,
        // is sent as "case-4" and looked up under the same text.
        changes.push_back({"EMailAddress", "text", "case-" + std::to_string(i)});
        ids.push_back(request(true, changes));
    }
    pass();
    // Read after the pass, since the lines looked for are logged while the requests are being
    // handled.
    const std::vector<std::string> lines = log();
    const std::vector<StoredNote> rejections =
        documents(kCheckoutCabinet, "SELECT Form = \"CheckoutRejection\"");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const CheckoutConstructionCase &c = cases[i];
        SCOPED_TRACE(c.name);
        const StoredNote outcome = note(ids[i]);
        EXPECT_EQ(outcome.text("Status"), "Failed");
        EXPECT_EQ(outcome.text("ErrorMessage"), c.errorMessage);
        // Alice signed the request when it was saved; the recorded outcome must carry the server's
        // signature instead.
        EXPECT_EQ(outcome.signer, kTestServerName);
        if (c.logged[0] != '\0') {
            EXPECT_NE(std::find(lines.begin(), lines.end(), taskLine(c.logged)), lines.end());
        }
        const auto answer =
            std::find_if(rejections.begin(), rejections.end(), [&](const StoredNote &r) {
                return r.text("EMailAddress") == "case-" + std::to_string(i);
            });
        // Checks both directions, a missing rejection and an unexpected one, and stops the test
        // before answer could be dereferenced at the end of the list.
        ASSERT_EQ(answer != rejections.end(), c.rejectionDocument);
        if (c.rejectionDocument) {
            // The rejection gives the task's message 83, while the request's ErrorMessage holds
            // the library's text for the same failure.
            EXPECT_EQ(answer->text("RejectionReason"), MessageText(83));
            EXPECT_EQ(answer->text("ObjectType"), "Document");
            // Here the requester stands alone; the rejections and conflicts in the binder database
            // also name [Administrator].
            EXPECT_EQ(answer->text("ComputedAuthors"), kCheckoutRequester);
            EXPECT_EQ(answer->text("TargetReplicaId"), fixture.cabinetReplicaId);
            EXPECT_EQ(answer->text("CheckoutDocUNID"), fixture.checkoutDocUnid);
        }
    }
    EXPECT_FALSE(master().has("CheckOutUser"));
    EXPECT_EQ(libraryLock(), "4");
    EXPECT_TRUE(followUps("UpdateLockStatus").empty());
}

// A retryable failure of a request that could not be read goes back to "Pending" through the
// retry pass (its record is the server's), until its retries are used up.
TEST_F(CheckoutProcessTest, AFailedConstructionIsRetried) {
    // D-404 never appears in the cabinet, so each attempt fails in the same way. The fixture
    // starts the task with AVMTransRetryFailCount=1, which bounds the retries.
    const uint32_t id = request(true, {{"DocID", "text", "D-404"}, {"AllowRetry", "text", "YES"}});
    pass();
    EXPECT_EQ(note(id).text("Status"), "FailedRetry");
    // The retry pass is called directly, since pass() has left the request at "FailedRetry" and a
    // request is taken up again once it is "Pending".
    task_->ProcessRetry();
    EXPECT_EQ(note(id).text("Status"), "Pending");
    // The count is stored as -1 after the first retry; the next call of ProcessRetry then ends at
    // "Failed" instead of "Pending".
    EXPECT_EQ(note(id).text("RetryFailCountLeft"), "-1");
    pass();
    EXPECT_EQ(note(id).text("Status"), "FailedRetry");
    task_->ProcessRetry();
    EXPECT_EQ(note(id).text("Status"), "Failed");
    EXPECT_EQ(note(id).text("ErrorMessage"), checkoutLibraryText(ZKFAIL_NOT_FOUND));
    // Each attempt answered the requester.
    const std::vector<StoredNote> rejections =
        documents(kCheckoutCabinet, "SELECT Form = \"CheckoutRejection\"");
    // Two passes tried the request, so two rejection documents are expected; ProcessRetry itself
    // adds none.
    ASSERT_EQ(rejections.size(), 2u);
    EXPECT_EQ(rejections[1].text("ComputedAuthors"), kCheckoutRequester);
}

}  // namespace
}  // namespace avmtran_test
