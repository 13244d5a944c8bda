// Test support for folders: a database with the view "Sales\Orders", a folder "Inbox" made from
// it, and three order documents not filed anywhere.
#pragma once

#include <gtest/gtest.h>

#include "vantra/vnote.h"
#include "zkview/view_test_fixture.h"

namespace zkapi_test {

class FolderTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ordersView();
        viewId_ = createView();
        ASSERT_NE(viewId_, 0u);
        ASSERT_EQ(ZKFolderCreateFromViewFolder(handle_, 0, viewId_, 0, "Inbox", &folderId_),
                  ZKSUCCESS);
        for (NOTEID &doc : docs_) doc = storeDocument();
    }

    NOTEID storeDocument() const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
        EXPECT_EQ(VSFItemSetText(note, "Form", "Order", 65535), VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        EXPECT_EQ(VSFNoteGetInfo(note, VNOTE_INFO_ID, &id), VNOERROR);
        VSFNoteClose(note);
        return id;
    }

    NOTEID viewId_ = 0;
    NOTEID folderId_ = 0;
    NOTEID docs_[3] = {};
};

}  // namespace zkapi_test
