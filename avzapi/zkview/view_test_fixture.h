// Test support for views: the library running under an ID that can sign, and a three-column
// view of orders ready to create.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "vantra/vacl.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "zkmeta/design_test_fixture.h"
#include "zkview/viewspec.h"

namespace zkapi_test {

class ViewTest : public SigningDesignTest {
  protected:
    // "Sales\Orders": Region categorised (case-blind), Subject descending with Region as its
    // secondary sort, Amount as a number with a sum total.
    void ordersView() {
        view_ = ZKVIEW_DEFAULT;
        std::strcpy(view_.name, "Orders");
        std::strcpy(view_.menuName, "Sales");
        view_.flags = ZKVIEWF_SHOW_CONFLICT | ZKVIEWF_EXTEND_LAST_COL;
        view_.open = 2;
        view_.refresh = 3;
        view_.heading = 2;
        view_.unread = ZKVIEWUNREAD_MAIN;
        view_.headingLines = 2;
        view_.rowLines = 3;
        view_.spacing = 2;
        view_.backgroundColor = ZKCOLOR_YELLOW;
        view_.alternateColor = ZKCOLOR_CYAN;
        view_.fonts[1] = 0x0200000C;
        view_.extendedSetting = 0x1234;
        view_.selectionFormula = const_cast<char *>("SELECT Form = \"Order\" | @IsResponseDoc");
        columns_.assign(3, ZKCOLUMN_DEFAULT);
        columns_[0].formula = const_cast<char *>("Region");
        columns_[0].sort = 4;
        columns_[0].flags = ZKCOLUMNF_CASE_INSTV | ZKCOLUMNF_SHOW_TWISTIE;
        columns_[0].width = 12;
        std::strcpy(columns_[0].title, "Region");
        columns_[1].formula = const_cast<char *>("Subject");
        columns_[1].sort = 3;
        columns_[1].action = 0x300;
        columns_[1].secondarySortColumn = 1;
        columns_[1].secondarySort = 1;
        columns_[1].headingAlignment = 2;
        columns_[1].columnAlignment = 1;
        std::strcpy(columns_[1].title, "Subject");
        columns_[2].formula = const_cast<char *>("Amount");
        columns_[2].totals = 1;
        columns_[2].valueType = ZKTYPE_NUMBER;
        columns_[2].format.digits = 2;
    }

    NOTEID createView(ZKSTATUS expected = ZKSUCCESS) {
        NOTEID id = 0;
        EXPECT_EQ(ZKViewCreate(handle_, &view_, static_cast<uint32_t>(columns_.size()),
                               columns_.data(), &id),
                  expected);
        return id;
    }

    // The value of an item of the stored note, type word included; empty when there is none.
    std::vector<unsigned char> itemBytes(NOTEID id, const char *name, uint16_t *flags = nullptr) {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
        VBLOCKID item{}, value{};
        uint32_t length = 0;
        std::vector<unsigned char> bytes;
        if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), &item, nullptr,
                        &value, &length) == VNOERROR) {
            const auto *p = static_cast<const unsigned char *>(OSLockObject(value.pool));
            bytes.assign(p + value.offset, p + value.offset + length);
            OSUnlockObject(value.pool);
            if (flags != nullptr)
                VSFItemQuery(note, item, nullptr, 0, nullptr, flags, nullptr, nullptr, nullptr);
        }
        VSFNoteClose(note);
        return bytes;
    }

    ZKVIEW view_{};
    std::vector<ZKCOLUMN> columns_;
};

}  // namespace zkapi_test
