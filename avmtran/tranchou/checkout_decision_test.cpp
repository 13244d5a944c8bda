// The checkout's decision: rejected, granted with a conflict or granted, with the reason and the
// lock status, for a master document and a binder.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "avutil/failures.h"
#include "tranchou/checkout_items.h"
#include "tranchou/checkout_test_fixture.h"
#include "tranchou/trans_checkout.h"

namespace avmtran_test {
namespace {

using archivon_test::GmtMoment;
using archivon_test::gmtStamp;
using archivon_test::isoText;

// One row: the changes to make to the master, what the request believes about it, and the status,
// reason and lock expected from GetCheckoutStatus.
struct CheckoutDecisionCase {
    const char *name;
    // False stands for the binder, which sets objectKind to 2 and opens the binder's note.
    bool document;
    CheckoutItems master;  // changes to the master ("none": the item removed)
    // Empty means the fixture's stamp for the master, so the date test passes.
    std::optional<GmtMoment> requestModified;
    // Has no effect on a binder, as the binder row with version 7 shows.
    double requestVersion;
    bool otherUnid;  // the request names another document's UNID
    const char *requestVerType;
    int32_t status;
    int32_t reason;
    // "4" in a row means the decision left lockStatus as a new TransCheckout has it.
    const char *lock;
};

// Expected to lie in the same second as the master's stamp, so it must not count as a change.
const GmtMoment kDecisionLaterHundredths{2026, 3, 1, 10, 0, 0, 99};
// Only 26 hundredths after the stamp above, yet in the next second, so it must count as a change.
const GmtMoment kDecisionSecondLater{2026, 3, 1, 10, 0, 1, 25};

// Changes the fixture's master through an open handle, runs the decision and discards the changes,
// so that each row begins from the same master.
class CheckoutDecisionTest : public CheckoutTest {
  protected:
    // The decision for the master (document or binder) changed as the case says.
    void decide(const CheckoutDecisionCase &c, TransCheckout &checkout) {
        // ASSERT_EQ needs a function returning void, so the outcome is read from the caller's
        // checkout.
        ZKHANDLE cabinet = archivon_test::openDatabase(archivon_test::kCheckoutCabinet);
        ZKHANDLE master = 0;
        ASSERT_EQ(ZKDocumentOpen(cabinet, c.document ? fixture.masterNoteId : fixture.binderNoteId,
                                 0, &master),
                  0u);
        // "none" deletes the item and a type without a branch of its own is written as text. Items
        // a row does not name keep the fixture's values.
        for (const CheckoutItem &item : c.master) {
            if (item.type == "none") {
                ZKItemDelete(master, item.name.c_str());
            } else if (item.type == "number") {
                PutCheckoutNumber(master, item.name.c_str(), std::stod(item.value));
            } else if (item.type == "time") {
                const ZKDATETIME stamp = gmtStamp(
                    item.name == "LastModDate" ? kDecisionSecondLater : kDecisionLaterHundredths);
                PutCheckoutDatetime(master, item.name.c_str(), stamp);
            } else {
                PutCheckoutText(master, item.name.c_str(), item.value.c_str());
            }
        }
        // The members are set by hand in place of reading a request, so only those
        // GetCheckoutStatus uses need a value.
        checkout.objectKind = c.document ? 1 : 2;
        checkout.hMasterDoc = master;
        checkout.lastModDate = gmtStamp(c.requestModified.value_or(archivon_test::kMasterModified));
        checkout.currentDocVersion = c.requestVersion;
        // The working copy's UNID serves as a well-formed UNID that is not the master's.
        const std::string unid = c.otherUnid  ? fixture.workingCopyUnid
                                 : c.document ? fixture.masterUnid
                                              : fixture.binderUnid;
        std::strcpy(checkout.currentDocUnid, unid.c_str());
        std::strcpy(checkout.currentDocVerType, c.requestVerType);
        // The handles must be closed on this path too, since one test expects the throw.
        // hMasterDoc goes back to 0 because checkout outlives this function and would otherwise
        // keep a closed handle.
        try {
            checkout.GetCheckoutStatus();
        } catch (...) {
            ZKDocumentClose(master, ZKDOCWRITEF_DISCARD_CHANGES);
            checkout.hMasterDoc = 0;
            ZKDatabaseClose(cabinet, 0);
            throw;
        }
        ZKDocumentClose(master, ZKDOCWRITEF_DISCARD_CHANGES);
        checkout.hMasterDoc = 0;
        ZKDatabaseClose(cabinet, 0);
    }
};

TEST_F(CheckoutDecisionTest, TheMastersStateDecides) {
    const CheckoutItem byBob{"CheckOutUser", "text", archivon_test::kTestUserBob};
    // Rows with two changes pin the order of the tests. Version type and date both differing gives
    // 0 and 160, yet the lock stays "3" from the date; a holder together with another version
    // gives 1, 47 and "0". The binder rows pass an empty version type, which matches a master
    // without VERTYPE.
    const CheckoutDecisionCase cases[] = {
        {"current document", true, {}, std::nullopt, 3, false, "V", 3, 0, "4"},
        {"in review", true, {{"LCSTATE", "text", "3"}}, std::nullopt, 3, false, "V", 1, 142, "4"},
        {"in review before archived",
         true,
         {{"LCSTATE", "text", "31"}, {"ArchiveState", "text", "0"}},
         std::nullopt,
         3,
         false,
         "V",
         1,
         142,
         "4"},
        {"in approval", true, {{"LCSTATE", "text", "5"}}, std::nullopt, 3, false, "V", 1, 146, "4"},
        {"other life-cycle state",
         true,
         {{"LCSTATE", "text", "4"}},
         std::nullopt,
         3,
         false,
         "V",
         3,
         0,
         "4"},
        {"archival agent",
         true,
         {{"ArchivalAgent", "text", "Archiver"}},
         std::nullopt,
         3,
         false,
         "V",
         1,
         125,
         "4"},
        {"archived, no agent",
         true,
         {{"ArchiveState", "text", "0"}},
         std::nullopt,
         3,
         false,
         "V",
         1,
         125,
         "4"},
        {"archive state other",
         true,
         {{"ArchiveState", "text", "1"}},
         std::nullopt,
         3,
         false,
         "V",
         3,
         0,
         "4"},
        {"date differs in hundredths only",
         true,
         {},
         kDecisionLaterHundredths,
         3,
         false,
         "V",
         3,
         0,
         "4"},
        {"date differs", true, {}, kDecisionSecondLater, 3, false, "V", 2, 0, "3"},
        {"version differs", true, {}, std::nullopt, 2, false, "V", 2, 0, "3"},
        {"UNID differs", true, {}, std::nullopt, 3, true, "V", 2, 0, "3"},
        {"version type differs", true, {}, std::nullopt, 3, false, "D", 0, 160, "4"},
        {"version type and date differ",
         true,
         {},
         kDecisionSecondLater,
         3,
         false,
         "D",
         0,
         160,
         "3"},
        {"already checked out", true, {byBob}, std::nullopt, 3, false, "V", 1, 47, "0"},
        {"checked out, version differs", true, {byBob}, std::nullopt, 2, false, "V", 1, 47, "0"},
        {"empty CheckOutUser",
         true,
         {{"CheckOutUser", "text", ""}},
         std::nullopt,
         3,
         false,
         "V",
         3,
         0,
         "4"},
        {"current binder", false, {}, std::nullopt, 0, false, "", 3, 0, "4"},
        {"binder version not compared", false, {}, std::nullopt, 7, false, "", 3, 0, "4"},
        {"binder date differs", false, {}, kDecisionSecondLater, 0, false, "", 2, 0, "3"},
        {"binder UNID differs", false, {}, std::nullopt, 0, true, "", 2, 0, "3"},
        {"binder checked out", false, {byBob}, std::nullopt, 0, false, "", 1, 85, "0"},
        {"binder with a version type",
         false,
         {{"VERTYPE", "text", "V"}},
         std::nullopt,
         0,
         false,
         "",
         0,
         160,
         "4"},
    };
    for (const CheckoutDecisionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, because the decision does not reset reasonId or lockStatus
        // and they would carry over.
        TransCheckout checkout;
        decide(c, checkout);
        EXPECT_EQ(checkout.checkoutStatus, c.status);
        EXPECT_EQ(checkout.reasonId, c.reason);
        EXPECT_STREQ(checkout.lockStatus, c.lock);
        if (c.document) {
            EXPECT_STREQ(checkout.masterUnidText, fixture.masterUnid.c_str());
        }
    }
}

// A master that lacks what the decision reads cannot be decided: reason 66, a library failure.
TEST_F(CheckoutDecisionTest, AnUnreadableMasterFailsWithReason66) {
    // Version and Draft are read for documents only, so the case below must be a document for
    // their absence to matter.
    for (const char *missing : {"LastModDate", "Version", "Draft"}) {
        SCOPED_TRACE(missing);
        TransCheckout checkout;
        // The closing status, reason and lock are fillers that this test does not compare.
        const CheckoutDecisionCase c{
            "", true, {{missing, "none", ""}}, std::nullopt, 3, false, "V", 0, 0, ""};
        EXPECT_THROW(decide(c, checkout), LibraryFailure);
        // checkout is declared outside decide, so the reason recorded before the rethrow can still
        // be read here.
        EXPECT_EQ(checkout.reasonId, 66);
    }
}

// Two stamps are the same moment when they fall into one second of GMT.
TEST(CheckoutDates, InstantsAreComparedToTheSecond) {
    const ZKDATETIME base = gmtStamp({2026, 10, 25, 1, 30, 0, 0});
    EXPECT_EQ(TransCheckout::DatetimeCompare(base, gmtStamp({2026, 10, 25, 1, 30, 0, 99})), 1);
    // The nearest stamp that counts as different from base: the first hundredth of the next
    // second.
    EXPECT_EQ(TransCheckout::DatetimeCompare(base, gmtStamp({2026, 10, 25, 1, 30, 1, 0})), 0);
    // The same wall-clock time an hour later (a repeated hour) is another moment.
    EXPECT_EQ(TransCheckout::DatetimeCompare(base, gmtStamp({2026, 10, 25, 2, 30, 0, 0})), 0);
    // Same time of day on the next date, so the day word alone must tell them apart.
    EXPECT_EQ(TransCheckout::DatetimeCompare(base, gmtStamp({2026, 10, 26, 1, 30, 0, 0})), 0);
    TransCheckout checkout;
    checkout.currentDocVersion = 2.5;
    EXPECT_EQ(checkout.VersionCompare(2.5), 1);
    EXPECT_EQ(checkout.VersionCompare(2.5000001), 0);
}

TEST(CheckoutCommonName, TheCommonNameIsReadSafely) {
    // The prefix is recognised in either case and the name ends at the slash. "CN" without an
    // equals sign is itself the name, and nothing between the prefix and the slash gives "".
    const std::pair<const char *, const char *> cases[] = {
        {"CN=Srv1/O=Test", "Srv1"},
        {"cn=Srv1/O=Test", "Srv1"},
        {"Srv1/Test", "Srv1"},
        {"Srv1", "Srv1"},
        {"CN", "CN"},
        {"", ""},
        {"CN=/O=Test", ""},
        {"/O=Test", ""},
    };
    for (const auto &[name, common] : cases) {
        // Starts non-empty so that a call which writes nothing fails the rows expecting "".
        char out[128] = "x";
        CheckoutCommonName(name, out, sizeof out);
        EXPECT_STREQ(out, common) << name;
    }
    // "Server" needs seven bytes with its terminator and only four are there; the result must be
    // empty, not cut to "Ser".
    char small[4] = "x";
    CheckoutCommonName("CN=Server/O=Test", small, sizeof small);
    EXPECT_STREQ(small, "");
}

}  // namespace
}  // namespace avmtran_test
