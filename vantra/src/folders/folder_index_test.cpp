// Folders seen through the view index engine, and full-text hits stored into a folder's
// collection.
#include <gtest/gtest.h>

#include <algorithm>

#include "views/collection.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

class FolderIndexTest : public OrdersViewTest {
  protected:
    std::vector<NOTEID> documentsShown(VHANDLE collection) {
        std::shared_ptr<views::Collection> c;
        EXPECT_EQ(views::findCollection(collection, c), VNOERROR);
        std::vector<NOTEID> shown;
        std::lock_guard lock(c->mutex);
        for (const views::Row &row : c->rows->rows)
            if (row.kind == views::RowKind::Document) shown.push_back(row.noteId);
        std::sort(shown.begin(), shown.end());
        return shown;
    }
};

TEST_F(FolderIndexTest, AFoldersIndexShowsItsDocumentsAndTakesFullTextHits) {
    NOTEID folder = 0;
    ASSERT_EQ(FolderCreate(db, 0, view, 0, "Picked", 6, VFOLDER_TYPE_SHARED, 0, &folder), VNOERROR);
    VHANDLE picked = VNULLHANDLE;
    ASSERT_EQ(IDCreateTable(4, &picked), VNOERROR);
    for (const char *key : {"Alpha", "gamma", "memo"}) IDInsert(picked, ids[key], nullptr);
    ASSERT_EQ(FolderDocAdd(db, 0, folder, picked, 0), VNOERROR);
    IDDestroyTable(picked);

    VHANDLE collection = VNULLHANDLE;
    ASSERT_EQ(VIFOpenCollection(db, db, folder, 0, VNULLHANDLE, &collection, nullptr, nullptr,
                                nullptr, nullptr),
              VNOERROR);
    // A folder shows what was put in it, whatever the selection of the view it came from.
    std::vector<NOTEID> inFolder{ids["Alpha"], ids["gamma"], ids["memo"]};
    std::sort(inFolder.begin(), inFolder.end());
    EXPECT_EQ(documentsShown(collection), inFolder);
    std::vector<NOTEID> expected{ids["Alpha"], ids["gamma"]};
    std::sort(expected.begin(), expected.end());

    // A search over the folder's index finds only what the folder shows (not "beta" of Oslo).
    ASSERT_EQ(FTIndex(db, 0, nullptr, nullptr), VNOERROR);
    VHANDLE search = VNULLHANDLE;
    ASSERT_EQ(FTOpenSearch(&search), VNOERROR);
    uint32_t hits = 0;
    VHANDLE table = VNULLHANDLE;
    ASSERT_EQ(FTSearch(db, search, collection, "Oslo OR Bergen OR Rome",
                       VFT_SEARCH_SET_COLL | VFT_SEARCH_RET_IDTABLE | VFT_SEARCH_SCORES, 0,
                       VNULLHANDLE, &hits, nullptr, &table),
              VNOERROR);
    EXPECT_EQ(hits, 2u);
    EXPECT_EQ(IDEntries(table), 2u);
    IDDestroyTable(table);
    std::shared_ptr<views::Collection> c;
    ASSERT_EQ(views::findCollection(collection, c), VNOERROR);
    {
        std::lock_guard lock(c->mutex);
        EXPECT_TRUE(c->hasHits);
        std::vector<NOTEID> hitIds = c->hitIds;
        std::sort(hitIds.begin(), hitIds.end());
        EXPECT_EQ(hitIds, expected);
        EXPECT_EQ(c->hitScores.size(), 2u);
    }
    // Nothing found: the stored hits stay as they were.
    EXPECT_EQ(FTSearch(db, search, collection, "Rome", VFT_SEARCH_SET_COLL | VFT_SEARCH_RET_IDTABLE,
                       0, VNULLHANDLE, &hits, nullptr, &table),
              VERR_FT_NO_MATCH);
    {
        std::lock_guard lock(c->mutex);
        EXPECT_EQ(c->hitIds.size(), 2u);
    }

    // Taken out of the folder, a document leaves its index at the next update.
    VHANDLE out = VNULLHANDLE;
    ASSERT_EQ(IDCreateTable(4, &out), VNOERROR);
    IDInsert(out, ids["gamma"], nullptr);
    ASSERT_EQ(FolderDocRemove(db, 0, folder, out, 0), VNOERROR);
    IDDestroyTable(out);
    ASSERT_EQ(VIFUpdateCollection(collection), VNOERROR);
    EXPECT_EQ(documentsShown(collection),
              (std::vector<NOTEID>{std::min(ids["Alpha"], ids["memo"]),
                                   std::max(ids["Alpha"], ids["memo"])}));

    FTCloseSearch(search);
    VIFCloseCollection(collection);
}

}  // namespace
}  // namespace vantra::test
