// The platform's calls under allocation failure: for every n, the n-th allocation inside the call
// fails (once, or from then on). Each run must return success or VERR_MEMORY, leave no memory
// handle or heap block behind (the sanitizer build checks the heap at exit), and leave the
// database as it was, so that the same call works once memory is back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "mail/mail_box.h"
#include "mail/mail_notes.h"
#include "runtime/call_boundary.h"
#include "testsupport/alloc_failure.h"
#include "testsupport/alloc_failure_modes.h"
#include "vantra/vantra.h"
#include "vantra/vcollection.h"
#include "vantra/vformula.h"
#include "vantra/vmail.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

using archivon_test::AllocationFailure;
using archivon_test::ArmedAllocations;
using archivon_test::forEachAllocationFailure;
using ::testing::AnyOf;

// Runs `call` under every allocation failure of `mode`; `undo` releases what a successful run
// made. Gives the number of runs in which an allocation failed.
template <class Call, class Undo>
std::size_t underEveryFailure(AllocationFailure mode, Call call, Undo undo) {
    return forEachAllocationFailure(mode, [&](std::size_t n) {
        // The status lives outside the armed block so that it outlasts the guard. The checks below
        // must stay outside too: building their messages can allocate, and such an allocation
        // would then be counted or made to fail in place of one from the call under test.
        VSTATUS status;
        {
            ArmedAllocations armed;
            status = call();
        }
        EXPECT_THAT(status, AnyOf(VNOERROR, VERR_MEMORY)) << "allocation " << n;
        // A failed run gets no cleanup here: it must have released its own work, and the callers
        // that compare handle counts afterwards see whatever it left.
        if (status == VNOERROR) undo();
    });
}

// Joins the orders fixture to the failure mode, so that each test body below runs once per mode
// with a freshly set up fixture.
class AllocationFailureTest : public OrdersViewTest,
                              public ::testing::WithParamInterface<AllocationFailure> {};

TEST_P(AllocationFailureTest, OpeningADatabase) {
    // One the process has open already, and one it opens afresh (its file, lock and connection).
    ASSERT_EQ(VSFDbCreate("closed.vsf", 0, VFALSE), VNOERROR);
    for (const char *path : {"orders.vsf", "closed.vsf"}) {
        SCOPED_TRACE(path);
        // Counted for each path, after closed.vsf was created, so the comparison below covers only
        // the opens made in this pass of the loop.
        const uint32_t live = OSMemLiveHandles();
        VHANDLE opened = VNULLHANDLE;
        const std::size_t failed = underEveryFailure(
            GetParam(), [&] { return VSFDbOpen(path, &opened); }, [&] { VSFDbClose(opened); });
        // Guards against an empty pass: if no allocation failed, the runs above would have proved
        // nothing.
        EXPECT_GT(failed, 0u);
        EXPECT_EQ(OSMemLiveHandles(), live);
        // One more open without the guard shows that the failed attempts left nothing behind, such
        // as a lock, that would block a later one.
        ASSERT_EQ(VSFDbOpen(path, &opened), VNOERROR);
        EXPECT_EQ(VSFDbClose(opened), VNOERROR);
    }
}

// The failure can land in the delete, the append or the update. Wherever it lands, the note read
// back must hold either the old subject or the new one, never a missing or partial one.
TEST_P(AllocationFailureTest, SavingANoteChangesAllOrNothing) {
    const NOTEID id = ids["beta"];
    const uint32_t live = OSMemLiveHandles();
    // Follows the last successful save, not the fixture's value. If run 5 succeeds, this becomes
    // "changed 5", and a failing run 6 must still read "changed 5".
    std::string saved = "beta";  // what the stored note holds
    const std::size_t failed = forEachAllocationFailure(GetParam(), [&](std::size_t n) {
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        // The run number makes the text differ from what earlier runs stored, so a save that
        // reports failure but still writes is noticed. The string is built before the guard so
        // that its own allocation is not among those tested.
        const std::string subject = "changed " + std::to_string(n);
        VSTATUS status;
        {
            ArmedAllocations armed;
            // 7 is the length of "Subject" without its terminator.
            status = VSFItemDelete(note, "Subject", 7);
            if (status == VNOERROR) status = appendText(note, "Subject", subject);
            if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
        }
        EXPECT_THAT(status, AnyOf(VNOERROR, VERR_MEMORY)) << "allocation " << n;
        if (status == VNOERROR) saved = subject;
        EXPECT_EQ(VSFNoteClose(note), VNOERROR);
        // A failed save stored nothing.
        ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        // Read through a newly opened handle after the edited note was closed, so the text comes
        // from what was stored and not from the changes held in memory.
        EXPECT_EQ(textOf(note, "Subject"), saved) << "allocation " << n;
        EXPECT_EQ(VSFNoteClose(note), VNOERROR);
    });
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

// Four calls run in a chain that stops at the first error, so the status is that of the step that
// failed. How far the chain got decides what can be checked afterwards.
TEST_P(AllocationFailureTest, OpeningANoteAndReadingItsItems) {
    // The access check, the items loaded and what the note keeps to tell an unchanged save.
    const NOTEID id = ids["beta"];
    const uint32_t live = OSMemLiveHandles();
    const std::size_t failed = forEachAllocationFailure(GetParam(), [&](std::size_t n) {
        VHANDLE note = VNULLHANDLE;
        VBLOCKID item{}, value{};
        uint32_t length = 0;
        char name[32] = {};
        VSTATUS status;
        bool valueRead = false;
        {
            ArmedAllocations armed;
            status = VSFNoteOpen(db, id, 0, &note);
            if (status == VNOERROR)
                status = VSFItemInfo(note, "Subject", 7, nullptr, nullptr, &value, &length);
            // Records that the value's BLOCKID was filled in. Without it, a failure in the open or
            // in the first query would lead to comparing a value that was never given out.
            valueRead = status == VNOERROR;
            // The item's BLOCKID is made the first time one is asked for.
            if (status == VNOERROR)
                status = VSFItemInfo(note, "Subject", 7, &item, nullptr, nullptr, nullptr);
            if (status == VNOERROR)
                status = VSFItemQuery(note, item, name, sizeof name, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
        }
        EXPECT_THAT(status, AnyOf(VNOERROR, VERR_MEMORY)) << "allocation " << n;
        if (status == VNOERROR) {
            EXPECT_STREQ(name, "Subject");
        } else if (valueRead) {
            // The note is as it was: the value given out still reads, and the BLOCKID comes once
            // memory is back.
            VBLOCKID again{};
            // The same item is asked for again without the guard. Its value must have the same
            // pool and offset as before, because a caller may still be using the BLOCKID it got
            // before the failure.
            ASSERT_EQ(VSFItemInfo(note, "Subject", 7, &item, nullptr, &again, nullptr), VNOERROR);
            EXPECT_EQ(again.pool, value.pool);
            EXPECT_EQ(again.offset, value.offset);
            EXPECT_EQ(VSFItemQuery(note, item, name, sizeof name, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
                      VNOERROR);
            EXPECT_STREQ(name, "Subject");
        }
        // A failure after the open leaves a note that still has to be closed, or the handle count
        // at the end would not match. The null test covers the runs that got no note.
        if (note != VNULLHANDLE) {
            EXPECT_EQ(VSFNoteClose(note), VNOERROR);
        }
    });
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

// Notes stored by successful runs stay in the database, so only the memory handles are compared at
// the end, not the number of notes.
TEST_P(AllocationFailureTest, CreatingANote) {
    const uint32_t live = OSMemLiveHandles();
    const std::size_t failed = forEachAllocationFailure(GetParam(), [&](std::size_t n) {
        VHANDLE note = VNULLHANDLE;
        VSTATUS status;
        {
            ArmedAllocations armed;
            status = VSFNoteCreate(db, &note);
            if (status == VNOERROR) status = appendText(note, "Form", "Order");
            if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
        }
        EXPECT_THAT(status, AnyOf(VNOERROR, VERR_MEMORY)) << "allocation " << n;
        if (note != VNULLHANDLE) {
            EXPECT_EQ(VSFNoteClose(note), VNOERROR);
        }
    });
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_P(AllocationFailureTest, BuildingAndReadingAView) {
    const uint32_t live = OSMemLiveHandles();
    const std::size_t failed = forEachAllocationFailure(GetParam(), [&](std::size_t n) {
        VHANDLE collection = VNULLHANDLE;
        VHANDLE entries = VNULLHANDLE;
        VCOLLECTIONPOSITION position{};
        uint32_t read = 0;
        uint16_t signal = 0;
        VSTATUS status;
        {
            ArmedAllocations armed;
            // The rebuild flag is passed in all runs, so that the allocations of the build are
            // still reached after an earlier run has succeeded.
            status = VIFOpenCollection(db, db, view, VCOLL_OPEN_REBUILD, VNULLHANDLE, &collection,
                                       nullptr, nullptr, nullptr, nullptr);
            if (status == VNOERROR)
                status = VIFReadEntries(collection, &position, VNAV_NEXT, 1, VNAV_NEXT, 0xFFFFFFFF,
                                        VREAD_NOTEID, &entries, nullptr, nullptr, &read, &signal);
        }
        EXPECT_THAT(status, AnyOf(VNOERROR, VERR_MEMORY)) << "allocation " << n;
        if (status == VNOERROR) {
            // A success without entries would mean that a failed allocation was swallowed and an
            // incomplete view passed off as whole.
            EXPECT_GT(read, 0u);
        }
        // The two handles are released separately because the read can fail after the collection
        // was opened, which leaves a collection but no entries.
        if (entries != VNULLHANDLE) OSMemFree(entries);
        if (collection != VNULLHANDLE) {
            EXPECT_EQ(VIFCloseCollection(collection), VNOERROR);
        }
    });
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_P(AllocationFailureTest, CompilingAFormula) {
    const std::string text = "@If(Amount > 10; @UpperCase(Subject); @Text(Amount * 2) + City)";
    const uint32_t live = OSMemLiveHandles();
    // Shared by the two lambdas below: the call fills it and the undo frees it, before the next
    // run overwrites it.
    VHANDLE formula = VNULLHANDLE;
    const std::size_t failed = underEveryFailure(
        GetParam(),
        [&] {
            uint16_t length = 0;
            return VSFFormulaCompile(nullptr, 0, text.data(), static_cast<uint16_t>(text.size()),
                                     &formula, &length, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
        },
        [&] { OSMemFree(formula); });
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_P(AllocationFailureTest, ConvertingValuesToText) {
    const double value = 1234567.891;
    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    char buffer[80];
    uint16_t length = 0;
    // The number of failed runs is not checked here, so the test also holds when the conversions
    // allocate nothing.
    underEveryFailure(
        GetParam(),
        [&] {
            VSTATUS status =
                ConvertFLOATToText(nullptr, nullptr, &value, buffer, sizeof buffer - 1, &length);
            if (status == VNOERROR)
                status = ConvertTIMEDATEToText(nullptr, nullptr, &now, buffer, sizeof buffer - 1,
                                               &length);
            return status;
        },
        [] {});
    // The length outlives the runs, so this shows that a conversion did deliver text.
    EXPECT_GT(length, 0u);
}

TEST_P(AllocationFailureTest, ListingServers) {
    const uint32_t live = OSMemLiveHandles();
    VHANDLE list = VNULLHANDLE;
    const std::size_t failed = underEveryFailure(
        GetParam(), [&] { return NSGetServerList(nullptr, &list); }, [&] { OSMemFree(list); });
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_P(AllocationFailureTest, MakingTheMailBox) {
    const uint32_t live = OSMemLiveHandles();
    const std::string path = VMAIL_MAILBOX_PATH;
    // Every run starts without a mail box; one that is left behind lets everyone only deposit.
    const std::size_t failed = forEachAllocationFailure(GetParam(), [&](std::size_t n) {
        VSTATUS status;
        {
            // Declared before the guard and therefore destroyed after it: the handle is let go
            // when allocations work again. Swapping the two lines would put its release under the
            // failure as well.
            mail::DbHandle made;
            ArmedAllocations armed;
            // Inside the boundary every call that makes a mail box runs in.
            status = vantra::callBoundary([&] { return mail::openMailBox(path, made); });
        }
        EXPECT_THAT(status, AnyOf(VNOERROR, VERR_MEMORY)) << "allocation " << n;
        VHANDLE box = VNULLHANDLE, acl = VNULLHANDLE;
        // A failed run may leave no mail box at all, which is a valid outcome with nothing more to
        // check.
        if (VSFDbOpen(VMAIL_MAILBOX_PATH, &box) != VNOERROR) return;
        // Starts at a level other than the expected one, so an access list without a default entry
        // fails the check instead of passing unnoticed.
        uint16_t everyone = ACL_LEVEL_MANAGER;
        ASSERT_EQ(VSFDbReadACL(box, &acl), VNOERROR);
        ACLEnumEntries(
            acl,
            [](void *context, const char *name, uint16_t level, const ACL_ROLES *, uint16_t) {
                if (std::string(name) == ACL_DEFAULT_NAME)
                    *static_cast<uint16_t *>(context) = level;
                return VSTATUS{VNOERROR};
            },
            &everyone);
        // Checked after failed runs too: a box that exists must already have its restricted
        // access, since a later run of the platform would find and use it as it is.
        EXPECT_EQ(everyone, ACL_LEVEL_DEPOSITOR) << "allocation " << n;
        OSMemFree(acl);
        VSFDbClose(box);
        // The box is closed first and then deleted, so that the next run has to make it again from
        // the start.
        ASSERT_EQ(VSFDbDelete(VMAIL_MAILBOX_PATH), VNOERROR);
    });
    EXPECT_GT(failed, 0u);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationFailureTest, archivon_test::allocationFailureModes(),
                         archivon_test::allocationFailureName);

}  // namespace
}  // namespace vantra::test
