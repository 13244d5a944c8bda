// Test helpers for attachments: a database fixture with a folder for files, and small readers of
// "$FILE" items.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "store/store_test_support.h"
#include "vantra/vantra.h"

namespace vantra::test {

class AttachTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        std::filesystem::create_directories(files);
    }

    // Writes a file below `files` and gives its path.
    std::string source(const std::string &name, const std::string &bytes) {
        std::string path = files + "/" + name;
        writeFile(path, bytes);
        return path;
    }

    // Saves, closes and opens the note again; gives the new handle.
    VHANDLE reopen(VHANDLE db, VHANDLE note) {
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        VHANDLE again = VNULLHANDLE;
        EXPECT_EQ(VSFNoteOpen(db, id, 0, &again), VNOERROR);
        return again;
    }

    const std::string files = dir.file("files");
};

// The n-th "$FILE" item of a note (a zero BLOCKID when there is none).
inline VBLOCKID fileItem(VHANDLE note, int n = 0) {
    VBLOCKID item{};
    VSTATUS st = VSFItemInfo(note, "$FILE", 5, &item, nullptr, nullptr, nullptr);
    while (st == VNOERROR && n-- > 0)
        st = VSFItemInfoNext(note, item, "$FILE", 5, &item, nullptr, nullptr, nullptr);
    return st == VNOERROR ? item : VBLOCKID{};
}

// The value (type word first) of an item.
inline std::string itemValue(VHANDLE note, VBLOCKID item) {
    VBLOCKID value{};
    uint32_t length = 0;
    if (VSFItemQuery(note, item, nullptr, 0, nullptr, nullptr, nullptr, &value, &length) !=
        VNOERROR)
        return "";
    return valueAt(value, length);
}

// The file object record of a "$FILE" item and its name.
inline VFILEOBJECT fileRecord(VHANDLE note, VBLOCKID item, std::string *name = nullptr) {
    std::string value = itemValue(note, item);
    VFILEOBJECT record{};
    if (value.size() < 2u + ODSLength(ODS_FILEOBJECT)) return record;
    const void *at = value.data() + 2;
    ODSReadMemory(&at, ODS_FILEOBJECT, &record, 1);
    if (name != nullptr) *name = value.substr(2 + ODSLength(ODS_FILEOBJECT));
    return record;
}

// A "$FILE" value for a record and a name, in canonical form.
inline std::string fileValue(VFILEOBJECT record, const std::string &name) {
    record.fileNameLength = static_cast<uint16_t>(name.size());
    std::string value(2u + ODSLength(ODS_FILEOBJECT), '\0');
    value[0] = static_cast<char>(VTYPE_OBJECT);
    void *at = value.data() + 2;
    ODSWriteMemory(&at, ODS_FILEOBJECT, &record, 1);
    return value + name;
}

inline VSTATUS appendRaw(VHANDLE note, const char *name, const std::string &value) {
    uint16_t type = static_cast<uint16_t>(static_cast<unsigned char>(value[0]) |
                                          (static_cast<unsigned char>(value[1]) << 8));
    return VSFItemAppend(note, 0, name, static_cast<uint16_t>(std::strlen(name)), type,
                         value.data() + 2, static_cast<uint32_t>(value.size() - 2));
}

}  // namespace vantra::test
