// Test fixture for databases: a fresh directory with a VANTRA.INI whose data directory is its
// "data" folder, the platform started on it, and small helpers for notes and items.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime_test_support.h"
#include "vantra/vantra.h"

namespace vantra::test {

class DatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stopPlatform();
        std::filesystem::create_directories(data);
        writeFile(ini, "Directory=data\nServerName=CN=Server One/O=Org\n");
        std::string argument = "=" + ini;
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
    }
    void TearDown() override { stopPlatform(); }

    // Creates and opens a database; the handle is closed with the fixture.
    VHANDLE createOpen(const std::string &path) {
        EXPECT_EQ(VSFDbCreate(path.c_str(), 0, VFALSE), VNOERROR);
        return open(path);
    }
    VHANDLE open(const std::string &path) {
        VHANDLE db = VNULLHANDLE;
        EXPECT_EQ(VSFDbOpen(path.c_str(), &db), VNOERROR) << path;
        return db;
    }

    TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    const std::string data = dir.file("data");
};

// A database "test.vsf" and a new note in it, closed with the fixture.
class NewNoteTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("test.vsf");
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    }
    void TearDown() override {
        VSFNoteClose(note);
        VSFDbClose(db);
        DatabaseTest::TearDown();
    }

    VHANDLE db = VNULLHANDLE;
    VHANDLE note = VNULLHANDLE;
};

// Appends a text item.
inline VSTATUS appendText(VHANDLE note, std::string_view name, std::string_view text,
                          uint16_t flags = VITEM_SUMMARY) {
    return VSFItemAppend(note, flags, name.data(), static_cast<uint16_t>(name.size()), VTYPE_TEXT,
                         text.data(), static_cast<uint32_t>(text.size()));
}

// Saves a new note of `noteClass` with a "Subject" item; gives its id.
inline NOTEID saveSubject(VHANDLE db, std::string_view subject,
                          uint16_t noteClass = VNOTE_CLASS_DOCUMENT) {
    VHANDLE note = VNULLHANDLE;
    EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
    EXPECT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass), VNOERROR);
    EXPECT_EQ(appendText(note, "Subject", subject), VNOERROR);
    EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    NOTEID id = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    VSFNoteClose(note);
    return id;
}

// The bytes of a value named by its BLOCKID (type word first).
inline std::string valueAt(VBLOCKID value, uint32_t length) {
    const char *base = static_cast<const char *>(OSLockObject(value.pool));
    if (base == nullptr) return "<no block>";
    std::string bytes(base + value.offset, length);
    OSUnlockObject(value.pool);
    return bytes;
}

// The text of the first item of that name read through VSFItemInfo ("<none>" when absent).
inline std::string textOf(VHANDLE note, std::string_view name) {
    VBLOCKID value{};
    uint32_t length = 0;
    uint16_t type = 0;
    if (VSFItemInfo(note, name.data(), static_cast<uint16_t>(name.size()), nullptr, &type, &value,
                    &length) != VNOERROR)
        return "<none>";
    return valueAt(value, length).substr(2);
}

// A new ID table holding `ids` (the caller destroys it).
inline VHANDLE idTableOf(const std::vector<NOTEID> &ids) {
    VHANDLE table = VNULLHANDLE;
    EXPECT_EQ(IDCreateTable(4, &table), VNOERROR);
    for (NOTEID id : ids) EXPECT_EQ(IDInsert(table, id, nullptr), VNOERROR);
    return table;
}

// Item names in item order.
inline std::vector<std::string> itemNames(VHANDLE note) {
    std::vector<std::string> names;
    VSFItemScan(
        note,
        [](uint16_t, const char *name, uint16_t length, const void *, uint32_t, void *context) {
            static_cast<std::vector<std::string> *>(context)->emplace_back(name, length);
            return VSTATUS{VNOERROR};
        },
        &names);
    return names;
}

}  // namespace vantra::test
