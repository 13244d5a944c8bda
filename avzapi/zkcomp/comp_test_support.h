// Test support for the composite engine: record streams built byte by byte, composites over them
// and an initialised library with a platform note that plays the composites' document.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vantra/vantra.h"
#include "zkcomp/composite.h"
#include "zkcomp/composite_records.h"
#include "zkdbase/database.h"
#include "zksess/callframe.h"
#include "zksess/library_fixture.h"

namespace zkcomp_test {

using Bytes = std::vector<unsigned char>;

// A record with a 4-byte header, `length` bytes long (body zero), and its pad.
inline Bytes longRecord(uint16_t signature, uint32_t length) {
    Bytes r(length + (length & 1u), 0);
    r[0] = static_cast<unsigned char>(signature);
    r[1] = static_cast<unsigned char>(signature >> 8);
    r[2] = static_cast<unsigned char>(length);
    r[3] = static_cast<unsigned char>(length >> 8);
    return r;
}

// A text run (0xFF85) with the default font and its pad.
inline Bytes textRun(const std::string &text) {
    Bytes r = longRecord(0xFF85, static_cast<uint32_t>(8 + text.size()));
    r[4] = 0x0A;
    r[7] = 0x01;
    std::memcpy(r.data() + 8, text.data(), text.size());
    return r;
}

inline Bytes paragraph() {
    return {0x81, 0x02};
}

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A segment owning a heap copy of the bytes.
inline COMPSEGMENT *heapSegment(const Bytes &bytes) {
    COMPSEGMENT *segment = ZKICompNewSegment();
    segment->direct = static_cast<unsigned char *>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty()) std::memcpy(segment->direct, bytes.data(), bytes.size());
    segment->bytesUsed = static_cast<uint32_t>(bytes.size());
    segment->ownsMemory = 1;
    return segment;
}

// Frees every composite of the document, unwritten.
inline void freeComposites(SESSION *session, ZKICOMPDOC &document) {
    while (document.composites != nullptr) ZKICompDiscard(session, document.composites);
}

// The library initialised, a database with a new note, and a composite view of that note.
class CompositeTest : public zkapi_test::LibraryTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
        session = currentSession();
        ASSERT_EQ(VSFDbCreate("rich.vsf", 0, VFALSE), VNOERROR);
        VHANDLE titled = VNULLHANDLE;
        ASSERT_EQ(VSFDbOpen("rich.vsf", &titled), VNOERROR);
        ASSERT_EQ(VSFDbInfoSet(titled, "Files"), VNOERROR);
        VSFDbClose(titled);
        ASSERT_EQ(ZKDatabaseOpen(nullptr, "rich.vsf", 0, &dbHandle), ZKSUCCESS);
        database = ZKIFindDatabase(session, dbHandle);
        ASSERT_NE(database, nullptr);
        db = database->vantraHandle;
        ASSERT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        doc.note = note;
        doc.database = database;
    }
    void TearDown() override {
        freeComposites(session, doc);
        VSFNoteClose(note);
        ZKDatabaseClose(dbHandle, 0);
        LibraryTest::TearDown();
    }

    // A registered composite of the document over one heap segment per part.
    COMPOSITE *composite(std::initializer_list<Bytes> segments, const char *name = nullptr) {
        COMPOSITE *c = ZKICompNew(&doc, name);
        COMPSEGMENT **tail = &c->segments;
        for (const Bytes &bytes : segments) {
            *tail = heapSegment(bytes);
            tail = &(*tail)->next;
        }
        EXPECT_NE(_AddComposite(session, c), ZKNULLHANDLE);
        return c;
    }

    // A composite of text runs "1", "2", ... split into segments of the given sizes.
    ZKHANDLE runs(std::initializer_list<int> segmentSizes) {
        std::vector<Bytes> parts;
        int next = 1;
        for (int size : segmentSizes) {
            Bytes part;
            for (int i = 0; i < size; ++i) {
                const Bytes r = textRun(std::to_string(next++));
                part.insert(part.end(), r.begin(), r.end());
            }
            parts.push_back(part);
        }
        COMPOSITE *c = composite({});
        COMPSEGMENT **tail = &c->segments;
        for (const Bytes &p : parts) {
            *tail = heapSegment(p);
            tail = &(*tail)->next;
        }
        return c->link.handle;
    }
    // The texts of the composite's records, joined with commas.
    std::string texts(ZKHANDLE h) {
        std::string all;
        const uint32_t count = ZKCDRecordGetCount(h);
        for (uint32_t n = 1; n <= count; ++n) {
            // Room for the structure of any record type.
            union {
                ZKCDTEXT text;
                unsigned char any[512];
            } record{};
            uint32_t type = 0;
            EXPECT_EQ(ZKCDRecordGetPointer(h, n, &type, &record), ZKSUCCESS);
            if (!all.empty()) all += ",";
            all += type == 5 ? std::string(record.text.text, record.text.text_length)
                             : "#" + std::to_string(type);
        }
        return all;
    }
    uint32_t insertText(ZKHANDLE h, uint32_t at, const char *text) {
        ZKCDTEXT t{ZKFONTSTYLEDEFAULT, static_cast<uint32_t>(std::strlen(text)),
                   const_cast<char *>(text)};
        return ZKCDRecordInsert(h, at, 5, &t);
    }

    // The values (after the type word) of the note's items of the name, with their types.
    std::vector<std::pair<uint16_t, Bytes>> items(const char *name) {
        std::vector<std::pair<uint16_t, Bytes>> values;
        VBLOCKID item{};
        VBLOCKID value{};
        uint32_t length = 0;
        uint16_t type = 0;
        const auto nameLength = static_cast<uint16_t>(std::strlen(name));
        VSTATUS st = VSFItemInfo(note, name, nameLength, &item, &type, &value, &length);
        while (st == VNOERROR) {
            const auto *at =
                static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
            values.emplace_back(type, Bytes(at + 2, at + length));
            OSUnlockObject(value.pool);
            st = VSFItemInfoNext(note, item, name, nameLength, &item, &type, &value, &length);
        }
        return values;
    }

    SESSION *session = nullptr;
    ZKHANDLE dbHandle = ZKNULLHANDLE;
    DATABASE *database = nullptr;
    VHANDLE db = VNULLHANDLE;
    VHANDLE note = VNULLHANDLE;
    ZKICOMPDOC doc{};
};

}  // namespace zkcomp_test
