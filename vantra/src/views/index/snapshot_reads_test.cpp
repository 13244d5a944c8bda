// What a collection reads between its updates: positions and structure stay those of its
// snapshot, values are those of the stored rows now, except that within this process every
// snapshot reads its own rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>

#include "vantra/vmem.h"
#include "views/index/index_test_support.h"
#include "views/views_test_fixture.h"

namespace vantra {
namespace {

constexpr uint32_t kSnapshotSubject = 2;
constexpr int kSnapshotAmount = 3;

// One entry of a read: its note id, UNID, number of summary values and value table.
struct ReadEntry {
    NOTEID id = 0;
    UNID unid{};
    uint16_t values = 0;
    std::vector<unsigned char> table;
};

class SnapshotReadsTest : public test::OrdersViewTest {
  protected:
    VHANDLE openView() {
        VHANDLE c = VNULLHANDLE;
        EXPECT_EQ(
            VIFOpenCollection(db, db, view, 0, VNULLHANDLE, &c, nullptr, nullptr, nullptr, nullptr),
            VNOERROR);
        return c;
    }
    std::vector<std::string> shape(VHANDLE c) {
        return test::describe(*test::snapshotOf(c), kSnapshotSubject, kSnapshotAmount);
    }
    // Every entry of the collection through VIFReadEntries.
    std::vector<ReadEntry> readAll(VHANDLE c) {
        VCOLLECTIONPOSITION position{};
        std::vector<ReadEntry> entries;
        readNext(c, position, 0xFFFFFFFF, entries);
        return entries;
    }
    // Every entry, `chunk` a call; `between` runs after the first call.
    std::vector<ReadEntry> readInChunks(VHANDLE c, uint32_t chunk,
                                        const std::function<void()> &between) {
        VCOLLECTIONPOSITION position{};
        std::vector<ReadEntry> entries;
        for (bool first = true; readNext(c, position, chunk, entries) == chunk; first = false)
            if (first) between();
        return entries;
    }
    // Appends at most `count` entries after `position` to `entries` and gives their number.
    uint32_t readNext(VHANDLE c, VCOLLECTIONPOSITION &position, uint32_t count,
                      std::vector<ReadEntry> &entries) {
        VHANDLE buffer = VNULLHANDLE;
        uint32_t length = 0, returned = 0;
        EXPECT_EQ(VIFReadEntries(c, &position, VNAV_NEXT, 1, VNAV_NEXT, count,
                                 VREAD_NOTEID | VREAD_UNID | VREAD_SUMMARY_VALUES, &buffer, &length,
                                 nullptr, &returned, nullptr),
                  VNOERROR);
        if (buffer == VNULLHANDLE) return 0;
        const auto *at = static_cast<const unsigned char *>(OSLockObject(buffer));
        for (uint32_t i = 0; i < returned; ++i) {
            ReadEntry entry;
            uint16_t total = 0;
            std::memcpy(&entry.id, at, 4);
            std::memcpy(&entry.unid, at + 4, sizeof(UNID));
            std::memcpy(&total, at + 20, 2);
            std::memcpy(&entry.values, at + 22, 2);
            entry.table.assign(at + 20, at + 20 + total);
            entries.push_back(entry);
            at += 20 + total;
        }
        OSUnlockObject(buffer);
        OSMemFree(buffer);
        return returned;
    }
    // Saves the note with a Readers item that leaves the ID in use out.
    void hideFromTheReader(NOTEID id) {
        const std::string other = "CN=Someone Else/O=Org";
        VHANDLE note = VNULLHANDLE;
        ASSERT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        ASSERT_EQ(VSFItemAppend(note, VITEM_SUMMARY | VITEM_NAMES | VITEM_READERS, "DocReaders", 10,
                                VTYPE_TEXT, other.data(), static_cast<uint32_t>(other.size())),
                  VNOERROR);
        ASSERT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteClose(note);
    }
    // Each document entry shows its own note's UNID.
    void expectOwnUnids(const std::vector<ReadEntry> &entries) {
        for (const ReadEntry &entry : entries) {
            if ((entry.id & 0x80000000u) != 0) continue;
            OID oid{};
            ASSERT_EQ(VSFDbGetNoteInfo(db, entry.id, &oid, nullptr, nullptr), VNOERROR);
            EXPECT_EQ(std::memcmp(&entry.unid, &oid.unid, sizeof(UNID)), 0) << entry.id;
        }
    }
};

// A view without responses: while no process changes its stored rows, the entries of a walk
// forward are read straight from one scan of them, without their keys.
class ConsecutiveReadsTest : public SnapshotReadsTest {
  protected:
    void SetUp() override {
        SnapshotReadsTest::SetUp();
        test::TestView flat = test::ordersView();
        flat.title = "Orders without hierarchy";
        flat.viewFlags = 0x2;
        view = test::createViewNote(db, flat);
    }
    static const ReadEntry &entryOf(const std::vector<ReadEntry> &entries, NOTEID id) {
        for (const ReadEntry &entry : entries)
            if (entry.id == id) return entry;
        ADD_FAILURE() << id;
        return entries.front();
    }
};

TEST_F(ConsecutiveReadsTest, ChangesAnotherProcessMakesBetweenReadsAreSeen) {
    VHANDLE c = openView();
    const std::vector<ReadEntry> before = readAll(c);
    expectOwnUnids(before);
    // After the first read another process gives zeta's row epsilon's values under the same key
    // and moves Alpha's row to another key; both come after the first three entries.
    const std::vector<ReadEntry> now = readInChunks(c, 3, [&] {
        execElsewhere(
            "UPDATE view_rows SET summary = (SELECT summary FROM view_rows WHERE note_id = " +
            std::to_string(ids["epsilon"]) + ") WHERE note_id = " + std::to_string(ids["zeta"]));
        execElsewhere(
            "UPDATE view_rows SET collation = CAST(collation || x'00' AS BLOB) WHERE note_id = " +
            std::to_string(ids["Alpha"]));
    });
    ASSERT_EQ(now.size(), before.size());
    const UNID none{};
    for (std::size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(now[i].id, before[i].id);
        if (now[i].id == ids["Alpha"]) {
            EXPECT_EQ(now[i].values, 0u);
            EXPECT_EQ(std::memcmp(&now[i].unid, &none, sizeof(UNID)), 0);
        } else if (now[i].id == ids["zeta"]) {
            EXPECT_EQ(now[i].table, entryOf(before, ids["epsilon"]).table);
        } else {
            EXPECT_EQ(now[i].table, before[i].table);
        }
    }
    VIFCloseCollection(c);
}

TEST_F(ConsecutiveReadsTest, RowsHiddenFromTheReaderAndThisProcesssWritesKeepEveryEntryItsOwn) {
    // gamma is hidden from the ID in use: its stored row lies between rows the reader sees.
    hideFromTheReader(ids["gamma"]);
    VHANDLE c = openView();
    const std::vector<ReadEntry> before = readAll(c);
    for (const ReadEntry &entry : before) EXPECT_NE(entry.id, ids["gamma"]);
    expectOwnUnids(before);
    for (uint32_t chunk : {1u, 2u, 5u}) {
        const std::vector<ReadEntry> now = readInChunks(c, chunk, [] {});
        ASSERT_EQ(now.size(), before.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i].id, before[i].id);
            EXPECT_EQ(now[i].table, before[i].table) << chunk << " " << i;
        }
    }
    // Another collection of this process changes Alpha's amount and writes its row between two
    // reads: this collection goes on reading its own snapshot's rows.
    VHANDLE second = openView();
    const std::vector<ReadEntry> now = readInChunks(c, 3, [&] {
        test::changeDocument(db, ids["Alpha"], {test::number("Amount", 50)});
        ASSERT_EQ(VIFUpdateCollection(second), VNOERROR);
    });
    ASSERT_EQ(now.size(), before.size());
    for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].table, before[i].table) << i;
    EXPECT_NE(entryOf(readAll(second), ids["Alpha"]).table, entryOf(before, ids["Alpha"]).table);
    VIFCloseCollection(second);
    VIFCloseCollection(c);
}

TEST_F(SnapshotReadsTest, TwoCollectionsOfOneViewEachReadTheirOwnSnapshot) {
    VHANDLE first = openView(), second = openView();
    const std::vector<std::string> before = shape(second);
    // A changed value (its row keeps its key) and a changed sort value (its row moves).
    test::changeDocument(db, ids["Alpha"], {test::number("Amount", 50)});
    test::changeDocument(db, ids["beta"], {test::text("Subject", "bravo")});
    ASSERT_EQ(VIFUpdateCollection(first), VNOERROR);
    const std::vector<std::string> after = shape(first);
    ASSERT_NE(after, before);

    // The other collection has not updated: it reads the rows of its own snapshot.
    EXPECT_EQ(shape(second), before);
    ASSERT_EQ(VIFUpdateCollection(second), VNOERROR);
    EXPECT_EQ(shape(second), after);
    VIFCloseCollection(first);
    VIFCloseCollection(second);
}

TEST_F(SnapshotReadsTest, AnotherProcessesChangesAreReadAsStoredNow) {
    VHANDLE c = openView();
    const std::vector<std::string> before = shape(c);
    const std::vector<ReadEntry> entries = readAll(c);
    // Each document's entry shows its own UNID.
    for (const ReadEntry &entry : entries) {
        if ((entry.id & 0x80000000u) != 0) continue;
        OID oid{};
        ASSERT_EQ(VSFDbGetNoteInfo(db, entry.id, &oid, nullptr, nullptr), VNOERROR);
        EXPECT_EQ(std::memcmp(&entry.unid, &oid.unid, sizeof(UNID)), 0) << entry.id;
    }
    // Another process gives zeta's row other values under the same key, and replaces Alpha's row
    // by one under another key.
    execElsewhere("UPDATE view_rows SET summary = (SELECT summary FROM view_rows WHERE note_id = " +
                  std::to_string(ids["epsilon"]) +
                  ") WHERE note_id = " + std::to_string(ids["zeta"]));
    execElsewhere(
        "UPDATE view_rows SET collation = CAST(collation || x'00' AS BLOB) WHERE note_id = " +
        std::to_string(ids["Alpha"]));

    // Positions and structure stay those of the snapshot.
    const std::vector<ReadEntry> now = readAll(c);
    ASSERT_EQ(now.size(), entries.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].id, entries[i].id);
        if (now[i].id == ids["Alpha"]) {
            // No row is stored under its key: no values and no UNID, never another's.
            EXPECT_EQ(now[i].values, 0u);
            const UNID none{};
            EXPECT_EQ(std::memcmp(&now[i].unid, &none, sizeof(UNID)), 0);
        } else if ((now[i].id & 0x80000000u) == 0) {
            EXPECT_EQ(std::memcmp(&now[i].unid, &entries[i].unid, sizeof(UNID)), 0);
            EXPECT_EQ(now[i].values, entries[i].values);
        }
    }
    // Zeta's row (the third) reads the values now stored under its key.
    ASSERT_EQ(before[2], "D2 zeta");
    EXPECT_EQ(test::valueText(test::valuesOf(*test::snapshotOf(c), 2).at(kSnapshotSubject)),
              "epsilon");
    VIFCloseCollection(c);
}

TEST_F(SnapshotReadsTest, RowsAnotherProcessStoredForANoteTheReaderLostShowNothing) {
    VHANDLE c = openView();
    const std::vector<ReadEntry> entries = readAll(c);
    // The note is saved with a Readers item that leaves the ID in use out and a new amount; then
    // another process's update stores its row anew and moves the index's stamp on.
    hideFromTheReader(ids["zeta"]);
    execElsewhere("UPDATE view_rows SET summary = (SELECT summary FROM view_rows WHERE note_id = " +
                  std::to_string(ids["epsilon"]) +
                  ") WHERE note_id = " + std::to_string(ids["zeta"]));
    execElsewhere("UPDATE view_indexes SET stamp_key = stamp_key + 1");

    // The snapshot still has zeta's place, but its row shows nothing; every other row reads on.
    const std::vector<ReadEntry> now = readAll(c);
    ASSERT_EQ(now.size(), entries.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].id, entries[i].id);
        EXPECT_EQ(now[i].values, now[i].id == ids["zeta"] ? 0u : entries[i].values) << i;
    }
    // Its own update takes the note out.
    ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
    for (const ReadEntry &entry : readAll(c)) EXPECT_NE(entry.id, ids["zeta"]);
    VIFCloseCollection(c);
}

TEST_F(ConsecutiveReadsTest, ACollectionItsUpdatesCorrectedReadsWhatAFreshOneReads) {
    VHANDLE c = openView();
    // A changed amount, a note now hidden from the reader and a new document, each followed by
    // the collection's own update, which corrects its snapshot.
    const std::vector<std::function<void()>> changes = {
        [&] { test::changeDocument(db, ids["Alpha"], {test::number("Amount", 50)}); },
        [&] { hideFromTheReader(ids["gamma"]); },
        [&] {
            test::createDocument(db, {test::text("Form", "Order"), test::text("City", "Oslo"),
                                      test::text("Subject", "new"), test::number("Amount", 2),
                                      test::texts("Region", {"North"})});
        },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        SCOPED_TRACE(k);
        changes[k]();
        ASSERT_EQ(VIFUpdateCollection(c), VNOERROR);
        VHANDLE fresh = openView();
        const std::vector<ReadEntry> expected = readAll(fresh);
        VIFCloseCollection(fresh);
        for (uint32_t chunk : {2u, 0xFFFFFFFFu}) {
            const std::vector<ReadEntry> now = readInChunks(c, chunk, [] {});
            ASSERT_EQ(now.size(), expected.size());
            for (std::size_t i = 0; i < now.size(); ++i) {
                // Category rows keep their serial numbers through updates.
                if ((expected[i].id & 0x80000000u) == 0) {
                    EXPECT_EQ(now[i].id, expected[i].id) << i;
                }
                EXPECT_EQ(now[i].table, expected[i].table) << i;
            }
        }
    }
    // Another process's change between two reads is still seen.
    const std::vector<ReadEntry> now = readInChunks(c, 3, [&] {
        execElsewhere(
            "UPDATE view_rows SET summary = (SELECT summary FROM view_rows WHERE note_id = " +
            std::to_string(ids["epsilon"]) + ") WHERE note_id = " + std::to_string(ids["zeta"]));
    });
    EXPECT_EQ(entryOf(now, ids["zeta"]).table, entryOf(now, ids["epsilon"]).table);
    VIFCloseCollection(c);
}

}  // namespace
}  // namespace vantra
