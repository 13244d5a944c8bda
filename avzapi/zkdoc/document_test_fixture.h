// Test support for documents: forms with every kind of field (default, translation and
// validation formulas), and reading what a document holds in memory and what its note stored.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "zkdoc/document.h"
#include "zkform/form_test_fixture.h"

namespace zkapi_test {

struct DocField {
    std::string name;
    uint32_t flags = ZKFIELDF_EDITABLE;
    uint16_t type = VTYPE_TEXT;
    std::string formula;  // default value, or the computed field's formula
    std::string translation;
    std::string validation;
};

// A current-layout field record with all three formulas.
inline Bytes docFieldRecord(const DocField &f) {
    return fieldRecord({.name = f.name,
                        .flags = f.flags,
                        .type = f.type,
                        .defaultFormula = f.formula,
                        .translation = f.translation,
                        .validation = f.validation});
}

class DocumentTest : public FormTest {
  protected:
    NOTEID makeDocForm(const std::string &name, const std::vector<DocField> &fields) const {
        std::vector<Bytes> records;
        for (const DocField &f : fields) records.push_back(docFieldRecord(f));
        return makeForm(name, records);
    }

    // The database's options are copied at its open: these change them for `handle_`.
    void setOption(uint32_t code, uint32_t value) const {
        ASSERT_EQ(ZKDatabaseSetProperty(handle_, code, &value), ZKSUCCESS);
    }

    static DOCUMENT *doc(ZKHANDLE handle) { return ZKIFindDocument(currentSession(), handle); }

    static VHANDLE noteOf(ZKHANDLE handle) {
        uint16_t note = 0;
        EXPECT_EQ(ZKDocumentGetVantraHandle(handle, 0x40000000u, &note), ZKSUCCESS);
        return note;
    }

    // An item's text as the platform reads it ("<none>" when absent).
    static std::string textOf(VHANDLE note, const char *name) {
        if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), nullptr, nullptr,
                        nullptr, nullptr) != VNOERROR)
            return "<none>";
        char text[512] = {};
        VSFItemGetText(note, name, text, sizeof text);
        return text;
    }
    static std::string memoryText(ZKHANDLE handle, const char *name) {
        return textOf(noteOf(handle), name);
    }
    std::string storedText(NOTEID id, const char *name) const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
        std::string text = textOf(note, name);
        VSFNoteClose(note);
        return text;
    }
    // The note's save count: an unchanged document is not stored again.
    uint32_t sequenceOf(NOTEID id) const {
        OID oid{};
        EXPECT_EQ(VSFDbGetNoteInfo(db_, id, &oid, nullptr, nullptr), VNOERROR);
        return oid.sequence;
    }

    // A stored data document with these text items.
    NOTEID makeDocument(const std::vector<std::pair<std::string, std::string>> &items) const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteCreate(db_, &note), VNOERROR);
        for (const auto &[name, value] : items)
            EXPECT_EQ(VSFItemSetText(note, name.c_str(), value.c_str(), 65535), VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }

    static void setNumber(ZKHANDLE handle, const char *name, double value) {
        const VHANDLE note = noteOf(handle);
        while (VSFItemDelete(note, name, static_cast<uint16_t>(std::strlen(name))) == VNOERROR) {
        }
        unsigned char bytes[8];
        uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
        ASSERT_EQ(VSFItemAppend(note, VITEM_SUMMARY, name, static_cast<uint16_t>(std::strlen(name)),
                                VTYPE_NUMBER, bytes, 8),
                  VNOERROR);
        doc(handle)->comp.modified = 1;
    }

    // A number item's value, or -1 when the note has no number of that name.
    static double numberOf(VHANDLE note, const char *name) {
        VBLOCKID value{};
        uint16_t type = 0;
        if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), nullptr, &type,
                        &value, nullptr) != VNOERROR ||
            type != VTYPE_NUMBER)
            return -1;
        const auto *bytes =
            static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= uint64_t{bytes[2 + i]} << (8 * i);
        OSUnlockObject(value.pool);
        double number = 0;
        std::memcpy(&number, &bits, 8);
        return number;
    }

    ZKHANDLE openDoc(NOTEID id) const {
        ZKHANDLE handle = ZKNULLHANDLE;
        EXPECT_EQ(ZKDocumentOpen(handle_, id, 0, &handle), ZKSUCCESS) << id;
        return handle;
    }
    ZKHANDLE createDoc(NOTEID formId) const {
        ZKHANDLE handle = ZKNULLHANDLE;
        EXPECT_EQ(ZKDocumentCreate(handle_, formId, &handle), ZKSUCCESS) << formId;
        return handle;
    }
    // Changes an item through the lent note and marks the document changed, as the item calls do.
    static void setText(ZKHANDLE handle, const char *name, const char *value) {
        ASSERT_EQ(VSFItemSetText(noteOf(handle), name, value, 65535), VNOERROR);
        doc(handle)->comp.modified = 1;
    }
};

}  // namespace zkapi_test
