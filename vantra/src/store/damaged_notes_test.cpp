// A database with one damaged note (its item table cut short on disk) stays usable: searches,
// full-text indexing, views and copies pass the note over and report it, `vtool db check` names
// it, and one who may delete it still can.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "store/database.h"
#include "store/store_test_support.h"
#include "store/write_txn.h"
#include "vantra/vantra.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

// Both documents hold "word" in their Subject and only the second is damaged, so a result with
// good alone shows that bad was passed over, not that it failed to match.
class DamagedNoteTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("damaged.vsf");
        good = createDocument(db, {text("Subject", "good word")});
        // Must be the last note created: cutNewestItems damages the row with the highest note id.
        bad = createDocument(db, {text("Subject", "bad word")});
        cutNewestItems();
    }
    void TearDown() override {
        VSFDbClose(db);
        DatabaseTest::TearDown();
    }

    // Cuts the newest note's stored item table short, as a torn write or a bad disk would.
    void cutNewestItems() {
        store::DbFileRef file;
        ASSERT_EQ(store::findDatabaseFile(db, file), VNOERROR);
        ASSERT_EQ(
            store::writeTransaction(*file.get(), true,
                                    [](store::Connection &connection) {
                                        // On a blob, substr counts bytes from 1, so the first 12
                                        // bytes of the item table stay and the rest is lost. The
                                        // other columns keep their values, so the row is still
                                        // found as a live document.
                                        return connection.exec(
                                            "UPDATE notes SET items = substr(items, 1, 12) "
                                            "WHERE note_id = (SELECT max(note_id) FROM notes)");
                                    }),
            VNOERROR);
    }

    // Gives an empty string when the log cannot be opened, so a missing log shows up as a failed
    // find in the test.
    std::string serverLog() {
        std::ifstream in(data + "/vserver.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    VHANDLE db = VNULLHANDLE;
    NOTEID good = 0, bad = 0;
};

TEST_F(DamagedNoteTest, TheRestOfTheDatabaseStaysSearchableIndexedViewedAndCopied) {
    VHANDLE note = VNULLHANDLE;
    // Opening the note by its id reports the damage as an error, unlike the walks below, which
    // succeed without it.
    EXPECT_EQ(VSFNoteOpen(db, bad, 0, &note), VERR_NOTE_DAMAGED);

    std::vector<NOTEID> found;
    EXPECT_EQ(VSFSearch(
                  db, nullptr, nullptr, 0, VNOTE_CLASS_DOCUMENT, nullptr,
                  [](void *context, const VSEARCHMATCH *match, const void *) {
                      static_cast<std::vector<NOTEID> *>(context)->push_back(match->id);
                      return VSTATUS{VNOERROR};
                  },
                  &found, nullptr),
              VNOERROR);
    EXPECT_EQ(found, std::vector<NOTEID>{good});

    ASSERT_EQ(FTIndex(db, 0, nullptr, nullptr), VNOERROR);
    VHANDLE search = VNULLHANDLE, hits = VNULLHANDLE;
    ASSERT_EQ(FTOpenSearch(&search), VNOERROR);
    uint32_t count = 0;
    EXPECT_EQ(FTSearch(db, search, VNULLHANDLE, "word", VFT_SEARCH_RET_IDTABLE, 0, VNULLHANDLE,
                       &count, nullptr, &hits),
              VNOERROR);
    EXPECT_EQ(count, 1u);
    if (hits != VNULLHANDLE) IDDestroyTable(hits);
    FTCloseSearch(search);

    // The formula selects every document, so only the damage can keep bad out of the view.
    const NOTEID view = createViewNote(db, TestView{"All", "SELECT @All", {{"Subject"}}});
    VSTATUS st = VNOERROR;
    EXPECT_EQ(viewNoteIds(db, view, &st), std::vector<NOTEID>{good});
    EXPECT_EQ(st, VNOERROR);

    VHANDLE copy = createOpen("copy.vsf");
    TIMEDATE all{};
    // VSFDbCopy turns a wildcard time into a since key of 0, so age does not keep either document
    // from being considered.
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    EXPECT_EQ(VSFDbCopy(db, copy, all, VNOTE_CLASS_DOCUMENT), VNOERROR);
    VHANDLE table = VNULLHANDLE;
    ASSERT_EQ(VSFDbGetModifiedNoteTable(copy, VNOTE_CLASS_DOCUMENT, all, &table, nullptr),
              VNOERROR);
    EXPECT_EQ(IDEntries(table), 1u);
    IDDestroyTable(table);
    VSFDbClose(copy);

    const std::string log = serverLog();
    // Each text must match word for word what the caller gives reportDamagedNote; VSFDbCopy, for
    // one, passes "a database copy".
    for (const char *by : {"a search", "full-text indexing", "a database copy"})
        EXPECT_NE(log.find("damaged.vsf: note 0x" +
                           [&] {
                               // Unpadded, as reportDamagedNote writes it: an id of 10 is logged
                               // as 0xA.
                               char id[16];
                               std::snprintf(id, sizeof id, "%X", static_cast<unsigned>(bad));
                               return std::string(id);
                           }() +
                           " is damaged; " + by + " passed it over"),
                  std::string::npos)
            << by << "\n"
            << log;
}

TEST_F(DamagedNoteTest, CheckListsTheDamagedNoteUntilItIsDeleted) {
    ProcessResult r = runVtool(ini, {"db", "check", "damaged.vsf"});
    // The exit code tells the outcome too: 1 while a damaged note is listed, 0 once there is none.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    char line[64];
    // Padded to eight digits here, unlike in the log: an id of 10 is listed as 0x0000000A.
    std::snprintf(line, sizeof line, "note 0x%08X is damaged\n", static_cast<unsigned>(bad));
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 damaged note(s)"), std::string::npos) << r.out;

    // Deleting works although opening the note fails. findDamagedNotes reads only rows with
    // deleted = 0, so the note leaves the list whether or not its row remains.
    EXPECT_EQ(VSFNoteDelete(db, bad, 0), VNOERROR);
    r = runVtool(ini, {"db", "check", "damaged.vsf"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("0 damaged note(s)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vantra::test
