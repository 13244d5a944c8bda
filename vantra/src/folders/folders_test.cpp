/*
 * Runs the folder calls against database files created for each test: creating from a design,
 * adding and removing documents, copying, renaming and deleting. The fixture prepares one view,
 * three documents and an empty shared folder, and the tests act on them through the public calls.
 * Results are read back through FolderDocCount, through loadFolderMembers and from the items of
 * the folder note, so the count, the stored rows and the design are checked separately. The flag
 * test at the end needs no database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folders/folder_members.h"
#include "store/database.h"
#include "store/store_test_support.h"
#include "vantra/vantra.h"

namespace vantra::test {
namespace {

// `db` is the database that the helpers work on, so a test can point them at another file by
// swapping it. Id tables made through table() belong to the fixture and live until TearDown.
class FolderTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db = createOpen("folders.vsf");
        // The flags hold 'Y' but no 'F', so this note serves both as a design source and as a view
        // that is not a folder.
        view = storeNote(
            VNOTE_CLASS_VIEW,
            {{"$TITLE", "All"}, {"$Flags", "Y"}, {"$FormulaClass", "1"}, {"$Comment", "design"}});
        // Ids are kept in creation order. Tests compare `docs` with the ascending list from
        // members(), so they rely on later notes getting higher ids.
        for (int i = 0; i < 3; ++i)
            docs.push_back(storeNote(VNOTE_CLASS_DOCUMENT, {{"Subject", "x"}}));
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // folder id of 0.
        ASSERT_EQ(FolderCreate(db, 0, view, 0, "Box", 3, VFOLDER_TYPE_SHARED, 0, &folder),
                  VNOERROR);
    }

    // Stores a note in the current `db` and returns its id, which is read only after the update
    // has written the note.
    NOTEID storeNote(uint16_t noteClass, std::vector<std::pair<std::string, std::string>> texts) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        EXPECT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass), VNOERROR);
        for (auto &[name, text] : texts) EXPECT_EQ(appendText(note, name, text), VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }

    // The handle is returned by value, so later growth of `tables` does not affect it.
    VHANDLE table(const std::vector<NOTEID> &ids) { return tables.emplace_back(idTableOf(ids)); }
    void TearDown() override {
        for (VHANDLE t : tables) IDDestroyTable(t);
        DatabaseTest::TearDown();
    }

    uint32_t count(NOTEID id) {
        // No test expects 99, so a call that succeeds without writing the count is noticed.
        uint32_t n = 99;
        EXPECT_EQ(FolderDocCount(db, 0, id, 0, &n), VNOERROR);
        return n;
    }
    std::vector<NOTEID> members(NOTEID id) {
        store::DbFileRef file;
        EXPECT_EQ(store::findDatabaseFile(db, file), VNOERROR);
        std::vector<NOTEID> out;
        // Reads the rows directly on the file's connection. Unlike FolderDocCount this does not
        // ask whether the id is still a folder, so it also works for a deleted one.
        EXPECT_EQ(file->withConnection([&](store::Connection &connection) {
            return folders::loadFolderMembers(connection, id, out);
        }),
                  VNOERROR);
        return out;
    }
    std::string text(NOTEID id, const char *item) {
        VHANDLE note = VNULLHANDLE;
        // A marker text instead of a test failure, so that a test can assert that a note is gone.
        if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) return "<no note>";
        std::string value = textOf(note, item);
        VSFNoteClose(note);
        return value;
    }
    uint16_t noteClass(NOTEID id) {
        VHANDLE note = VNULLHANDLE;
        uint16_t value = 0;
        // 0 matches none of the classes the tests expect, so a note that does not open fails the
        // comparison.
        if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) return 0;
        VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &value);
        VSFNoteClose(note);
        return value;
    }

    VHANDLE db = VNULLHANDLE;
    NOTEID view = 0;
    NOTEID folder = 0;
    std::vector<NOTEID> docs;
    std::vector<VHANDLE> tables;
};

// The title is replaced and 'F' goes in front of the source's "Y", while the formula class and
// comment carry over unchanged.
TEST_F(FolderTest, CreatedFolderCopiesTheDesignUnderItsOwnTitleAndFlags) {
    EXPECT_EQ(noteClass(folder), VNOTE_CLASS_VIEW);
    EXPECT_EQ(text(folder, "$TITLE"), "Box");
    EXPECT_EQ(text(folder, "$Flags"), "FY");  // the source's menu letter is kept
    EXPECT_EQ(text(folder, "$FormulaClass"), "1");
    EXPECT_EQ(text(folder, "$Comment"), "design");
    EXPECT_EQ(count(folder), 0u);
    EXPECT_TRUE(members(folder).empty());

    NOTEID personal = 0;
    // The source is now the folder itself, with "FY". The private copy gains a 'V' but no second
    // 'F', which gives "FVY".
    ASSERT_EQ(FolderCreate(db, 0, folder, 0, "Mine", 4, VFOLDER_TYPE_PRIVATE, 0, &personal),
              VNOERROR);
    EXPECT_EQ(noteClass(personal), VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE);
    EXPECT_EQ(text(personal, "$Flags"), "FVY");
    EXPECT_EQ(text(personal, "$Authors"), "CN=Server One/O=Org");
    EXPECT_EQ(text(personal, "$Readers"), "CN=Server One/O=Org");
}

// Each row spoils one argument of a call that would otherwise succeed, so the expected status can
// come only from that argument. The name length is passed separately, which lets "A\0B" with
// length 3 carry its NUL into the check.
TEST_F(FolderTest, CreateRefusesBadSourcesNamesTypesAndForeignFolderDatabases) {
    VHANDLE other = createOpen("other.vsf");
    struct Case {
        const char *what;
        NOTEID source;
        const char *name;
        uint16_t length;
        uint32_t type;
        VHANDLE folderDb;
        VSTATUS expected;
    } cases[] = {
        {"document as source", docs[0], "A", 1, 0, 0, VERR_FOLDER_SOURCE},
        {"no source", 0, "A", 1, 0, 0, VERR_FOLDER_SOURCE},
        {"unknown source", 0x7FFF, "A", 1, 0, 0, VERR_FOLDER_SOURCE},
        {"empty name", view, "", 0, 0, 0, VERR_FOLDER_NAME},
        {"name with NUL", view, "A\0B", 3, 0, 0, VERR_FOLDER_NAME},
        {"unknown type", view, "A", 1, 2, 0, VERR_BAD_PARAM},
        {"folder in another database", view, "A", 1, 0, other, VERR_BAD_PARAM},
    };
    for (const Case &c : cases) {
        // Starts as a nonzero value, so the later check for 0 proves that a refused call resets
        // the output.
        NOTEID id = 123;
        EXPECT_EQ(FolderCreate(db, c.folderDb, c.source, 0, c.name, c.length, c.type, 0, &id),
                  c.expected)
            << c.what;
        EXPECT_EQ(id, 0u) << c.what;
    }
    // One byte over the limit. The null id pointer also shows that the new folder's id is an
    // optional output.
    std::string longName(VFOLDER_NAME_MAX + 1, 'n');
    EXPECT_EQ(FolderCreate(db, 0, view, 0, longName.data(), static_cast<uint16_t>(longName.size()),
                           0, 0, nullptr),
              VERR_FOLDER_NAME);
}

TEST_F(FolderTest, SourceIsReadFromTheFormatDatabase) {
    VHANDLE templates = createOpen("templates.vsf");
    // storeNote writes to `db`, so the handles change places while the foreign view is stored and
    // are swapped back before the folder is created.
    std::swap(db, templates);
    NOTEID foreignView = storeNote(VNOTE_CLASS_VIEW, {{"$TITLE", "T"}, {"$Comment", "foreign"}});
    std::swap(db, templates);
    NOTEID created = 0;
    ASSERT_EQ(FolderCreate(db, 0, foreignView, templates, "F2", 2, 0, 0, &created), VNOERROR);
    // The fixture's own view says "design", so "foreign" proves that the source came from the
    // other file, even if both views have the same id.
    EXPECT_EQ(text(created, "$Comment"), "foreign");
}

TEST_F(FolderTest, DocumentsComeAndGoAndDeletedDocumentsDropOut) {
    // An empty id table is accepted and changes nothing.
    EXPECT_EQ(FolderDocAdd(db, 0, folder, table({}), 0), VNOERROR);
    EXPECT_EQ(count(folder), 0u);
    ASSERT_EQ(FolderDocAdd(db, 0, folder, table({docs[0], docs[1]}), 0), VNOERROR);
    // docs[1] is in both tables; a count of 3 and not 4 shows that it is held once.
    ASSERT_EQ(FolderDocAdd(db, 0, folder, table({docs[1], docs[2]}), 0), VNOERROR);
    EXPECT_EQ(count(folder), 3u);
    EXPECT_EQ(members(folder), docs);

    // The view was never a member, and removing it along with docs[1] is no error.
    ASSERT_EQ(FolderDocRemove(db, 0, folder, table({docs[1], view}), 0), VNOERROR);
    EXPECT_EQ(members(folder), (std::vector<NOTEID>{docs[0], docs[2]}));

    // Deletes the document itself without any folder call; the readers must leave it out, so the
    // count falls from 2 to 1.
    ASSERT_EQ(VSFNoteDelete(db, docs[0], 0), VNOERROR);
    EXPECT_EQ(count(folder), 1u);
    EXPECT_EQ(members(folder), std::vector<NOTEID>{docs[2]});

    // One bad id adds nothing at all.
    EXPECT_EQ(FolderDocAdd(db, 0, folder, table({docs[1], docs[0]}), 0), VERR_NOTE_NOT_FOUND);
    EXPECT_EQ(FolderDocAdd(db, 0, folder, table({docs[1], view}), 0), VERR_FOLDER_NOT_DOCUMENT);
    EXPECT_EQ(FolderDocAdd(db, 0, folder, table({docs[1], 0x7FFFFF}), 0), VERR_NOTE_NOT_FOUND);
    // docs[1] was taken out earlier and is a valid id in each of the three refused tables, so it
    // would show up here if a refused call had kept part of its work.
    EXPECT_EQ(members(folder), std::vector<NOTEID>{docs[2]});

    ASSERT_EQ(FolderDocRemoveAll(db, 0, folder, 0), VNOERROR);
    EXPECT_EQ(count(folder), 0u);
}

// The ids stand for different ways of not being a folder: zero, a plain view, a document, an
// unknown id and a special id.
TEST_F(FolderTest, EveryCallRefusesNotesThatAreNoFolder) {
    VHANDLE t = table({docs[0]});
    for (NOTEID id : {NOTEID{0}, view, docs[0], NOTEID{0x7FFF}, VNOTEID_ICON}) {
        uint32_t n = 0;
        NOTEID created = 0;
        EXPECT_EQ(FolderDocAdd(db, 0, id, t, 0), VERR_FOLDER_NOT_FOLDER) << id;
        EXPECT_EQ(FolderDocRemove(db, 0, id, t, 0), VERR_FOLDER_NOT_FOLDER) << id;
        EXPECT_EQ(FolderDocRemoveAll(db, 0, id, 0), VERR_FOLDER_NOT_FOLDER) << id;
        EXPECT_EQ(FolderDocCount(db, 0, id, 0, &n), VERR_FOLDER_NOT_FOLDER) << id;
        EXPECT_EQ(FolderCopy(db, 0, id, "C", 1, 0, &created), VERR_FOLDER_NOT_FOLDER) << id;
        EXPECT_EQ(FolderRename(db, 0, id, "C", 1, 0), VERR_FOLDER_NOT_FOLDER) << id;
        EXPECT_EQ(FolderDelete(db, 0, id, 0), VERR_FOLDER_NOT_FOLDER) << id;
    }
    // The refused FolderRename and FolderDelete left the view in place with its old title.
    EXPECT_EQ(text(view, "$TITLE"), "All");
    // With a real folder the missing id table is what gets reported.
    EXPECT_EQ(FolderDocAdd(db, 0, folder, VNULLHANDLE, 0), VERR_INVALID_HANDLE);
}

TEST_F(FolderTest, CopyTakesDesignAndDocumentsAndThenGoesItsOwnWay) {
    ASSERT_EQ(FolderDocAdd(db, 0, folder, table({docs[0], docs[1]}), 0), VNOERROR);
    NOTEID copy = 0;
    ASSERT_EQ(FolderCopy(db, 0, folder, "Copy", 4, 0, &copy), VNOERROR);
    ASSERT_NE(copy, folder);
    EXPECT_EQ(text(copy, "$TITLE"), "Copy");
    EXPECT_EQ(text(copy, "$Flags"), "FY");
    EXPECT_EQ(text(copy, "$Comment"), "design");
    EXPECT_EQ(members(copy), (std::vector<NOTEID>{docs[0], docs[1]}));

    // Emptying the copy must leave the source's two documents alone, as rows belong to one folder
    // id each.
    ASSERT_EQ(FolderDocRemoveAll(db, 0, copy, 0), VNOERROR);
    EXPECT_EQ(count(copy), 0u);
    EXPECT_EQ(count(folder), 2u);
}

TEST_F(FolderTest, RenameAndDelete) {
    ASSERT_EQ(FolderRename(db, 0, folder, "Renamed", 7, 0), VNOERROR);
    EXPECT_EQ(text(folder, "$TITLE"), "Renamed");
    EXPECT_EQ(FolderRename(db, 0, folder, "", 0, 0), VERR_FOLDER_NAME);

    // A live document is put in first; if deleting the folder left its row behind, members() would
    // still list it.
    ASSERT_EQ(FolderDocAdd(db, 0, folder, table({docs[0]}), 0), VNOERROR);
    ASSERT_EQ(FolderDelete(db, 0, folder, 0), VNOERROR);
    EXPECT_EQ(text(folder, "$TITLE"), "<no note>");
    EXPECT_TRUE(members(folder).empty());
    uint32_t n = 0;
    EXPECT_EQ(FolderDocCount(db, 0, folder, 0, &n), VERR_FOLDER_NOT_FOLDER);
    // A second delete finds no folder, so it is refused and not silently accepted.
    EXPECT_EQ(FolderDelete(db, 0, folder, 0), VERR_FOLDER_NOT_FOLDER);
}

// The match ignores position but not case: "VFY" passes and "fY" does not.
TEST(FolderFlags, OnlyAnFMarksAFolder) {
    EXPECT_TRUE(folders::isFolderFlags("F", 1));
    EXPECT_TRUE(folders::isFolderFlags("VFY", 3));
    EXPECT_FALSE(folders::isFolderFlags("fY", 2));
    EXPECT_FALSE(folders::isFolderFlags("", 0));
    EXPECT_FALSE(folders::isFolderFlags(nullptr, 0));
    EXPECT_FALSE(folders::isFolderFlags("YF", 1));  // only the given length counts
}

}  // namespace
}  // namespace vantra::test
