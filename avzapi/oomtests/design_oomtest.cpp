// Design notes and the views, forms and rich text built on them under allocation failure: a run
// whose allocation fails reports running out of memory (never that the view, form or field is
// missing or damaged), leaves nothing behind, and the same call succeeds afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "oomtests/oom_calls.h"
#include "vantra/vmem.h"
#include "zkform/form_test_fixture.h"
#include "zkview/view_test_fixture.h"

namespace zkapi_test {
namespace {

using archivon_test::AllocationFailure;

// For a run that ends by closing what it opened (which records nothing more on success): the
// status of its calls must be one acceptedUnderFailure().
template <class Call>
std::size_t statusUnderEveryFailure(AllocationFailure mode, Call call) {
    // The recorded error, the unnamed second argument, is not compared: the run is judged by the
    // status it returns, so a close that follows a failed call cannot upset the check.
    return runUnderEveryFailure(mode, call, [](uint32_t status, ZKSTATUS) {
        EXPECT_THAT(status, acceptedUnderFailure());
    });
}

// Holds one view and one form, made once per test with no failure armed. The tests read them
// through onDatabase(), which makes every run load the design again.
class DesignAllocationTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ordersView();
        viewId_ = createView();
        // A fatal failure in SetUp() keeps the test body from running, so the tests can rely on a
        // view id that is not 0.
        ASSERT_NE(viewId_, 0u);
        FieldDef subject{"Subject"};
        subject.defaultFormula = "\"none\"";
        subject.validation = "@If(Subject = \"\"; @Failure(\"empty\"); @Success)";
        // The form's body holds two fields with a paragraph between them: Subject, which carries a
        // default and a validation formula, and Region, which has neither. The field test later
        // asks for Region by name.
        archivon_test::DesignNote form = archivon_test::formNote(
            {"Order"}, nullptr, {join({fieldRecord(subject), paragraph(), fieldRecord({"Region"})})});
        // The window title is stored as a compiled formula, so the form note carries a formula of
        // its own besides those of the field.
        form.items.push_back({"$WindowTitle", VTYPE_FORMULA, compile("\"Order \" + Subject")});
        formId_ = makeDesignNote(form);
        uint32_t on = 1;
        ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_FETCH_DESIGN_FORMULA, &on), ZKSUCCESS);
    }

    // Runs `work` on the database with its design read afresh: the kept specs are dropped first
    // (which frees, and so never fails).
    template <class Work>
    uint32_t onDatabase(Work work) const {
        // The chain is taken by reference, so moving it on unhooks each spec from dbInfo itself
        // and every list ends up null. A copy of the pointer would leave dbInfo pointing at
        // released specs.
        for (ZKIDESIGNSPEC *&chain : database_->dbInfo->specs) {
            while (chain != nullptr) {
                ZKIDESIGNSPEC *spec = chain;
                // The next pointer is read before the release, because the spec may not be touched
                // afterwards.
                chain = spec->next;
                spec->release(spec);
            }
        }
        // Hands back the status of `work` unchanged, so the helper can stand inside a call under
        // test. Without the dropping above, a later run could find specs kept by an earlier one
        // and no longer reach the allocations made while reading them.
        return work(handle_);
    }

    NOTEID viewId_ = 0;
    NOTEID formId_ = 0;
};

TEST_F(DesignAllocationTest, ReadingViewsAndColumns) {
    // Counted after SetUp(), so what the fixture itself holds is not taken for something left
    // behind.
    const uint32_t live = OSMemLiveHandles();
    for (const AllocationFailure mode : kFailureModes) {
        EXPECT_GT(underEveryFailure(mode,
                                    [&] {
                                        return onDatabase([&](ZKHANDLE db) {
                                            ZKVIEW view{};
                                            // Each later call runs only if the one before it
                                            // succeeded, so the run returns the first failure. If
                                            // the column listing runs out of memory, the fetch of
                                            // column 2 is skipped and cannot cover that status
                                            // with its own.
                                            uint32_t status = ZKViewFetch(db, viewId_, &view);
                                            ZKCOLUMN column{};
                                            uint32_t number = 0;
                                            if (status == ZKSUCCESS)
                                                status = ZKColumnList(db, viewId_, ZKLIST_FIRST,
                                                                      &number, &column);
                                            if (status == ZKSUCCESS)
                                                status = ZKColumnFetch(db, viewId_, 2, &column);
                                            return status;
                                        });
                                    }),
                  0u);
    }
    // One more read with no failure armed, after both modes, must give plain success: a failed
    // read may not leave the view marked as missing or damaged.
    EXPECT_EQ(onDatabase([&](ZKHANDLE db) {
                  ZKVIEW view{};
                  return ZKViewFetch(db, viewId_, &view);
              }),
              ZKSUCCESS);
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_F(DesignAllocationTest, OpeningAViewInAnIndex) {
    const uint32_t live = OSMemLiveHandles();
    for (const AllocationFailure mode : kFailureModes) {
        // This run ends with a close, so it is judged by statusUnderEveryFailure(), on its
        // returned status alone.
        EXPECT_GT(statusUnderEveryFailure(mode,
                                    [&] {
                                        return onDatabase([&](ZKHANDLE db) {
                                            ZKHANDLE index = ZKNULLHANDLE;
                                            uint32_t status = ZKIndexOpen(db, &index);
                                            if (status == ZKSUCCESS)
                                                status = ZKIndexOpenView(index, 0, viewId_, 0);
                                            // The index is closed whenever it was opened, also
                                            // when opening the view in it failed. The result of
                                            // the close is not stored, so `status` still tells
                                            // what went wrong before.
                                            if (index != ZKNULLHANDLE) ZKIndexClose(index);
                                            return status;
                                        });
                                    }),
                  0u);
    }
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_F(DesignAllocationTest, ReadingFormsAndFields) {
    const uint32_t live = OSMemLiveHandles();
    for (const AllocationFailure mode : kFailureModes) {
        // These calls open no handle that would need closing, so the run ends with the call that
        // failed or with the last fetch.
        EXPECT_GT(underEveryFailure(mode,
                                    [&] {
                                        return onDatabase([&](ZKHANDLE db) {
                                            ZKFORM form{};
                                            uint32_t status = ZKFormFetch(db, formId_, &form);
                                            ZKFIELD field{};
                                            if (status == ZKSUCCESS)
                                                status =
                                                    ZKFieldList(db, formId_, ZKLIST_FIRST, &field);
                                            if (status == ZKSUCCESS)
                                                status = ZKFieldFetch(db, formId_, "Region", &field);
                                            return status;
                                        });
                                    }),
                  0u);
    }
    EXPECT_EQ(OSMemLiveHandles(), live);
}

TEST_F(DesignAllocationTest, WritingAndReadingRichText) {
    const uint32_t live = OSMemLiveHandles();
    for (const AllocationFailure mode : kFailureModes) {
        EXPECT_GT(statusUnderEveryFailure(mode,
                                    [&] {
                                        return onDatabase([&](ZKHANDLE db) {
                                            // Both handles start null, so the end of the run can
                                            // tell whether the document was ever created.
                                            ZKHANDLE document = ZKNULLHANDLE;
                                            uint32_t status = ZKDocumentCreate(db, 0, &document);
                                            ZKHANDLE body = ZKNULLHANDLE;
                                            if (status == ZKSUCCESS)
                                                status = ZKCompositeCreate(document, "Body", &body);
                                            ZKCDBUTTON button = ZKCDBUTTON_DEFAULT;
                                            // The button record points at this array instead of
                                            // holding the text, so the array must live until the
                                            // insert has returned.
                                            char label[] = "Go";
                                            button.text = label;
                                            if (status == ZKSUCCESS)
                                                status = ZKCompositeInsertButton(body, 0, &button,
                                                                                 "@Success");
                                            // The composite is closed after writing and then
                                            // opened again, so the record is read back from the
                                            // document's item and not through the handle that
                                            // wrote it. The variable `body` is used for both
                                            // handles in turn.
                                            if (status == ZKSUCCESS)
                                                status = ZKCompositeClose(body, 0);
                                            if (status == ZKSUCCESS)
                                                status = ZKCompositeOpen(document, "Body", &body);
                                            char text[64];
                                            // The record's last member points at `text`, which
                                            // gives the fetch a place for the characters. The
                                            // buffer must outlive the call.
                                            ZKCDHOTSPOT hotspot{0, 0, 0, text};
                                            uint32_t type = 14;
                                            if (status == ZKSUCCESS)
                                                status = ZKCDRecordFetch(body, 1, &type, &hotspot);
                                            if (status == ZKSUCCESS)
                                                status = ZKCompositeClose(body, 0);
                                            // Runs on success and failure alike. A run that fails
                                            // while the composite is open never closes `body`, so
                                            // the count after the loop also requires that closing
                                            // the document releases its composite. Discarding the
                                            // changes keeps the document out of the database, and
                                            // the next run starts from the same state.
                                            if (document != ZKNULLHANDLE)
                                                ZKDocumentClose(document,
                                                                ZKDOCWRITEF_DISCARD_CHANGES);
                                            return status;
                                        });
                                    }),
                  0u);
    }
    // Compared once, after both modes, so a single handle lost in any of the runs shows here,
    // though not which run lost it.
    EXPECT_EQ(OSMemLiveHandles(), live);
}

}  // namespace
}  // namespace zkapi_test
