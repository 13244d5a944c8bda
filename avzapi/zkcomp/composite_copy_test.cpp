// Copies of composites and of runs of their records, and merging one composite into another.
#include <gtest/gtest.h>

#include <thread>

#include "zkcomp/comp_test_support.h"
#include "zkcomp/compconvert.h"
#include "zkcomp/composite_copy.h"
#include "zkconv/engine/engine.h"

namespace {

using namespace zkcomp_test;

// The helpers call the copy core directly with the fixture's session and document view. Tests
// about handles that are not found go through the exported calls instead, because the core takes a
// COMPOSITE that was already looked up.
class CopyTest : public CompositeTest {
  protected:
    // A failing status marks the test as failed but does not stop it, so the caller goes on with
    // whatever handle came out.
    ZKHANDLE copy(ZKHANDLE source, const char *name = nullptr) {
        ZKHANDLE out = ZKNULLHANDLE;
        session->lastError = 0;
        EXPECT_EQ(ZKICompositeCopyCore(session, _GetComposite(session, source), false, 0, 0, &doc,
                                       name, &out),
                  ZKSUCCESS);
        return out;
    }
    // Hands the status back unchecked, since SubsetTable also expects failures from it.
    uint32_t subset(ZKHANDLE source, uint32_t first, uint32_t count, ZKHANDLE *out) {
        session->lastError = 0;
        return ZKICompositeCopyCore(session, _GetComposite(session, source), true, first, count,
                                    &doc, nullptr, out);
    }
    // A paragraph reference carrying a paragraph id.
    static Bytes pabRef(uint16_t id) {
        // The second byte is the record's whole size, 4, and the id follows low byte first: id 9
        // gives 83 04 09 00.
        return {0x83, 0x04, static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8)};
    }
    // The paragraph ids of the composite's paragraph references, in record order.
    std::vector<uint32_t> pabIds(ZKHANDLE h) {
        std::vector<uint32_t> ids;
        const uint32_t count = ZKCDRecordGetCount(h);
        for (uint32_t n = 1; n <= count; ++n) {
            // Asking for one record type makes the fetch fail on records of other types, such as
            // the text runs between the references, and those leave no entry in the list.
            ZKCDPABREF ref{};
            uint32_t type = 3;
            if (ZKCDRecordFetch(h, n, &type, &ref) == ZKSUCCESS) ids.push_back(ref.pab_id);
        }
        return ids;
    }
};

// `segments` gives the number of records in each segment, and a record's text is its number in the
// whole composite. For {3, 3, 3} from record 2 with count 7, the copy takes 2 and 3 from the first
// segment, all of the second, and 7 and 8 from the third. A count past the end is cut to what is
// there ({5} from 3 with count 10 gives 3,4,5), and a count of 0 succeeds with an empty composite.
TEST_F(CopyTest, SubsetTable) {
    const struct {
        std::initializer_list<int> segments;
        uint32_t first;
        uint32_t count;
        const char *texts;
    } cases[] = {
        {{5}, 3, 2, "3,4"},
        {{5}, 3, 10, "3,4,5"},
        {{5}, 1, 5, "1,2,3,4,5"},
        {{5}, 5, 1, "5"},
        {{5}, 2, 0, ""},
        {{2, 3}, 2, 3, "2,3,4"},
        {{2, 3}, 3, 2, "3,4"},
        {{1, 1, 3}, 1, 4, "1,2,3,4"},
        {{2, 0, 3}, 2, 9, "2,3,4,5"},
        {{3, 3, 3}, 2, 7, "2,3,4,5,6,7,8"},
    };
    for (const auto &c : cases) {
        const ZKHANDLE source = runs(c.segments);
        const std::string before = texts(source);
        ZKHANDLE out = ZKNULLHANDLE;
        ASSERT_EQ(subset(source, c.first, c.count, &out), ZKSUCCESS) << c.texts;
        EXPECT_EQ(texts(out), c.texts);
        EXPECT_EQ(texts(source), before) << "the source is only read";
        // No piece is left empty.
        for (COMPSEGMENT *s = _GetComposite(session, out)->segments; s != nullptr; s = s->next)
            EXPECT_GT(s->bytesUsed, 0u) << c.texts;
    }
    // Records count from 1, so with five of them both 0 and 6 lie outside, and a bad first record
    // is an error where a too large count is not.
    const ZKHANDLE source = runs({5});
    ZKHANDLE out = 7;
    EXPECT_EQ(subset(source, 0, 1, &out), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(subset(source, 6, 1, &out), ZKFAIL_DATA_UNAVAIL);
}

TEST_F(CopyTest, CopiesShareNoMemoryWithTheirSource) {
    const ZKHANDLE source = runs({2, 1});
    const ZKHANDLE copied = copy(source);
    EXPECT_EQ(texts(copied), "1,2,3");
    COMPOSITE *c = _GetComposite(session, copied);
    // Nothing of the copy is in the note yet, so it has to start out as modified.
    EXPECT_EQ(c->modified, 1u);
    EXPECT_EQ(c->itemName, nullptr);
    // Emptying the source and then closing it would change or free the copied text if the copy
    // still pointed into the source's segments.
    ASSERT_EQ(ZKCDRecordDelete(source, 1, 3), ZKSUCCESS);
    ASSERT_EQ(ZKCompositeClose(source, ZKCOMPWRITEF_DISCARD_CHANGES), ZKSUCCESS);
    EXPECT_EQ(texts(copied), "1,2,3");
    // An insert in the middle shows that the copy can also be edited, not just read.
    ASSERT_EQ(insertText(copied, 2, "x"), ZKSUCCESS);
    EXPECT_EQ(texts(copied), "1,x,2,3");
}

TEST_F(CopyTest, ANamedCopyReplacesWhatTheDocumentHeldUnderTheName) {
    // The name is held twice before the copy: by a text item and by an open composite with its own
    // handle. The copy is bound to "BODY", so both must be found regardless of case.
    ASSERT_EQ(VSFItemSetText(note, "Body", "old", 3), VNOERROR);
    const ZKHANDLE open = composite({textRun("open")}, "Body")->link.handle;
    // Cleared after the setup, so that the check below sees the mark made by the copy alone.
    doc.modified = 0;
    const ZKHANDLE copied = copy(runs({1}), "BODY");
    EXPECT_EQ(_GetComposite(session, open), nullptr) << "dropped without being written";
    // The old item goes at the time of the copy, before the new composite is closed and written.
    EXPECT_TRUE(items("Body").empty());
    EXPECT_EQ(doc.modified, 1u);
    // Closing with no flags writes the pending records, here as one item.
    ASSERT_EQ(ZKCompositeClose(copied, 0), ZKSUCCESS);
    ASSERT_EQ(items("BODY").size(), 1u);

    // A composite copied onto its own name is copied before it is dropped.
    ZKHANDLE reopened = ZKNULLHANDLE;
    const ZKHANDLE none = ZKNULLHANDLE;
    ASSERT_EQ(ZKICompConvert(session, &doc, ZKTYPE_COMPOSITE, sizeof none, &none, ZKTYPE_COMPOSITE,
                             sizeof reopened, &reopened, nullptr, "Body", CONVF_FETCH, nullptr),
              ZKSUCCESS);
    // Binding to "Body" drops `reopened` itself and deletes the item behind it, so records still
    // read from either would be gone by the time the new composite is used.
    const ZKHANDLE again = copy(reopened, "Body");
    EXPECT_EQ(_GetComposite(session, reopened), nullptr);
    EXPECT_EQ(texts(again), "1");
}

// The copies and the merge work in the calling thread's session: a source that is not there (an
// unknown handle, another thread's composite) is not found, and the out-handle is 0 whatever the
// failure.
TEST_F(CopyTest, ASourceNotInTheCallersSessionIsNotFound) {
    const ZKHANDLE source = runs({2});
    for (const ZKHANDLE unknown : {ZKHANDLE{0x3FFFFF}, ZKHANDLE{ZKNULLHANDLE}}) {
        // A nonzero start value proves that the failing call itself sets the handle to null.
        ZKHANDLE out = 0x1234;
        EXPECT_EQ(ZKCompositeCopy(unknown, 0, nullptr, &out), ZKFAIL_INVALID_COMPOSITE);
        EXPECT_EQ(out, ZKNULLHANDLE);
        out = 0x1234;
        EXPECT_EQ(ZKCompositeCopySubset(unknown, 1, 1, 0, nullptr, &out),
                  ZKFAIL_INVALID_COMPOSITE);
        EXPECT_EQ(out, ZKNULLHANDLE);
    }
    // The second thread opens a session of its own, and the handle number, valid in the first
    // thread, leads to nothing there.
    std::thread([source] {
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, ZKINITF_THREAD, 0, nullptr), ZKSUCCESS);
        ZKHANDLE out = 0x1234;
        EXPECT_EQ(ZKCompositeCopy(source, 0, nullptr, &out), ZKFAIL_INVALID_COMPOSITE);
        EXPECT_EQ(out, ZKNULLHANDLE);
        out = 0x1234;
        EXPECT_EQ(ZKCompositeCopySubset(source, 1, 1, 0, nullptr, &out), ZKFAIL_INVALID_COMPOSITE);
        EXPECT_EQ(out, ZKNULLHANDLE);
        // Both arguments are the same handle, yet the answer is not ZKFAIL_DUPLICATE: the handles
        // are looked up before the composites are compared.
        EXPECT_EQ(ZKCompositeMerge(source, 0, source), ZKFAIL_INVALID_COMPOSITE);
        EXPECT_EQ(ZKTerm(ZKTERMF_THREAD), ZKSUCCESS);
    }).join();
    // The failed calls and the end of the other session leave the source usable in its own thread.
    EXPECT_EQ(texts(source), "1,2");
}

TEST_F(CopyTest, MergeRefusesItselfAndIgnoresAnEmptySource) {
    const ZKHANDLE target = runs({2});
    EXPECT_EQ(ZKCompositeMerge(target, 1, target), ZKFAIL_DUPLICATE);
    EXPECT_EQ(ZKCompositeMerge(target, 1, 0x3FFFFF), ZKFAIL_INVALID_COMPOSITE);
    EXPECT_EQ(ZKCompositeMerge(0x3FFFFF, 1, target), ZKFAIL_INVALID_COMPOSITE);
    // A source can be empty in two ways: with no segment at all, or with a segment of zero bytes.
    // Neither may mark the target or the document as modified.
    for (const ZKHANDLE empty : {composite({})->link.handle, composite({Bytes{}})->link.handle}) {
        EXPECT_EQ(ZKCompositeMerge(target, 1, empty), ZKSUCCESS);
        EXPECT_EQ(_GetComposite(session, target)->modified, 0u);
        EXPECT_EQ(doc.modified, 0u);
        EXPECT_EQ(texts(target), "1,2");
    }
    // The target has two records, so position 4 lies beyond its end; it is refused, not treated as
    // an append.
    EXPECT_EQ(ZKCompositeMerge(target, 4, runs({1})), ZKFAIL_DATA_UNAVAIL);
}

// Record 4 is current and three records are merged in. Inserted before record 2 or before record 4
// itself, they push it to 4 + 3 = 7; inserted before 5 or at the end, they leave it at 4. With
// segments of 3 and 2 records, position 4 is a segment border, while 2 and 5 split a segment.
TEST_F(CopyTest, MergeMovesTheCurrentRecordWithItsRecord) {
    const struct {
        uint32_t position;
        const char *texts;
        uint32_t current;
    } cases[] = {
        {2, "1,a,b,c,2,3,4,5", 7},
        {4, "1,2,3,a,b,c,4,5", 7},
        {5, "1,2,3,4,a,b,c,5", 4},
        {0, "1,2,3,4,5,a,b,c", 4},
    };
    for (const auto &c : cases) {
        const ZKHANDLE target = runs({3, 2});
        const ZKHANDLE source =
            composite({join({textRun("a"), textRun("b")}), textRun("c")})->link.handle;
        uint32_t type = 0;
        uint32_t number = 0;
        // Four steps from the start of a fresh listing make record 4 the current one.
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(ZKCDRecordList(target, ZKLIST_NEXT, &type, &number), 0u);
        ASSERT_EQ(number, 4u);
        ASSERT_EQ(ZKCompositeMerge(target, c.position, source), ZKSUCCESS) << c.texts;
        EXPECT_EQ(texts(target), c.texts);
        EXPECT_EQ(texts(source), "a,b,c") << "the source stays as it was";
        ASSERT_EQ(ZKCDRecordList(target, ZKLIST_CURRENT, &type, &number), ZKSUCCESS);
        EXPECT_EQ(number, c.current) << c.texts;
        ASSERT_EQ(ZKCDRecordList(target, ZKLIST_NEXT, &type, &number), ZKSUCCESS);
        EXPECT_EQ(number, c.current + 1) << "the listing goes on after its record";
        EXPECT_EQ(_GetComposite(session, target)->modified, 1u);
        EXPECT_EQ(doc.modified, 1u);
        // The document is shared by all cases, so its mark is cleared for the next one.
        doc.modified = 0;
    }
}

TEST_F(CopyTest, MergedParagraphIdsFollowTheTargetsOwn) {
    // The target's first record is not looked at for its highest id.
    const ZKHANDLE numbered =
        composite({join({pabRef(9), pabRef(2), textRun("t")}), pabRef(5)})->link.handle;
    const ZKHANDLE plain = composite({join({pabRef(9), textRun("t")})})->link.handle;
    const ZKHANDLE source = composite({join({pabRef(1), textRun("s"), pabRef(3)})})->link.handle;
    // The highest target id after the first record is 5, so the source's 1 and 3 become 6 and 8,
    // placed before record 3, the text run.
    ASSERT_EQ(ZKCompositeMerge(numbered, 3, source), ZKSUCCESS);
    EXPECT_EQ(pabIds(numbered), (std::vector<uint32_t>{9, 2, 6, 8, 5}));
    // Here the only id, 9, is in the first record and does not count, so the merged ids keep their
    // values 1 and 3. This also shows that the earlier merge renumbered its copy and not the
    // source.
    ASSERT_EQ(ZKCompositeMerge(plain, 0, source), ZKSUCCESS);
    EXPECT_EQ(pabIds(plain), (std::vector<uint32_t>{9, 1, 3}));
    EXPECT_EQ(pabIds(source), (std::vector<uint32_t>{1, 3}));
}

}  // namespace
