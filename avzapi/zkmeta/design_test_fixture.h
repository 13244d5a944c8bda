// Test support for the design services: design notes stored with the platform in an open
// database of the library.
#pragma once

#include <string>
#include <vector>

#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkdbase/database_fixture.h"
#include "zkmeta/design.h"

namespace zkapi_test {

class DesignTest : public ZKDatabaseTest {
  protected:
    void SetUp() override {
        ZKDatabaseTest::SetUp();
        handle_ = open("a.vsf");
        database_ = record(handle_);
        db_ = database_->vantraHandle;
    }
    void TearDown() override {
        ZKDatabaseClose(handle_, 0);
        ZKDatabaseTest::TearDown();
    }

    // A stored design note: class, title (one text, or a list of `entries`), "$Flags" (a summary
    // item unless `flagsInSummary` is false; none when null).
    NOTEID makeNote(uint16_t noteClass, const std::vector<std::string> &entries,
                    const char *flags = nullptr, bool flagsInSummary = true) const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
        EXPECT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass), VNOERROR);
        if (entries.size() == 1) {
            EXPECT_EQ(VSFItemSetText(note, "$TITLE", entries[0].c_str(), 65535), VNOERROR);
        } else {
            for (const std::string &entry : entries)
                EXPECT_EQ(VSFItemAppendTextList(note, "$TITLE", entry.c_str(),
                                                static_cast<uint16_t>(entry.size()), VTRUE),
                          VNOERROR);
        }
        if (flags != nullptr) {
            EXPECT_EQ(VSFItemAppend(note, flagsInSummary ? VITEM_SUMMARY : 0, "$Flags", 6,
                                    VTYPE_TEXT, flags, static_cast<uint32_t>(strlen(flags))),
                      VNOERROR);
        }
        return storeNote(note);
    }
    // Stores and closes a note made by the test; returns its note id.
    static NOTEID storeNote(VHANDLE note) {
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }
    NOTEID makeNote(uint16_t noteClass, const char *title, const char *flags = nullptr) const {
        return makeNote(noteClass, std::vector<std::string>{title}, flags);
    }

    // The entries of the note's "$TITLE" (a text is one entry).
    std::vector<std::string> titleOf(VHANDLE db, NOTEID id) const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        std::vector<std::string> entries;
        uint16_t type = 0;
        VSFItemInfo(note, "$TITLE", 6, nullptr, &type, nullptr, nullptr);
        const uint16_t count = VSFItemGetTextListEntries(note, "$TITLE");
        for (uint16_t i = 0; i < count; ++i) {
            char entry[300] = {};
            const uint16_t length = VSFItemGetTextListEntry(note, "$TITLE", i, entry, 299);
            entries.emplace_back(entry, length);
        }
        if (type == VTYPE_TEXT) entries.insert(entries.begin(), "(text)");
        VSFNoteClose(note);
        return entries;
    }

    ZKHANDLE handle_ = ZKNULLHANDLE;
    DATABASE *database_ = nullptr;
    VHANDLE db_ = 0;
};

}  // namespace zkapi_test
