// One access decision for every entry point that reads or changes a database. Each row runs one
// entry point as a user at one access level, once with and once without a name in the Readers
// item of a restricted document, and says what the user must get. A new entry point that reads or
// changes a database joins this table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "acl/acl_test_support.h"
#include "store/store_test_support.h"
#include "vantra/vantra.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

// Has to be the name the fixture already works under, because SetUp creates and fills the
// databases before its first useIdentity call. The restricted document names it as a reader too,
// so changeAs can open that document at every level under test.
constexpr const char *kManager = "CN=Server One/O=Org";  // stored everything, reads everything
constexpr const char *kUser = "CN=User/O=Org";           // the user under test
constexpr const char *kTeam = "Team";                    // named in the restricted document

// What the user may do at a level: the expectations below are written with these.
struct Who {
    // Compared with < and >= and counted through by everyLevel, so the checks rely on the levels
    // rising without gaps from No Access to Manager.
    uint16_t level;
    bool named;  // a member of the group the restricted document's Readers item names
};

// Both sides of a row's comparison pass statuses through here, so they match on the error code
// that VERR leaves, and a failed row prints a code that can be looked up.
std::string status(VSTATUS st) {
    char text[16];
    // The longest text is "0x" with eight hex digits and the closing null, 11 bytes, so 16 is
    // enough.
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(VERR(st)));
    return st == VNOERROR ? "ok" : text;
}

// The documents a listing shows, or the status it failed with.
std::string shown(VSTATUS st, bool doc, bool secret) {
    // When the call failed, the two flags are ignored; callers may work them out from an empty
    // table or list.
    if (st != VNOERROR) return status(st);
    // The order is fixed, so the text can be compared with expectedListing: both give "doc
    // secret", the restricted one alone gives "secret", and a call that succeeds with nothing
    // gives the empty string.
    std::string out = doc ? "doc" : "";
    if (secret) out += out.empty() ? "secret" : " secret";
    return out;
}

// The listing the user must see: nothing at No Access, no documents as a Depositor, the
// restricted document only when named.
std::string expectedListing(const Who &w, VSTATUS noAccess = VERR_ACL_NO_ACCESS,
                            VSTATUS depositor = VNOERROR) {
    if (w.level == ACL_LEVEL_NOACCESS) return status(noAccess);
    // A Depositor's listing normally succeeds and is empty, so "ok" becomes the empty string that
    // shown() gives. Entry points that refuse a Depositor outright pass the refusal as
    // `depositor`, and its code is expected instead.
    if (w.level == ACL_LEVEL_DEPOSITOR) return status(depositor) == "ok" ? "" : status(depositor);
    return w.named ? "doc secret" : "doc";
}

// Reading one stored note: No Access, then the Readers items (the note does not exist for the
// user), then the level (a Depositor reads no document).
VSTATUS expectedRead(const Who &w, bool secret, VSTATUS hidden = VERR_NOTE_NOT_FOUND) {
    if (w.level == ACL_LEVEL_NOACCESS) return VERR_ACL_NO_ACCESS;
    // This comes before the level check: a Depositor not in the group gets `hidden` for the
    // restricted document, while one in the group gets VERR_ACL_NO_READ. The level does not lift
    // it either, so a Manager outside the group gets `hidden` too. The object rows pass
    // VERR_OBJECT_NOT_FOUND, since there it is the object that must seem absent.
    if (secret && !w.named) return hidden;
    return w.level == ACL_LEVEL_DEPOSITOR ? VERR_ACL_NO_READ : VNOERROR;
}

// A whole-database change that needs `level`.
VSTATUS expectedLevel(const Who &w, uint16_t level) {
    if (w.level >= level) return VNOERROR;
    // Only two refusals are known here, so call this with Manager or Designer only. An Editor gets
    // VERR_ACL_NOT_DESIGNER where Designer is needed, and a Designer gets VERR_ACL_NOT_MANAGER
    // where Manager is needed.
    return level == ACL_LEVEL_MANAGER ? VERR_ACL_NOT_MANAGER : VERR_ACL_NOT_DESIGNER;
}

// The rows reach into the fixture, so everything in it is public.
class AccessTable : public DatabaseTest, public ::testing::WithParamInterface<Who> {
  public:
    // Everything is stored while the fixture's own identity is in use; the ACLs follow, and the
    // switch to the user comes last. Guarding and switching earlier would make the setup itself
    // fail at the low levels.
    void SetUp() override {
        DatabaseTest::SetUp();
        // The group stands in the Readers item in both cases; only the membership differs. The ACL
        // lists the user by name and not the group, so joining it changes what the user may read
        // but not the level.
        if (GetParam().named) groups.add(kTeam, kUser);
        db = createOpen("guarded.vsf");
        // Selects both documents, so whatever is missing from a listing was held back by access
        // and not by the view. The sorted Subject column is what findSecret looks its key up in.
        view = createViewNote(db, TestView{"All", "SELECT @All", {{"Subject", kColSorted}}});
        doc = createDocument(db, {text("Subject", "open word")});
        secret = storeSecret();
        // copy() uses these to recognise the documents in another database, where the note IDs of
        // this one are no guide.
        docUnid = unidOf(doc);
        secretUnid = unidOf(secret);
        docObject = ownedObject(doc);
        secretObject = ownedObject(secret);
        ASSERT_EQ(FolderCreate(db, VNULLHANDLE, view, VNULLHANDLE, "Box", 3, VFOLDER_TYPE_SHARED, 0,
                               &folder),
                  VNOERROR);
        // With both documents in the folder, FolderDocCount must give 2 to a named user and 1 to
        // one who is not named.
        ASSERT_EQ(FolderDocAdd(db, VNULLHANDLE, folder, tableOf({doc, secret}), 0), VNOERROR);
        // Indexed after both documents are stored, so that the search for "word" can match either
        // subject, and before the guard, because the user may lack the level for it.
        ASSERT_EQ(FTIndex(db, 0, nullptr, nullptr), VNOERROR);
        // Separate databases for the rows that replace and delete a whole file, so that
        // guarded.vsf stays usable for the other rows. They are closed here because those rows
        // reach them by file name.
        for (const char *other : {"replaced.vsf", "deleted.vsf"}) {
            VHANDLE handle = createOpen(other);
            guard(handle);
            VSFDbClose(handle);
        }
        guard(db);
        useIdentity(kUser);
    }
    // The rows leave the user's identity in use, so the manager's is put back before the cleanup.
    // The database is closed before the base class takes its part down.
    void TearDown() override {
        useIdentity(kManager);
        for (VHANDLE table : tables) IDDestroyTable(table);
        VSFDbClose(db);
        DatabaseTest::TearDown();
    }

    // A document whose Readers item names the manager and the group.
    NOTEID storeSecret() {
        // EXPECT is used here and in the other helpers that return a value, because a gtest ASSERT
        // can only stand in a function returning void. A failure is recorded and the helper runs
        // on.
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        EXPECT_EQ(appendText(note, "Subject", "secret word"), VNOERROR);
        // Also the server document of an address book, which only its readers find.
        EXPECT_EQ(appendText(note, "Form", "Server"), VNOERROR);
        // The REGFindAddressBookEntry row looks this name up in its short form, "Secret/Org".
        EXPECT_EQ(appendText(note, "ServerName", "CN=Secret/O=Org"), VNOERROR);
        // The user is not listed by name, so only membership of the group opens the document.
        // Leaving the manager out would break changeAs, which opens the document as the manager.
        const std::vector<unsigned char> names = textListBytes({kManager, kTeam});
        // The 10 is the length of "DocReaders"; names are passed with their length, so a renamed
        // item needs a new number.
        EXPECT_EQ(VSFItemAppend(note, VITEM_SUMMARY | VITEM_NAMES | VITEM_READERS, "DocReaders", 10,
                                VTYPE_TEXT_LIST, names.data(), static_cast<uint32_t>(names.size())),
                  VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        // The ID is taken after the update, once the note is stored.
        const NOTEID id = storedNoteId(note);
        VSFNoteClose(note);
        return id;
    }

    UNID unidOf(NOTEID id) {
        OID oid{};
        EXPECT_EQ(VSFDbGetNoteInfo(db, id, &oid, nullptr, nullptr), VNOERROR);
        return oid.unid;
    }

    // An object owned by the note.
    uint32_t ownedObject(NOTEID owner) {
        // Allocates a 4-byte object and then ties it to the note through a $Data item. From then
        // on the object rows expect the access of the owning note to decide over the object.
        uint32_t id = 0;
        EXPECT_EQ(VSFDbAllocObject(db, 4, VNOTE_CLASS_DOCUMENT, &id), VNOERROR);
        // The object ID follows the first two bytes with its low byte first: ID 258 is written as
        // 2, 1, 0, 0.
        const unsigned char descriptor[6] = {1,
                                             0,
                                             static_cast<unsigned char>(id),
                                             static_cast<unsigned char>(id >> 8),
                                             static_cast<unsigned char>(id >> 16),
                                             static_cast<unsigned char>(id >> 24)};
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteOpen(db, owner, 0, &note), VNOERROR);
        EXPECT_EQ(VSFItemAppend(note, 0, "$Data", 5, VTYPE_OBJECT, descriptor, 6), VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        VSFNoteClose(note);
        return id;
    }

    // The manager and the user at the level under test; nobody else has access.
    void guard(VHANDLE target) {
        // Storing the ACL leaves the handle with the caller, so it is freed here. A failed ASSERT
        // ends only this function, and SetUp carries on after it.
        VHANDLE acl = emptyAcl();
        ASSERT_EQ(ACLAddEntry(acl, kManager, ACL_LEVEL_MANAGER, nullptr, 0), VNOERROR);
        ASSERT_EQ(ACLAddEntry(acl, kUser, GetParam().level, nullptr, 0), VNOERROR);
        ASSERT_EQ(VSFDbStoreACL(target, acl, 0, 1), VNOERROR);
        OSMemFree(acl);
    }

    // The fixture keeps the handle and TearDown destroys it, so callers must not destroy it
    // themselves.
    VHANDLE tableOf(const std::vector<NOTEID> &ids) { return tables.emplace_back(idTableOf(ids)); }

    bool inTable(VHANDLE table, NOTEID id) {
        NOTEID at = 0;
        // VTRUE starts the scan at the first ID; VFALSE goes on from the one in `at`.
        for (VBOOL more = IDScan(table, VTRUE, &at); more; more = IDScan(table, VFALSE, &at))
            if (at == id) return true;
        return false;
    }

    // A note saved by the manager after the user's change: the user's save of a note opened
    // before.
    VSTATUS changeAs(NOTEID id) {
        // Opening as the manager gets past the read check, so the status returned is that of the
        // save alone. A Depositor, who could not open the document, thus gets VERR_ACL_NO_UPDATE
        // from the save and not VERR_ACL_NO_READ from the open. The user's identity is in use
        // again on return.
        useIdentity(kManager);
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteOpen(db, id, 0, &note), VNOERROR);
        useIdentity(kUser);
        EXPECT_EQ(VSFItemSetText(note, "Subject", "changed", 0xFFFF), VNOERROR);
        const VSTATUS st = VSFNoteUpdate(note, 0);
        VSFNoteClose(note);
        return st;
    }

    std::string viewEntries() {
        VSTATUS st = VNOERROR;
        // A failure arrives in `st`, and shown() then reports it whatever the list holds.
        const std::vector<NOTEID> ids = viewNoteIds(db, view, &st);
        auto has = [&](NOTEID id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
        return shown(st, has(doc), has(secret));
    }

    // A key lookup in the view for the restricted document's subject.
    std::string findSecret() {
        VHANDLE collection = VNULLHANDLE;
        VSTATUS st = VIFOpenCollection(db, db, view, 0, VNULLHANDLE, &collection, nullptr, nullptr,
                                       nullptr, nullptr);
        // A refused open is the row's result, as at No Access. Otherwise the result is the
        // lookup's status, and the collection is closed before it is returned.
        if (st != VNOERROR) return status(st);
        VCOLLECTIONPOSITION position{};
        uint32_t matches = 0;
        st = VIFFindByName(collection, "secret word", VFIND_CASE_BLIND, &position, &matches);
        VIFCloseCollection(collection);
        return status(st);
    }

    std::string search() {
        struct Seen {
            NOTEID doc, secret;
            bool sawDoc = false, sawSecret = false;
        } seen{doc, secret};
        // The callback captures nothing, so that it can be passed as a plain function pointer;
        // what it finds travels through the context pointer to `seen`.
        const VSTATUS st = VSFSearch(
            db, nullptr, nullptr, 0, VNOTE_CLASS_DOCUMENT, nullptr,
            [](void *context, const VSEARCHMATCH *match, const void *) {
                auto *s = static_cast<Seen *>(context);
                // Added up with |= because the callback runs once per match, and a later match
                // must not clear what an earlier one set.
                s->sawDoc |= match->id == s->doc;
                s->sawSecret |= match->id == s->secret;
                return VSTATUS{VNOERROR};
            },
            &seen, nullptr);
        return shown(st, seen.sawDoc, seen.sawSecret);
    }

    std::string fullText() {
        VHANDLE handle = VNULLHANDLE, results = VNULLHANDLE;
        EXPECT_EQ(FTOpenSearch(&handle), VNOERROR);
        // "word" stands in both subjects, "open word" and "secret word", so access alone decides
        // which of the two come back.
        VSTATUS st = FTSearch(db, handle, VNULLHANDLE, "word", VFT_SEARCH_RET_IDTABLE, 0,
                              VNULLHANDLE, nullptr, nullptr, &results);
        FTCloseSearch(handle);
        // A search without a match reports a status of its own, turned here into the empty
        // listing. The FTSearch row expects that at no level, so an index that finds nothing fails
        // the row.
        if (VERR(st) == VERR_FT_NO_MATCH) return "";
        bool sawDoc = st == VNOERROR && inTable(results, doc);
        bool sawSecret = st == VNOERROR && inTable(results, secret);
        if (results != VNULLHANDLE) IDDestroyTable(results);
        return shown(st, sawDoc, sawSecret);
    }

    std::string modifiedTable() {
        TIMEDATE all{};
        // The wildcard time sets no lower limit, so documents of any age count as modified.
        TimeConstant(VTIME_CONST_WILDCARD, &all);
        VHANDLE table = VNULLHANDLE;
        VSTATUS st = VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, nullptr);
        // Nothing to list comes back as an error code here. It is the right outcome for a
        // Depositor, whose expected listing is empty, so it must not be shown as a failure.
        if (VERR(st) == VERR_NO_MODIFIED) return "";
        const std::string out = shown(st, st == VNOERROR && inTable(table, doc),
                                      st == VNOERROR && inTable(table, secret));
        if (table != VNULLHANDLE) IDDestroyTable(table);
        return out;
    }

    // The documents a copy made by the user holds (the copy is the user's own database).
    std::string copy() {
        VHANDLE target = createOpen("mine.vsf");
        TIMEDATE all{};
        TimeConstant(VTIME_CONST_WILDCARD, &all);
        const VSTATUS st = VSFDbCopy(db, target, all, VNOTE_CLASS_DOCUMENT);
        // Looked up by UNID, which the copied document shares with its source.
        auto holds = [&](const UNID &unid) {
            NOTEID id = 0;
            return VSFDbGetNoteInfoByUNID(target, &unid, &id, nullptr, nullptr, nullptr) ==
                   VNOERROR;
        };
        const std::string out = shown(st, holds(docUnid), holds(secretUnid));
        VSFDbClose(target);
        return out;
    }

    // One note copied by the user into a database of the user's own.
    std::string copyNote(NOTEID id) {
        // The note ID in the file name gives each of the two rows that call this a target of its
        // own.
        VHANDLE target = createOpen("note-" + std::to_string(id) + ".vsf");
        NOTEID copied = 0;
        const VSTATUS st = VSFDbCopyNote(db, nullptr, nullptr, id, target, nullptr, nullptr, &copied, nullptr);
        VSFDbClose(target);
        return status(st);
    }

    std::string readObject(uint32_t id) {
        VHANDLE block = VNULLHANDLE;
        const VSTATUS st = VSFDbReadObject(db, id, 0, VOBJECT_READ_ALL, &block);
        if (block != VNULLHANDLE) OSMemFree(block);
        return status(st);
    }

    // A new note of the user's naming another note's object (its data would be stored with it).
    std::string takeUpObject(uint32_t id) {
        // The note is never saved, so the refusal has to come from the append itself.
        VHANDLE note = VNULLHANDLE, block = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        EXPECT_EQ(OSMemAlloc(0, 8, &block), VNOERROR);
        auto *p = static_cast<unsigned char *>(OSLockObject(block));
        // The last six bytes have the same layout as the descriptor in ownedObject, with the
        // object ID low byte first.
        const unsigned char value[8] = {3,
                                        0,
                                        1,
                                        0,
                                        static_cast<unsigned char>(id),
                                        static_cast<unsigned char>(id >> 8),
                                        static_cast<unsigned char>(id >> 16),
                                        static_cast<unsigned char>(id >> 24)};
        std::memcpy(p, value, sizeof value);
        OSUnlockObject(block);
        const VSTATUS st = VSFItemAppendObject(note, 0, "$Data", 5, {block, 0}, 8, nullptr);
        // Once the append succeeds the block belongs to the note; freeing it here as well would
        // free it twice. Only after a refusal is it still this function's to free.
        if (st != VNOERROR) OSMemFree(block);
        VSFNoteClose(note);
        return status(st);
    }

    VSTATUS writeObject(uint32_t id) {
        VHANDLE block = VNULLHANDLE;
        EXPECT_EQ(OSMemAlloc(0, 4, &block), VNOERROR);
        // Writes 4 bytes from offset 0, the whole of what ownedObject allocated. The block stays
        // the caller's whatever the status, unlike in takeUpObject.
        const VSTATUS st = VSFDbWriteObject(db, id, block, 0, 4);
        OSMemFree(block);
        return st;
    }

    ScopedGroups groups;
    VHANDLE db = VNULLHANDLE;
    NOTEID view = 0, doc = 0, secret = 0, folder = 0;
    UNID docUnid{}, secretUnid{};
    uint32_t docObject = 0, secretObject = 0;
    std::vector<VHANDLE> tables;
};

// Both functions give text, so that statuses, listings and counts are compared in one way.
// `expected` sees only the level and the membership, never the database, so it cannot repeat a
// mistake of the call under test.
struct Row {
    const char *entry;
    std::function<std::string(AccessTable &)> run;
    std::function<std::string(const Who &)> expected;
};

std::string noteInfo(AccessTable &t, NOTEID id) {
    return status(VSFDbGetNoteInfo(t.db, id, nullptr, nullptr, nullptr));
}

std::string open(AccessTable &t, NOTEID id) {
    VHANDLE note = VNULLHANDLE;
    const VSTATUS st = VSFNoteOpen(t.db, id, 0, &note);
    if (note != VNULLHANDLE) VSFNoteClose(note);
    return status(st);
}

// Reads first, then changes (the changes that succeed leave the database changed for the rows
// after them, so the destructive ones come last).
const std::vector<Row> &rows() {
    // Built once and shared by all the parameter cases. The functions capture nothing and reach
    // the databases through the fixture passed in, or by file name, so no state passes from one
    // case to the next.
    static const std::vector<Row> kRows = {
        {"VSFNoteOpen document", [](AccessTable &t) { return open(t, t.doc); },
         [](const Who &w) { return status(expectedRead(w, false)); }},
        {"VSFNoteOpen restricted", [](AccessTable &t) { return open(t, t.secret); },
         [](const Who &w) { return status(expectedRead(w, true)); }},
        {"VSFDbGetNoteInfo document", [](AccessTable &t) { return noteInfo(t, t.doc); },
         [](const Who &w) { return status(expectedRead(w, false)); }},
        {"VSFDbGetNoteInfo restricted", [](AccessTable &t) { return noteInfo(t, t.secret); },
         [](const Who &w) { return status(expectedRead(w, true)); }},
        {"VSFDbGetNoteInfoByUNID restricted",
         [](AccessTable &t) {
             NOTEID id = 0;
             return status(
                 VSFDbGetNoteInfoByUNID(t.db, &t.secretUnid, &id, nullptr, nullptr, nullptr));
         },
         [](const Who &w) { return status(expectedRead(w, true)); }},
        {"VSFDbGetModifiedNoteTable", [](AccessTable &t) { return t.modifiedTable(); },
         [](const Who &w) { return expectedListing(w); }},
        {"VSFSearch", [](AccessTable &t) { return t.search(); },
         [](const Who &w) { return expectedListing(w); }},
        {"VIFOpenCollection and VIFReadEntries", [](AccessTable &t) { return t.viewEntries(); },
         [](const Who &w) { return expectedListing(w); }},
        {"VIFFindByName restricted", [](AccessTable &t) { return t.findSecret(); },
         [](const Who &w) {
             if (w.level == ACL_LEVEL_NOACCESS) return status(VERR_ACL_NO_ACCESS);
             // A Depositor sees no documents, so even a named one may open the view but finds no
             // entry. From Reader up, membership alone decides.
             return status(w.level >= ACL_LEVEL_READER && w.named ? VNOERROR : VERR_NOT_FOUND);
         }},
        {"REGFindAddressBookEntry restricted",
         [](AccessTable &t) {
             NOTEID id = 0;
             return status(REGFindAddressBookEntry(t.db, "$Servers", "Secret/Org", &id));
         },
         [](const Who &w) {
             if (w.level == ACL_LEVEL_NOACCESS) return status(VERR_ACL_NO_ACCESS);
             return status(w.level >= ACL_LEVEL_READER && w.named ? VNOERROR : VERR_NOT_FOUND);
         }},
        {"FTSearch", [](AccessTable &t) { return t.fullText(); },
         [](const Who &w) { return expectedListing(w, VERR_ACL_NO_ACCESS, VERR_ACL_NO_READ); }},
        {"FolderDocCount",
         [](AccessTable &t) {
             uint32_t count = 0;
             const VSTATUS st = FolderDocCount(t.db, VNULLHANDLE, t.folder, 0, &count);
             return st == VNOERROR ? std::to_string(count) : status(st);
         },
         [](const Who &w) {
             if (w.level == ACL_LEVEL_NOACCESS) return status(VERR_ACL_NO_ACCESS);
             // Spelled as std::string because all the returns of a lambda without a declared type
             // must agree, and status() returns one.
             if (w.level == ACL_LEVEL_DEPOSITOR) return std::string("0");
             return std::string(w.named ? "2" : "1");
         }},
        {"VIFFindDesignNote",
         [](AccessTable &t) {
             NOTEID id = 0;
             return status(VIFFindDesignNote(t.db, "All", VNOTE_CLASS_VIEW, &id));
         },
         [](const Who &w) {
             // The view is design and has no Readers item, so even a Depositor finds it.
             return status(w.level == ACL_LEVEL_NOACCESS ? VERR_ACL_NO_ACCESS : VNOERROR);
         }},
        {"VSFDbReadObject of the document",
         [](AccessTable &t) { return t.readObject(t.docObject); },
         [](const Who &w) { return status(expectedRead(w, false)); }},
        {"VSFDbReadObject of the restricted document",
         [](AccessTable &t) { return t.readObject(t.secretObject); },
         [](const Who &w) { return status(expectedRead(w, true, VERR_OBJECT_NOT_FOUND)); }},
        {"VSFItemAppendObject of the restricted document's object",
         [](AccessTable &t) { return t.takeUpObject(t.secretObject); },
         [](const Who &w) { return status(expectedRead(w, true, VERR_OBJECT_NOT_FOUND)); }},
        {"VSFDbCopy", [](AccessTable &t) { return t.copy(); },
         [](const Who &w) { return expectedListing(w, VERR_ACL_NO_ACCESS, VERR_ACL_NO_READ); }},
        {"VSFDbCopyNote of the document", [](AccessTable &t) { return t.copyNote(t.doc); },
         [](const Who &w) { return status(expectedRead(w, false)); }},
        {"VSFDbCopyNote of the restricted document", [](AccessTable &t) { return t.copyNote(t.secret); },
         [](const Who &w) { return status(expectedRead(w, true)); }},
        {"VSFNoteUpdate new document",
         [](AccessTable &t) {
             VHANDLE note = VNULLHANDLE;
             EXPECT_EQ(VSFNoteCreate(t.db, &note), VNOERROR);
             const VSTATUS st = VSFNoteUpdate(note, 0);
             VSFNoteClose(note);
             return status(st);
         },
         [](const Who &w) {
             if (w.level == ACL_LEVEL_NOACCESS) return status(VERR_ACL_NO_ACCESS);
             // Tested with == and not <, because a Depositor stands below a Reader and yet may add
             // documents.
             return status(w.level == ACL_LEVEL_READER ? VERR_ACL_NO_CREATE : VNOERROR);
         }},
        {"VSFNoteUpdate document", [](AccessTable &t) { return status(t.changeAs(t.doc)); },
         [](const Who &w) {
             if (w.level == ACL_LEVEL_NOACCESS) return status(VERR_ACL_NO_ACCESS);
             return status(w.level < ACL_LEVEL_EDITOR ? VERR_ACL_NO_UPDATE : VNOERROR);
         }},
        {"VSFNoteUpdate restricted", [](AccessTable &t) { return status(t.changeAs(t.secret)); },
         [](const Who &w) {
             if (w.level == ACL_LEVEL_NOACCESS) return status(VERR_ACL_NO_ACCESS);
             // Checked before the level, so a Manager outside the group is also told that the note
             // does not exist.
             if (!w.named) return status(VERR_NOTE_NOT_FOUND);
             return status(w.level < ACL_LEVEL_EDITOR ? VERR_ACL_NO_UPDATE : VNOERROR);
         }},
        {"VSFDbWriteObject of the document",
         [](AccessTable &t) { return status(t.writeObject(t.docObject)); },
         [](const Who &w) {
             if (w.level == ACL_LEVEL_NOACCESS) return status(VERR_ACL_NO_ACCESS);
             return status(w.level < ACL_LEVEL_EDITOR ? VERR_ACL_NO_UPDATE : VNOERROR);
         }},
        {"VSFDbAllocObject",
         [](AccessTable &t) {
             uint32_t id = 0;
             return status(VSFDbAllocObject(t.db, 4, VNOTE_CLASS_DOCUMENT, &id));
         },
         [](const Who &w) {
             if (w.level == ACL_LEVEL_NOACCESS) return status(VERR_ACL_NO_ACCESS);
             return status(w.level == ACL_LEVEL_READER ? VERR_ACL_NO_CREATE : VNOERROR);
         }},
        {"FolderDocAdd",
         [](AccessTable &t) {
             // The document has been in the folder since SetUp, so adding it again must succeed
             // and leaves the folder as it was.
             return status(FolderDocAdd(t.db, VNULLHANDLE, t.folder, t.tableOf({t.doc}), 0));
         },
         [](const Who &w) {
             if (w.level == ACL_LEVEL_NOACCESS) return status(VERR_ACL_NO_ACCESS);
             return status(w.level < ACL_LEVEL_AUTHOR ? VERR_ACL_NO_UPDATE : VNOERROR);
         }},
        {"VSFDbInfoSet", [](AccessTable &t) { return status(VSFDbInfoSet(t.db, "Mine")); },
         [](const Who &w) { return status(expectedLevel(w, ACL_LEVEL_MANAGER)); }},
        {"VSFDbReplicaInfoSet",
         [](AccessTable &t) {
             DBREPLICAINFO info{};
             // Runs as the user, so reading the replica information has to succeed at every level,
             // No Access included. The same values are then written back, which leaves nothing
             // changed for later rows.
             EXPECT_EQ(VSFDbReplicaInfoGet(t.db, &info), VNOERROR);
             return status(VSFDbReplicaInfoSet(t.db, &info));
         },
         [](const Who &w) { return status(expectedLevel(w, ACL_LEVEL_MANAGER)); }},
        {"FTIndex rebuild",
         [](AccessTable &t) { return status(FTIndex(t.db, VFT_INDEX_REINDEX, nullptr, nullptr)); },
         [](const Who &w) { return status(expectedLevel(w, ACL_LEVEL_DESIGNER)); }},
        {"FTDeleteIndex", [](AccessTable &t) { return status(FTDeleteIndex(t.db)); },
         [](const Who &w) { return status(expectedLevel(w, ACL_LEVEL_DESIGNER)); }},
        {"VSFDbStoreACL",
         [](AccessTable &t) {
             VHANDLE acl = VNULLHANDLE;
             // Read as the manager, so that a user without access still has an ACL to offer.
             // Storing the same ACL back keeps the levels as they were for the rows that follow,
             // even when the store succeeds.
             useIdentity(kManager);
             EXPECT_EQ(VSFDbReadACL(t.db, &acl), VNOERROR);
             useIdentity(kUser);
             const VSTATUS st = VSFDbStoreACL(t.db, acl, 0, 1);
             OSMemFree(acl);
             return status(st);
         },
         [](const Who &w) { return status(expectedLevel(w, ACL_LEVEL_MANAGER)); }},
        {"VSFDbEncryptionAddID",
         [](AccessTable &t) { return status(VSFDbEncryptionAddID(t.db, kManager)); },
         [](const Who &w) {
             // A Manager gets as far as finding the database is not encrypted.
             return status(w.level < ACL_LEVEL_MANAGER ? VERR_ACL_NOT_MANAGER
                                                       : VERR_DB_NOT_ENCRYPTED);
         }},
        {"VSFDbCompact",
         [](AccessTable &) { return status(VSFDbCompact("guarded.vsf", 0, nullptr)); },
         [](const Who &w) { return status(expectedLevel(w, ACL_LEVEL_MANAGER)); }},
        {"VSFDbCreate over a database",
         [](AccessTable &) { return status(VSFDbCreate("replaced.vsf", 0, VTRUE)); },
         [](const Who &w) { return status(expectedLevel(w, ACL_LEVEL_MANAGER)); }},
        {"VSFDbDelete", [](AccessTable &) { return status(VSFDbDelete("deleted.vsf")); },
         [](const Who &w) { return status(expectedLevel(w, ACL_LEVEL_MANAGER)); }},
        {"VSFNoteDelete document",
         [](AccessTable &t) { return status(VSFNoteDelete(t.db, t.doc, 0)); },
         [](const Who &w) {
             // Has to stay behind the rows that use this document, because from Editor up the
             // delete succeeds and the document is gone.
             if (w.level == ACL_LEVEL_NOACCESS) return status(VERR_ACL_NO_ACCESS);
             return status(w.level < ACL_LEVEL_EDITOR ? VERR_ACL_NO_DELETE : VNOERROR);
         }},
    };
    return kRows;
}

TEST_P(AccessTable, EveryEntryPointGivesTheUserWhatItsLevelAndTheReadersItemsAllow) {
    const Who w = GetParam();
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.entry);
        // Set again for each row because some rows switch to the manager on the way, and a row
        // must not depend on how the one before it ended.
        useIdentity(kUser);
        // EXPECT lets the remaining rows run after a mismatch, and the trace above names the entry
        // point that failed.
        EXPECT_EQ(row.run(*this), row.expected(w));
    }
}

std::vector<Who> everyLevel() {
    std::vector<Who> all;
    // Seven levels, each with and without the membership, give 14 cases. A level added between the
    // two ends is picked up here but also needs a name in levelCaseName.
    for (uint16_t level = ACL_LEVEL_NOACCESS; level <= ACL_LEVEL_MANAGER; ++level)
        for (bool named : {false, true}) all.push_back({level, named});
    return all;
}

std::string levelCaseName(const ::testing::TestParamInfo<Who> &param) {
    // Indexed by the level itself, so the names must stand in the order of the values, from 0 for
    // No Access to 6 for Manager. gtest allows only letters, digits and underscores in a case name
    // and wants each one unique, hence "NoAccessNotNamed".
    static const char *const kLevels[] = {"NoAccess", "Depositor", "Reader", "Author",
                                          "Editor",   "Designer",  "Manager"};
    return std::string(kLevels[param.param.level]) + (param.param.named ? "Named" : "NotNamed");
}

INSTANTIATE_TEST_SUITE_P(Levels, AccessTable, ::testing::ValuesIn(everyLevel()), levelCaseName);

}  // namespace
}  // namespace vantra::test
