// The record calls: listing across changes, inserting, replacing and deleting records across
// segments, reading records, and document links.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testsupport/design_notes.h"
#include "zkcomp/cdrecord.h"
#include "zkcomp/comp_test_support.h"
#include "zkcomp/compconvert.h"

namespace {

using namespace zkcomp_test;

class RecordCallsTest : public CompositeTest {
  protected:
    // Passes the wanted type by value and drops the type found, so a test can list in one
    // expression and check the record number alone.
    uint32_t list(ZKHANDLE h, uint32_t mode, uint32_t wanted = 0, uint32_t *number = nullptr) {
        uint32_t type = wanted;
        return ZKCDRecordList(h, mode, &type, number);
    }
};

TEST_F(RecordCallsTest, ListingModes) {
    const ZKHANDLE empty = composite({})->link.handle;
    EXPECT_EQ(list(empty, ZKLIST_FIRST), ZKFAIL_END_OF_DATA);
    // Two segments holding the text runs 1, 2 and then 3. The insert at 2 below falls inside the
    // first and splits it.
    const ZKHANDLE h = runs({2, 1});
    ASSERT_EQ(insertText(h, 2, "p"), ZKSUCCESS);
    ASSERT_EQ(ZKCDRecordInsert(h, 3, 4, nullptr), ZKSUCCESS);  // a paragraph start
    EXPECT_EQ(texts(h), "1,p,#4,2,3");
    uint32_t number = 0;
    // The last text run is record 5, behind the paragraph start at 3, so the search must go on
    // past records of another type.
    EXPECT_EQ(list(h, ZKLIST_LAST, 5, &number), ZKSUCCESS);
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(list(h, ZKLIST_FIRST, 4, &number), ZKSUCCESS);
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(list(h, ZKLIST_CURRENT, 4, &number), ZKSUCCESS);
    EXPECT_EQ(number, 3u);
    // A refused type fails but leaves the listing on record 3. The next step for type 4 therefore
    // searches from record 4 on and finds nothing.
    EXPECT_EQ(list(h, ZKLIST_CURRENT, 5), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(list(h, ZKLIST_NEXT, 4), ZKFAIL_END_OF_DATA);
    // A fruitless search for the last record gives ZKFAIL_DATA_UNAVAIL, unlike a forward search,
    // which gives ZKFAIL_END_OF_DATA.
    EXPECT_EQ(list(h, ZKLIST_LAST, 9), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(list(h, ZKLIST_PREVIOUS), ZKFAIL_NO_ACTION);
    EXPECT_EQ(list(h, 7), ZKFAIL_ILLEGAL_ENUM);
    uint32_t type = 0;
    EXPECT_EQ(ZKCDRecordList(h, ZKLIST_FIRST, nullptr, nullptr), ZKFAIL_NULL_PARAMETER);
    EXPECT_EQ(ZKCDRecordList(0x3FFFFF, ZKLIST_FIRST, &type, nullptr), ZKFAIL_INVALID_COMPOSITE);
}

TEST_F(RecordCallsTest, ListingGoesOnAfterInsertsUpdatesAndDeletes) {
    const ZKHANDLE h = runs({3, 3});
    uint32_t number = 0;
    ASSERT_EQ(list(h, ZKLIST_FIRST), ZKSUCCESS);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(list(h, ZKLIST_NEXT), ZKSUCCESS);  // record 4
    // The insert lies before the current record, which moves from 4 to 5, so the next step must
    // give 6 and not 5 a second time.
    ASSERT_EQ(insertText(h, 2, "x"), ZKSUCCESS);
    ASSERT_EQ(list(h, ZKLIST_NEXT, 0, &number), ZKSUCCESS);
    EXPECT_EQ(number, 6u);  // the old record 5
    // Replacing the current record keeps its place in the listing.
    ZKCDTEXT t{ZKFONTSTYLEDEFAULT, 1, const_cast<char *>("u")};
    ASSERT_EQ(ZKCDRecordUpdate(h, 6, 5, &t), ZKSUCCESS);
    ASSERT_EQ(list(h, ZKLIST_CURRENT, 0, &number), ZKSUCCESS);
    EXPECT_EQ(number, 6u);
    ASSERT_EQ(list(h, ZKLIST_NEXT, 0, &number), ZKSUCCESS);
    EXPECT_EQ(number, 7u);
    // Deleting the current record and the one before: the listing goes on after them.
    ASSERT_EQ(ZKCDRecordDelete(h, 6, 2), ZKSUCCESS);
    EXPECT_EQ(texts(h), "1,x,2,3,4");
    EXPECT_EQ(list(h, ZKLIST_NEXT, 0, &number), ZKFAIL_END_OF_DATA);
    ASSERT_EQ(list(h, ZKLIST_FIRST), ZKSUCCESS);
    // Deleting the first record while it is current leaves no record before it, so the current
    // number becomes 0 and the listing starts afresh.
    ASSERT_EQ(ZKCDRecordDelete(h, 1, 1), ZKSUCCESS);
    ASSERT_EQ(list(h, ZKLIST_NEXT, 0, &number), ZKSUCCESS);
    EXPECT_EQ(number, 1u);  // "x", now first
}

// A caller built before the paragraph definition's list kind and the document link's kind writes
// and reads both records in its own layout; a current caller reads what it wrote in the current
// one.
TEST_F(RecordCallsTest, OlderCallersWriteAndReadTheOlderLayouts) {
    const ZKHANDLE h = runs({1});
    const uint32_t version = session->interfaceVersion;
    // From here on the session counts as an older caller, and the calls take and fill the older
    // structures.
    session->interfaceVersion = 0x30000;
    ZKICDPABDEFOLD pab{};
    pab.pab_id = 7;
    pab.justification = 2;
    // The last layout word and the first tab are set because a field copied to the wrong place
    // would show up there.
    pab.layout[5] = 1440;
    pab.tab_count = 1;
    pab.tabs[0] = 720;
    ASSERT_EQ(ZKCDRecordInsert(h, 2, 2, &pab), ZKSUCCESS);
    char comment[] = "see";
    ZKICDDOCLINKOLD link{{1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10}, 3, comment};
    ASSERT_EQ(ZKCDRecordInsert(h, 3, 6, &link), ZKSUCCESS);
    // Replacing a record must convert the older layout just as inserting does; the changed
    // justification proves that the second write arrived.
    pab.justification = 1;
    ASSERT_EQ(ZKCDRecordUpdate(h, 2, 2, &pab), ZKSUCCESS);

    ZKICDPABDEFOLD pabBack{};
    uint32_t type = 0;
    ASSERT_EQ(ZKCDRecordFetch(h, 2, &type, &pabBack), ZKSUCCESS);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(pabBack.pab_id, 7u);
    EXPECT_EQ(pabBack.justification, 1u);
    EXPECT_EQ(pabBack.layout[5], 1440u);
    EXPECT_EQ(pabBack.tab_count, 1u);
    EXPECT_EQ(pabBack.tabs[0], 720);
    char out[8] = "";
    ZKICDDOCLINKOLD linkBack{};
    // Fetching copies the comment, so the buffer must be in place before the call.
    linkBack.comment = out;
    type = 0;
    ASSERT_EQ(ZKCDRecordFetch(h, 3, &type, &linkBack), ZKSUCCESS);
    EXPECT_EQ(type, 6u);
    EXPECT_EQ(linkBack.replica_id[1], 2u);
    EXPECT_EQ(linkBack.view_unid[0], 3u);
    EXPECT_EQ(linkBack.document_unid[3], 10u);
    EXPECT_EQ(linkBack.comment_length, 3u);
    EXPECT_STREQ(out, "see");
    // No buffer is set here: in pointer mode the call fills in the comment pointer itself.
    ZKICDDOCLINKOLD inPlace{};
    type = 6;
    ASSERT_EQ(ZKCDRecordGetPointer(h, 3, &type, &inPlace), ZKSUCCESS);
    EXPECT_EQ(inPlace.document_unid[0], 7u);
    ASSERT_NE(inPlace.comment, nullptr);
    // Compared by its length, because a text inside a record need not end in a NUL.
    EXPECT_EQ(std::string(inPlace.comment, inPlace.comment_length), "see");

    // Back to the current version, so the records written by the older caller are now read in the
    // current layout.
    session->interfaceVersion = version;
    ZKCDPABDEF current{};
    type = 0;
    ASSERT_EQ(ZKCDRecordFetch(h, 2, &type, &current), ZKSUCCESS);
    // The older caller had no way to give a list kind, so the conversion's 0 must come back.
    EXPECT_EQ(current.list_kind, 0u);
    EXPECT_EQ(current.justification, 1u);
    EXPECT_EQ(current.layout[5], 1440u);
    EXPECT_EQ(current.tabs[0], 720);
    ZKCDDOCLINK currentLink{};
    currentLink.comment = out;
    type = 0;
    ASSERT_EQ(ZKCDRecordFetch(h, 3, &type, &currentLink), ZKSUCCESS);
    EXPECT_EQ(currentLink.replica_id[0], 1u);
    EXPECT_EQ(currentLink.document_unid[3], 10u);
    EXPECT_STREQ(out, "see");
}

TEST_F(RecordCallsTest, InsertUpdateAndDeleteAcrossSegments) {
    const ZKHANDLE three = runs({3});
    EXPECT_EQ(insertText(three, 0, "a"), ZKSUCCESS);
    EXPECT_EQ(texts(three), "1,2,3,a");
    // Four records are present, so 6 would leave a gap, while 5 is simply another way to append.
    EXPECT_EQ(insertText(three, 6, "b"), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(insertText(three, 5, "b"), ZKSUCCESS);
    EXPECT_EQ(texts(three), "1,2,3,a,b");

    const ZKHANDLE split = runs({3, 2});
    // Records 2 and 3 end the first segment. The split leaves record 1 alone, and the piece with
    // the two deleted records goes as a whole.
    ASSERT_EQ(ZKCDRecordDelete(split, 2, 2), ZKSUCCESS);
    EXPECT_EQ(texts(split), "1,4,5");
    EXPECT_EQ(ZKCDRecordDelete(split, 1, 0), ZKFAIL_NO_ACTION);
    EXPECT_EQ(ZKCDRecordDelete(split, 4, 1), ZKFAIL_DATA_UNAVAIL);
    // Two records are left from number 2 on; asking for nine removes those two and succeeds.
    ASSERT_EQ(ZKCDRecordDelete(split, 2, 9), ZKSUCCESS);  // the rest
    EXPECT_EQ(texts(split), "1");

    // Replacing the only record of a segment frees that segment.
    const ZKHANDLE single = runs({2, 1, 2});
    COMPOSITE *c = _GetComposite(session, single);
    // Kept to compare addresses later and not followed again, as the update frees the segment.
    COMPSEGMENT *lonely = c->segments->next;
    ZKCDTEXT t{ZKFONTSTYLEDEFAULT, 1, const_cast<char *>("z")};
    ASSERT_EQ(ZKCDRecordUpdate(single, 3, 5, &t), ZKSUCCESS);
    EXPECT_EQ(texts(single), "1,2,z,4,5");
    // The new segment is allocated before the old one is freed, so it cannot have taken over the
    // same address and made this comparison misleading.
    for (COMPSEGMENT *s = c->segments; s != nullptr; s = s->next) EXPECT_NE(s, lonely);
    // Replacing in the middle of a heap segment, then the record before it: each half keeps
    // memory of its own.
    const ZKHANDLE heap = runs({3});
    ASSERT_EQ(ZKCDRecordUpdate(heap, 2, 5, &t), ZKSUCCESS);
    // Record 1 now stands in the front half left by the previous split. If both halves shared
    // memory, freeing this one would damage record 3, which the last check reads.
    ASSERT_EQ(ZKCDRecordUpdate(heap, 1, 5, &t), ZKSUCCESS);
    ASSERT_EQ(ZKCDRecordDelete(heap, 1, 2), ZKSUCCESS);
    EXPECT_EQ(texts(heap), "3");
    // This composite is still the one called single, changed by the update above; its document
    // must be marked along with it.
    EXPECT_EQ(c->modified, 1u);
    EXPECT_EQ(doc.modified, 1u);
}

TEST_F(RecordCallsTest, AppendedRecordsFillSpareRoomFirst) {
    const ZKHANDLE h = composite({})->link.handle;
    COMPOSITE *c = _GetComposite(session, h);
    // Text runs of 10 bytes: 102 stay below 1024 bytes, the 103rd starts a segment.
    for (int i = 0; i < 103; ++i) ASSERT_EQ(insertText(h, 0, "ab"), ZKSUCCESS);
    ASSERT_NE(c->segments, nullptr);
    // 102 records of 10 bytes fill 1020 of the 1024, and the remaining 4 cannot take another.
    EXPECT_EQ(c->segments->count, 102u);
    ASSERT_NE(c->segments->next, nullptr);
    EXPECT_EQ(c->segments->next->count, 1u);
    EXPECT_EQ(ZKCDRecordGetCount(h), 103u);
    // A text run is not cut inside a character.
    ZKCDTEXT t{ZKFONTSTYLEDEFAULT, 3, const_cast<char *>("a\x01\x41")};
    // All three bytes go in: the letter and one complete two-byte character, opened by 0x01.
    ASSERT_EQ(ZKCDRecordInsert(h, 0, 5, &t), ZKSUCCESS);
    // Two bytes would end between 0x01 and its second byte, so the character is left out whole and
    // a single byte is stored.
    t.text_length = 2;
    ASSERT_EQ(ZKCDRecordInsert(h, 0, 5, &t), ZKSUCCESS);
    uint32_t type = 0;
    uint32_t length = 0;
    ASSERT_EQ(ZKCDRecordGetInfo(h, 104, &type, &length), ZKSUCCESS);
    EXPECT_EQ(length, 3u);
    ASSERT_EQ(ZKCDRecordGetInfo(h, 105, &type, &length), ZKSUCCESS);
    EXPECT_EQ(length, 1u);
}

TEST_F(RecordCallsTest, ReadingRecords) {
    const ZKHANDLE h = runs({1});
    // Both start with values no result here should have, so a call that leaves them unwritten is
    // noticed.
    uint32_t type = 9;
    uint32_t length = 9;
    ASSERT_EQ(ZKCDRecordGetInfo(h, 1, &type, &length), ZKSUCCESS);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(ZKCDRecordGetInfo(h, 2, &type, &length), ZKFAIL_DATA_UNAVAIL);
    // The failed call must clear the type left by the successful one before it.
    EXPECT_EQ(type, 0u);
    char buffer[4] = {};
    ZKCDTEXT t{0, 0, buffer};
    type = 0;
    ASSERT_EQ(ZKCDRecordFetch(h, 1, &type, &t), ZKSUCCESS);
    EXPECT_STREQ(buffer, "1");
    ZKCDPABDEF p{};
    // The record is a text run, so asking for a paragraph definition must fail instead of filling
    // the wrong structure.
    type = 2;
    EXPECT_EQ(ZKCDRecordFetch(h, 1, &type, &p), ZKFAIL_INVALID_CONVERT);
    EXPECT_EQ(ZKCDRecordFetch(h, 1, nullptr, &p), ZKFAIL_NULL_PARAMETER);
    // Damaged records give an error through every call, never a crash.
    Bytes damaged = textRun("abc");
    // Byte 2 is the low byte of the length: 0x40 claims 64 bytes, far more than the composite
    // holds, so the header check refuses the record.
    damaged[2] = 0x40;
    const ZKHANDLE bad = composite({damaged})->link.handle;
    EXPECT_EQ(ZKCDRecordGetCount(bad), 0u);
    EXPECT_EQ(list(bad, ZKLIST_FIRST), ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(ZKCDRecordGetInfo(bad, 1, &type, &length), ZKFAIL_BAD_FORMAT);
    Bytes shortText = {0x85, 0xFF, 6, 0, 0, 0};  // shorter than a text run's fixed part
    const ZKHANDLE tooShort = composite({shortText})->link.handle;
    // The length of 6 passes the header check, being at least the 4 header bytes and no more than
    // the 6 present; it is the decoding that has to refuse it.
    EXPECT_EQ(ZKCDRecordGetInfo(tooShort, 1, &type, &length), ZKFAIL_BAD_FORMAT);
}

TEST_F(RecordCallsTest, DamagedRecordsThroughEveryCallEndInAnErrorNeverACrash) {
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(122);
    ZKCDFIELD field = ZKCDFIELD_DEFAULT;
    field.default_length = 3;
    field.name_length = 4;
    // The default formula and the name share one buffer with nothing between them: the first 3
    // bytes are the formula and the next 4 the name.
    field.buffer = const_cast<char *>("1+2Name");
    ZKCDHOTSPOT popup{1, ZKHSPOPUPF_FORMULA, 3, const_cast<char *>("1+2")};
    ZKCDFORMULA formula{1, 3, const_cast<char *>("1+2")};
    // One record of each kind with a body, encoded by the library, then damaged at random.
    const ZKHANDLE source = composite({})->link.handle;
    ZKCDPABDEF pabdef = ZKCDPABDEF_DEFAULT;
    ASSERT_EQ(ZKCDRecordInsert(source, 0, 2, &pabdef), ZKSUCCESS);
    ASSERT_EQ(insertText(source, 0, "text"), ZKSUCCESS);
    ASSERT_EQ(ZKCDRecordInsert(source, 0, 12, &field), ZKSUCCESS);
    ASSERT_EQ(ZKCDRecordInsert(source, 0, 14, &popup), ZKSUCCESS);
    ASSERT_EQ(ZKCDRecordInsert(source, 0, 17, &formula), ZKSUCCESS);
    ZKCDDATA data{1, 0, 0, {2, 0, 0}, const_cast<char *>("dd")};
    ASSERT_EQ(ZKCDRecordInsert(source, 0, 9, &data), ZKSUCCESS);
    const COMPSEGMENT *encoded = _GetComposite(session, source)->segments;
    // A copy of the encoded bytes, so each round starts from undamaged records and the damage does
    // not add up.
    const Bytes good(encoded->direct, encoded->direct + encoded->bytesUsed);

    // Each call ends in success or in a status that names the damage or the caller's mistake;
    // a listing never goes past the records counted.
    const std::set<uint32_t> acceptable = {ZKSUCCESS,          ZKFAIL_BAD_FORMAT,
                                           ZKFAIL_END_OF_DATA, ZKFAIL_DATA_UNAVAIL,
                                           ZKFAIL_OVERFLOW,    ZKFAIL_INVALID_CONVERT};
    std::set<uint32_t> seen;
    // Hands the status back, so a call can be checked inside a loop condition. Gathering the
    // statuses shows at the end that the test met more than failures.
    const auto check = [&](const char *call, uint32_t status) {
        seen.insert(status);
        EXPECT_TRUE(acceptable.count(status)) << call << " gave 0x" << std::hex << status;
        return status;
    };
    int damagedFound = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = good;
        // Three bytes are overwritten, though two may hit the same place or happen to keep their
        // value, so a round can leave the records readable.
        for (int i = 0; i < 3; ++i)
            bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
        COMPOSITE *c = composite({bytes}, "Body");
        const ZKHANDLE h = c->link.handle;
        const uint32_t count = ZKCDRecordGetCount(h);
        uint32_t type = 0;
        uint32_t listed = 0;
        uint32_t status = ZKSUCCESS;
        // A new composite has no listing in progress, so ZKLIST_NEXT begins at the first record
        // without a ZKLIST_FIRST.
        while ((status = check("ZKCDRecordList", ZKCDRecordList(h, ZKLIST_NEXT, &type, nullptr))) ==
               ZKSUCCESS) {
            // The call left the type it found here; unless reset, it would be taken as the type
            // wanted and records of other types would be skipped.
            type = 0;
            ++listed;
        }
        if (status == ZKFAIL_BAD_FORMAT) ++damagedFound;
        // A count that fails is 0, so in that case the listing may not hand out a single record
        // either.
        EXPECT_LE(listed, count);
        for (uint32_t n = 1; n <= count; ++n) {
            uint32_t length = 0;
            if (check("ZKCDRecordGetInfo", ZKCDRecordGetInfo(h, n, &type, &length)) != ZKSUCCESS)
                continue;
            // Room for the variable part and a NUL, with 4096 bytes to spare for a text that comes
            // out longer than the length reported.
            std::vector<char> buffer(length + 1 + 4096);
            union {
                ZKCDRAW raw;
                ZKCDTEXT text;
                ZKCDDOCLINK link;
                ZKCDOBJECT object;
                ZKCDDATA data;
                ZKCDFIELD field;
                ZKCDHOTSPOT hotspot;
                ZKCDBUTTON button;
                ZKCDFORMULA formula;
                ZKCDACTIONSTYLE action;
                ZKCDPABDEF pabdef;
                ZKCDPABNAME name;
            } any{};
            // With 0 any type is accepted, and the call puts the record's own type here. The
            // switch below relies on it to choose the buffer's place.
            uint32_t asked = 0;
            check("ZKCDRecordGetPointer", ZKCDRecordGetPointer(h, n, &asked, &any));
            // The text word of the record's kind points at the buffer for a copy. Only that one:
            // the kinds keep their words at different places, and where records are packed
            // (Windows) a pointer written over part of another kind's leaves that one wild.
            any = {};
            switch (asked) {
                case ZKI_CD_ACTIONSTYLE: any.action.text = buffer.data(); break;
                case ZKI_CD_FIELD: any.field.buffer = buffer.data(); break;
                case ZKI_CD_DOCLINK: any.link.comment = buffer.data(); break;
                case ZKI_CD_OBJECT: any.object.trailing = buffer.data(); break;
                case ZKI_CD_DATA: any.data.data = buffer.data(); break;
                case ZKI_CD_RAW: any.raw.bytes = buffer.data(); break;
                case ZKI_CD_TEXT: any.text.text = buffer.data(); break;
                case ZKI_CD_HOTSPOT: any.hotspot.text = buffer.data(); break;
                case ZKI_CD_BUTTON: any.button.text = buffer.data(); break;
                case ZKI_CD_FORMULA: any.formula.text = buffer.data(); break;
                default: break;
            }
            // Cleared again, so the fetch is not limited to the type found by the call before it.
            asked = 0;
            check("ZKCDRecordFetch", ZKCDRecordFetch(h, n, &asked, &any));
        }
        char out[512];
        uint32_t length = sizeof out - 1;
        // The status is not looked at: text made from damaged records may fail or not, and what
        // counts is that the call returns. One byte of the buffer is held back for a NUL.
        ZKICompConvert(session, nullptr, ZKTYPE_COMPOSITE, 4, &h, ZKTYPE_TEXT, sizeof out - 1, out,
                       &length, nullptr, 0, nullptr);
        // Marked by hand, as an edit would do, so the damaged records are what the write-back is
        // given.
        c->modified = 1;
        ZKICompWriteBack(session, c);
        check("ZKCDRecordDelete", ZKCDRecordDelete(h, 1, 2));
        // Unlinked before it is freed, so the document is not left pointing at freed memory for
        // the next round.
        ZKICompUnlinkFromDocument(c);
        _CompFree(session, c);
    }
    // The damage was seen, and some records were read whole.
    EXPECT_GT(damagedFound, 0);
    EXPECT_TRUE(seen.count(ZKSUCCESS));
}

class DoclinkTest : public RecordCallsTest {
  protected:
    // A view note titled "All|AllDocs" and the document's note saved.
    void SetUp() override {
        // Must come first, as the base class provides the database and the note used below.
        RecordCallsTest::SetUp();
        archivon_test::DesignNote view;
        // The bar separates the title from its alias; the link comment is expected to show a
        // backslash in its place.
        view.title = {"All|AllDocs"};
        ASSERT_EQ(archivon_test::writeDesignNote(db, view, &viewId), VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
    }
    NOTEID viewId = 0;
};

TEST_F(DoclinkTest, CommentAndIdsOfALocalDatabase) {
    char comment[256];
    ZKCDDOCLINK link{};
    // A leftover value that the call must replace by the kind worked out from the ids.
    link.kind = 7;
    link.comment = comment;
    // One less than the buffer, which leaves a byte for the NUL.
    ASSERT_EQ(ZKICDMakeDoclinkCore(session, &doc, viewId, 255, &link), ZKSUCCESS);
    EXPECT_STREQ(comment, "Database 'Files', View 'All\\AllDocs'");
    EXPECT_EQ(link.comment_length, 36u);
    // The document's id is filled in, so the kind is 1 even though a view id is present too.
    EXPECT_EQ(link.kind, 1u);
    OID oid{};
    VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
    EXPECT_EQ(std::memcmp(link.document_unid, &oid.unid, 16), 0);
    EXPECT_NE(link.view_unid[0] | link.view_unid[1], 0u);
    // Inserted, the link is a 0xFF92 record of 44 bytes and the comment.
    const ZKHANDLE h = composite({})->link.handle;
    ASSERT_EQ(ZKCDRecordInsert(h, 0, ZKCD_DOCLINK, &link), ZKSUCCESS);
    uint32_t type = 0;
    uint32_t length = 0;
    ASSERT_EQ(ZKCDRecordGetInfo(h, 1, &type, &length), ZKSUCCESS);
    EXPECT_EQ(type, 6u);
    // The length covers the variable part alone: the 36 bytes of comment without the 44 in front
    // of them.
    EXPECT_EQ(length, 36u);

    // 20 bytes cannot hold the 36 of the comment, and the caller gets an empty text instead of a
    // shortened one.
    EXPECT_EQ(ZKICDMakeDoclinkCore(session, &doc, viewId, 20, &link), ZKFAIL_OVERFLOW);
    EXPECT_STREQ(comment, "");
    // Cleared so that the error just caused does not mix with the next one.
    session->lastError = 0;
    EXPECT_EQ(ZKICDMakeDoclinkCore(session, &doc, 0x12345, 255, &link), ZKFAIL_INVALID_VIEW);
    EXPECT_EQ(ZKCDRecordMakeDoclink(0x3FFFFF, viewId, 0, &link), ZKFAIL_INVALID_DOCUMENT);
    // The handle is bad as well, so this also shows that the missing structure is noticed first.
    EXPECT_EQ(ZKCDRecordMakeDoclink(0x3FFFFF, viewId, 0, nullptr), ZKFAIL_NULL_PARAMETER);
}

TEST_F(DoclinkTest, OtherServerFollowsTheCommentAndOlderCallersGetTheOlderLayout) {
    std::free(database->dbInfo->server);
    // The old name was released with free, so the new one comes from strdup, which allocates in
    // the matching way.
    database->dbInfo->server = strdup("CN=Far/O=Org");
    char comment[256];
    ZKCDDOCLINK link{};
    link.comment = comment;
    ASSERT_EQ(ZKICDMakeDoclinkCore(session, &doc, viewId, 0, &link), ZKSUCCESS);
    // 36 bytes of comment, a NUL, the 12 of the server name and a NUL make 50. The server name
    // therefore starts at offset 37.
    EXPECT_EQ(link.comment_length, 36u + 2u + 12u);
    EXPECT_STREQ(comment + 37, "CN=Far/O=Org");

    session->interfaceVersion = 0x30000;
    ZKICDDOCLINKOLD old{};
    old.comment = comment;
    // The cast is intended: with the older version set, the call treats the structure as the older
    // layout.
    ASSERT_EQ(ZKICDMakeDoclinkCore(session, &doc, viewId, 0, reinterpret_cast<ZKCDDOCLINK *>(&old)),
              ZKSUCCESS);
    EXPECT_EQ(old.comment_length, 50u);
    // The older structure must still point at the caller's own buffer after the conversion.
    EXPECT_EQ(old.comment, comment);
    OID oid{};
    VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
    EXPECT_EQ(std::memcmp(old.document_unid, &oid.unid, 16), 0);
}

}  // namespace
