// Note signatures: what verifies, what a change after signing does, what survives saving and
// copying, and whose signatures are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity/cert_registry.h"
#include "identity/identity_test_support.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

using identity::OpenedId;
using identity::test::makeId;

// The flags default to VITEM_SUMMARY, so the case that changes nothing but an item's flags passes
// 0. Name and text go in by length, without a terminating zero.
VSTATUS appendText(VHANDLE note, const std::string &name, const std::string &text,
                   uint16_t flags = VITEM_SUMMARY) {
    return VSFItemAppend(note, flags, name.c_str(), static_cast<uint16_t>(name.size()), VTYPE_TEXT,
                         text.data(), static_cast<uint32_t>(text.size()));
}

VSTATUS verify(VHANDLE note, std::string *signer = nullptr, std::string *certifier = nullptr) {
    // Both buffers start as "x" rather than empty, so that an empty name after a refusal shows the
    // call cleared them. A buffer left untouched would come back as "x".
    char who[VSEC_NAME_SIZE] = "x";
    char by[VSEC_NAME_SIZE] = "x";
    TIMEDATE when{};
    const VSTATUS st = VSFNoteVerifySignature(note, nullptr, &when, who, by);
    if (signer != nullptr) *signer = who;
    if (certifier != nullptr) *certifier = by;
    return st;
}

// "O=Acme" with a unit "OU=Sales/O=Acme" and its user Ann, and a stranger organisation "O=Other"
// with its user Mallory. The process runs under whichever ID file `runAs` names.
class NoteSignatureTest : public identity::test::PlatformFixture {
  protected:
    // The organisation and unit IDs are fixture members and exist before SetUp runs, so they can
    // certify the users here. The ID files must be on disk before runAs starts a process that
    // names one of them.
    void SetUp() override {
        identity::test::PlatformFixture::SetUp();
        makeId(VSEC_IDKIND_USER, "CN=Ann Lee/OU=Sales/O=Acme", &unit, "", &annFile);
        makeId(VSEC_IDKIND_USER, "CN=Mallory/O=Other", &other, "", &malloryFile);
        vantra::test::writeFile(data + "/ann.id", std::string(annFile.begin(), annFile.end()));
        vantra::test::writeFile(data + "/mallory.id",
                                std::string(malloryFile.begin(), malloryFile.end()));
        runAs("ann.id");
    }
    void TearDown() override {
        closeAll();
        identity::test::PlatformFixture::TearDown();
    }

    // The results of VSFDbCreate are not checked because a test may call this several times: from
    // the second call on, the databases are already there, and notes saved under the earlier ID
    // must still be found in them.
    void runAs(const std::string &idFile) {
        closeAll();
        start("KeyFileName=" + idFile + "\n");
        VSFDbCreate("one.vsf", 0, VFALSE);
        VSFDbCreate("two.vsf", 0, VFALSE);
        ASSERT_EQ(VSFDbOpen("one.vsf", &db), VNOERROR);
        ASSERT_EQ(VSFDbOpen("two.vsf", &otherDb), VNOERROR);
    }
    // Notes are closed before the databases they belong to. Clearing the list and nulling both
    // handles lets runAs, a test and TearDown call this in turn without closing a handle twice.
    void closeAll() {
        for (VHANDLE n : notes) VSFNoteClose(n);
        notes.clear();
        if (db != VNULLHANDLE) VSFDbClose(db);
        if (otherDb != VNULLHANDLE) VSFDbClose(otherDb);
        db = otherDb = VNULLHANDLE;
    }
    // Hands the note to closeAll, which closes it later. Tests therefore don't close their notes
    // themselves.
    VHANDLE track(VHANDLE note) {
        notes.push_back(note);
        return note;
    }
    // A document with a few items, signed by the ID in use.
    VHANDLE signedNote() {
        // The note is signed in memory and not saved, so it has no stored copy until the test
        // calls VSFNoteUpdate.
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        track(note);
        EXPECT_EQ(appendText(note, "Subject", "Quarterly report"), VNOERROR);
        EXPECT_EQ(appendText(note, "Status", "Pending"), VNOERROR);
        // "Subject" and "subject" count as one name in the signed form, where only their item
        // order tells them apart. The swap case below depends on this pair.
        EXPECT_EQ(appendText(note, "subject", "second item of the same name"), VNOERROR);
        EXPECT_EQ(VSFNoteSign(note), VNOERROR);
        return note;
    }
    // Opens a second handle on the stored note, so that a check through it covers what was saved
    // and not what the first handle still holds in memory.
    VHANDLE reopen(VHANDLE database, NOTEID id) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteOpen(database, id, 0, &note), VNOERROR);
        return track(note);
    }
    static NOTEID idOf(VHANDLE note) {
        NOTEID id = 0;
        EXPECT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_ID, &id), VNOERROR);
        return id;
    }

    // Declaration order matters: members are built from top to bottom, and the unit is certified
    // with `org`, which must exist by then.
    const OpenedId org = makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
    const OpenedId unit = makeId(VSEC_IDKIND_UNIT, "OU=Sales/O=Acme", &org);
    const OpenedId other = makeId(VSEC_IDKIND_ORGANISATION, "O=Other", nullptr);
    std::vector<unsigned char> annFile, malloryFile;
    VHANDLE db = VNULLHANDLE, otherDb = VNULLHANDLE;
    std::vector<VHANDLE> notes;
};

TEST_F(NoteSignatureTest, ASignedNoteVerifiesAndNamesSignerAndCertifier) {
    VHANDLE note = signedNote();
    // Each flag starts as the opposite of the expected answer, so a call that leaves one unwritten
    // fails the test.
    VBOOL isSigned = VFALSE, isSealed = VTRUE;
    ASSERT_EQ(VSFNoteIsSignedOrSealed(note, &isSigned, &isSealed), VNOERROR);
    EXPECT_EQ(isSigned, VTRUE);
    EXPECT_EQ(isSealed, VFALSE);

    std::string signer, certifier;
    TIMEDATE before{}, when{};
    // Despite its name, `before` is read after signedNote has signed, so the signing time should
    // not lie later than it. The bound of 60 leaves room for a slow run.
    OSCurrentTIMEDATE(&before);
    ASSERT_EQ(verify(note, &signer, &certifier), VNOERROR);
    EXPECT_EQ(signer, "CN=Ann Lee/OU=Sales/O=Acme");
    EXPECT_EQ(certifier, "OU=Sales/O=Acme");
    // The item name is accepted in another case, and null is accepted for both name buffers.
    ASSERT_EQ(VSFNoteVerifySignature(note, "$signature", &when, nullptr, nullptr), VNOERROR);
    EXPECT_LE(TimeDateDifference(&before, &when), 60);

    // Signing again replaces the signature instead of adding a second one.
    ASSERT_EQ(VSFNoteSign(note), VNOERROR);
    // After two signings, a single delete call must leave the note unsigned.
    ASSERT_EQ(VSFItemDelete(note, "$Signature", 10), VNOERROR);
    EXPECT_EQ(verify(note), VERR_SIG_NOT_SIGNED);
    EXPECT_EQ(VSFNoteVerifySignature(note, "Other", nullptr, nullptr, nullptr), VERR_BAD_PARAM);
}

TEST_F(NoteSignatureTest, AChangeAfterSigningFailsButBookkeepingItemsDoNot) {
    // Each change returns its own status, so an edit that failed is reported as such and not
    // mistaken for a verification result.
    struct Case {
        const char *what;
        VSTATUS (*change)(VHANDLE note);
        VSTATUS expected;
    } const cases[] = {
        {"a value replaced",
         [](VHANDLE n) { return VSFItemSetText(n, "Status", "Approved", 65535); },
         VERR_ID_BAD_SIGNATURE},
        {"an item added", [](VHANDLE n) { return appendText(n, "Extra", "x"); },
         VERR_ID_BAD_SIGNATURE},
        {"an item deleted", [](VHANDLE n) { return VSFItemDelete(n, "Status", 6); },
         VERR_ID_BAD_SIGNATURE},
        {"same value, other flags",
         [](VHANDLE n) {
             // "Status" is the only item of its name, so moving it to the end of the note does not
             // alter the sorted signed form. What differs is the flags word, now 0, written ahead
             // of its name.
             VSTATUS st = VSFItemDelete(n, "Status", 6);
             return st != VNOERROR ? st : appendText(n, "Status", "Pending", 0);
         },
         VERR_ID_BAD_SIGNATURE},
        {"items of one name swapped",
         [](VHANDLE n) {
             // Both items have the sort key "subject", and the stable sort keeps their item order.
             // The same text appended again at the end therefore gives other bytes, although its
             // name, flags and value are unchanged.
             VSTATUS st = VSFItemDelete(n, "Subject", 7);
             return st != VNOERROR ? st : appendText(n, "Subject", "Quarterly report");
         },
         VERR_ID_BAD_SIGNATURE},
        {"another note class",
         [](VHANDLE n) {
             // No item is touched here. The class is part of the signed form's header, so it is
             // covered as well.
             const uint16_t noteClass = VNOTE_CLASS_FORM;
             return VSFNoteSetInfo(n, VNOTE_INFO_CLASS, &noteClass);
         },
         VERR_ID_BAD_SIGNATURE},
        {"the signature damaged",
         [](VHANDLE n) {
             VSTATUS st = VSFItemDelete(n, "$Signature", 10);
             // The first two bytes read as format 1, so the version check passes. The single byte
             // left is too short for the signing time, hence VERR_SIG_DAMAGED and not
             // VERR_SIG_VERSION.
             const unsigned char junk[] = {1, 0, 0};
             return st != VNOERROR
                        ? st
                        : VSFItemAppend(n, 0, "$Signature", 10, VTYPE_SIGNATURE, junk, sizeof junk);
         },
         VERR_SIG_DAMAGED},
        {"bookkeeping items added",
         [](VHANDLE n) {
             // Covers both ways of being exempt: "$UpdatedBy" and "$Revisions" match as whole
             // names, "$ConflictAction" by its "$Conflict" prefix.
             VSTATUS st = appendText(n, "$UpdatedBy", "CN=Someone/O=Acme");
             if (st == VNOERROR) st = appendText(n, "$ConflictAction", "1");
             return st != VNOERROR ? st : appendText(n, "$Revisions", "r");
         },
         VNOERROR},
    };
    for (const Case &c : cases) {
        // A fresh note for each case keeps one change from affecting the next verdict.
        VHANDLE note = signedNote();
        ASSERT_EQ(c.change(note), VNOERROR) << c.what;
        EXPECT_EQ(verify(note), c.expected) << c.what;
    }
}

TEST_F(NoteSignatureTest, ASignatureSurvivesSavingReopeningAndACopyIntoAnotherDatabase) {
    VHANDLE note = signedNote();
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);  // adds Ann to "$UpdatedBy"
    // Confirms that saving did alter the note. Without the added entry, the check that follows
    // would prove little.
    ASSERT_EQ(VSFItemGetTextListEntries(note, "$UpdatedBy"), 1);
    EXPECT_EQ(verify(note), VNOERROR);

    VHANDLE opened = reopen(db, idOf(note));
    EXPECT_EQ(verify(opened), VNOERROR);

    VHANDLE copy = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCopy(opened, &copy), VNOERROR);
    track(copy);
    // The copy is pointed at the other database before it is saved, and its id is read only after
    // that save, for use in that database.
    ASSERT_EQ(VSFNoteSetInfo(copy, VNOTE_INFO_DB, &otherDb), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(copy, 0), VNOERROR);
    VHANDLE there = reopen(otherDb, idOf(copy));
    std::string signer;
    EXPECT_EQ(verify(there, &signer), VNOERROR);
    EXPECT_EQ(signer, "CN=Ann Lee/OU=Sales/O=Acme");

    // Changed and saved again without signing: the stored note no longer verifies.
    ASSERT_EQ(VSFItemSetText(there, "Status", "Approved", 65535), VNOERROR);
    ASSERT_EQ(VSFNoteUpdate(there, 0), VNOERROR);
    EXPECT_EQ(verify(reopen(otherDb, idOf(there))), VERR_ID_BAD_SIGNATURE);
}

TEST_F(NoteSignatureTest, ASignerOfAnUnknownCertifierIsRefusedUntilItsCertifierIsRegistered) {
    runAs("mallory.id");
    VHANDLE note = signedNote();
    ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    // The id is kept because the next runAs closes this handle. The stored note is found again by
    // id.
    const NOTEID id = idOf(note);
    EXPECT_EQ(verify(note), VNOERROR);  // Mallory's own process trusts its organisation

    runAs("ann.id");
    std::string signer = "x";
    EXPECT_EQ(verify(reopen(db, id), &signer), VERR_ID_UNTRUSTED);
    EXPECT_EQ(signer, "");

    // A user's chain in the registry is no anchor; the certifier's own certificate is.
    const identity::FileCertificateRegistry registry(
        identity::FileCertificateRegistry::defaultDirectory());
    OpenedId mallory;
    ASSERT_EQ(identity::decodeIdFile(malloryFile, identity::passwordDigest("", 0), mallory),
              VNOERROR);
    // The lookup goes by the name at the end of the signature's chain, "O=Other", and accepts only
    // a single self-issued certifier certificate. Mallory's chain does not meet that.
    ASSERT_EQ(registry.store(mallory.pub.chain, false), VNOERROR);
    EXPECT_EQ(verify(reopen(db, id)), VERR_ID_UNTRUSTED);
    // No restart is needed: the registry is consulted during the check itself, once the certifier
    // of Ann's ID has answered VERR_ID_UNTRUSTED.
    ASSERT_EQ(registry.store(other.pub.chain, false), VNOERROR);
    EXPECT_EQ(verify(reopen(db, id), &signer), VNOERROR);
    EXPECT_EQ(signer, "CN=Mallory/O=Other");
}

TEST_F(NoteSignatureTest, UnsignRemovesTheSignatureAndSealingIsReported) {
    VHANDLE note = signedNote();
    ASSERT_EQ(VSFNoteUnsign(note), VNOERROR);
    VBOOL isSigned = VTRUE, isSealed = VTRUE;
    // Either result pointer may be null when only the other answer is wanted; the call below
    // leaves out the first one.
    ASSERT_EQ(VSFNoteIsSignedOrSealed(note, &isSigned, nullptr), VNOERROR);
    EXPECT_EQ(isSigned, VFALSE);
    EXPECT_EQ(verify(note), VERR_SIG_NOT_SIGNED);
    EXPECT_EQ(VSFNoteUnsign(note), VNOERROR);  // nothing left to remove

    // A plain text item of this name is enough for the note to be reported as sealed.
    ASSERT_EQ(appendText(note, "$Seal", "sealed"), VNOERROR);
    ASSERT_EQ(VSFNoteIsSignedOrSealed(note, nullptr, &isSealed), VNOERROR);
    EXPECT_EQ(isSealed, VTRUE);
    EXPECT_EQ(VSFNoteSign(VNULLHANDLE), VERR_INVALID_HANDLE);
}

TEST_F(NoteSignatureTest, AProcessWithoutAnIdCannotSign) {
    // The handles belong to the running process and are closed before another is started. The new
    // settings name no ID file, and "one.vsf" is still there from SetUp.
    closeAll();
    start("ServerName=CN=Srv/O=Acme\n");
    ASSERT_EQ(VSFDbOpen("one.vsf", &db), VNOERROR);
    VHANDLE note = VNULLHANDLE;
    ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    track(note);
    EXPECT_EQ(VSFNoteSign(note), VERR_ID_NO_ID);
    // The refused signing must not leave a partial "$Signature" behind, which would be reported as
    // damaged instead of missing.
    EXPECT_EQ(verify(note), VERR_SIG_NOT_SIGNED);
}

}  // namespace
}  // namespace vantra
