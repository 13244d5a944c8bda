// Test support for the design services: design notes stored with the platform in an open
// database of the library.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/design_notes.h"
#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "zkdbase/database_fixture.h"
#include "zkmeta/design.h"
#include "zksupp/users/id_test_support.h"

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
        archivon_test::DesignNote note;
        note.noteClass = noteClass;
        note.title = entries;
        if (flags != nullptr) note.flags = flags;
        note.flagsInSummary = flagsInSummary;
        return makeDesignNote(note);
    }
    // Stores a design note given whole; returns its note id. A private note is the ID in use's:
    // it gets the owner item the store asks of it unless the test gives its own.
    NOTEID makeDesignNote(const archivon_test::DesignNote &given) const {
        archivon_test::DesignNote note = given;
        bool owned = false;
        for (const archivon_test::DesignItem &item : note.items)
            owned = owned || (item.flags & VITEM_READERS) != 0;
        char owner[VSEC_NAME_SIZE] = {};
        if ((note.noteClass & VNOTE_CLASS_PRIVATE) != 0 && !owned &&
            SECKFMGetUserName(owner) == VNOERROR) {
            const std::string name(owner);
            note.items.push_back(
                {"$Readers", VTYPE_TEXT, {name.begin(), name.end()}, VITEM_SUMMARY | VITEM_READERS});
        }
        NOTEID id = 0;
        EXPECT_EQ(archivon_test::writeDesignNote(db_, note, &id), VNOERROR);
        return id;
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

// Design tests running under an ID that can sign ("CN=Server One/O=Org", registered by the test).
class SigningDesignTest : public DesignTest {
  protected:
    void SetUp() override {
        DesignTest::SetUp();
        // Registering makes keys, which takes a while: the ID file is made once and copied.
        static std::string serverId;
        char data[VMAXPATH] = {};
        OSGetDataDirectory(data);
        const std::string path = std::string(data) + "/server.id";
        if (serverId.empty()) {
            registerServerIds();
            std::ifstream in(path, std::ios::binary);
            serverId.assign(std::istreambuf_iterator<char>(in), {});
        } else {
            std::ofstream(path, std::ios::binary) << serverId;
        }
        ASSERT_FALSE(serverId.empty());
        ASSERT_EQ(OSSetEnvironmentVariable("KeyFileName", "server.id"), VNOERROR);
    }
    void TearDown() override {
        OSSetEnvironmentVariable("KeyFileName", "");
        DesignTest::TearDown();
    }
};

}  // namespace zkapi_test
