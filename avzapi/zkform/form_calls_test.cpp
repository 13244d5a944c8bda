// The form and subform calls: creation from records and composites, what a created note holds,
// reading it back, listing, finding, copying and deleting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vantra/vmem.h"
#include "zkcomp/composite_records.h"
#include "zkform/body_walk.h"
#include "zkform/form_create.h"
#include "zkform/form_older.h"
#include "zkform/form_test_fixture.h"
#include "zktext/field_name.h"

namespace {

using zkapi_test::Bytes;
using zkapi_test::FieldDef;
using zkapi_test::fieldRecord;
using zkapi_test::join;
using zkapi_test::paragraph;
using zkapi_test::subformHotspot;

// The tests assemble composites from raw records, hand them to the create calls and then read the
// notes back twice: through the library's fetch calls and item by item through the platform.
// Composites opened by body are remembered in composites_, so a test need not close them.
class FormCalls : public zkapi_test::FormTest {
  protected:
    // The composites are closed before the base class takes down what they were opened in.
    void TearDown() override {
        for (ZKHANDLE composite : composites_)
            ZKCompositeClose(composite, ZKCOMPWRITEF_DISCARD_CHANGES);
        FormTest::TearDown();
    }

    // One segment holding the bytes (none when there are none), in heap memory or (`block`) in a
    // memory block of its own, as text converted to rich text is held.
    static COMPSEGMENT *segmentOf(const Bytes &bytes, bool block) {
        // A composite with no segment at all is what the "empty body" case needs.
        if (bytes.empty()) return nullptr;
        COMPSEGMENT *segment = ZKICompNewSegment();
        if (block) {
            VHANDLE handle = 0;
            // Two bytes more than the records, for the type word in front of them.
            EXPECT_EQ(OSMemAlloc(0, static_cast<uint32_t>(bytes.size() + 2), &handle), VNOERROR);
            auto *at = static_cast<unsigned char *>(OSLockObject(handle));
            at[0] = VTYPE_COMPOSITE;
            at[1] = 0;
            std::memcpy(at + 2, bytes.data(), bytes.size());
            OSUnlockObject(handle);
            segment->block = VBLOCKID{handle, 0};
            // Skips the type word. bytesUsed below counts the records alone, so both kinds of
            // segment describe the same bytes.
            segment->firstOffset = 2;
        } else {
            // The memory comes from malloc and is handed over: ownsMemory is set below, so this
            // helper keeps no pointer to free.
            segment->direct = static_cast<unsigned char *>(std::malloc(bytes.size()));
            std::memcpy(segment->direct, bytes.data(), bytes.size());
        }
        segment->bytesUsed = static_cast<uint32_t>(bytes.size());
        segment->ownsMemory = 1;
        return segment;
    }

    // An open composite of no document holding the records.
    ZKHANDLE body(const std::vector<Bytes> &records, bool block = false) {
        COMPOSITE *composite = ZKICompNew(nullptr, nullptr);
        composite->segments = segmentOf(join(records), block);
        const ZKHANDLE handle = _AddComposite(currentSession(), composite);
        EXPECT_NE(handle, ZKNULLHANDLE);
        // Remembered for TearDown, which discards the changes.
        composites_.push_back(handle);
        return handle;
    }
    // A body of one paragraph followed by a plain field per name, so a single name already gives
    // two records.
    ZKHANDLE fields(std::initializer_list<const char *> names) {
        std::vector<Bytes> records{paragraph()};
        for (const char *name : names) records.push_back(fieldRecord(FieldDef{name}));
        return body(records);
    }

    // Starts from the library's default record and not from zeros, so tests see the defaults a
    // caller would get. The name must fit the record's array, as strcpy does not check.
    static ZKFORM form(const char *name) {
        ZKFORM record = ZKFORM_DEFAULT;
        std::strcpy(record.name, name);
        return record;
    }
    static ZKSUBFORM subform(const char *name, uint32_t flags = 0) {
        ZKSUBFORM record{};
        record.flags = flags;
        std::strcpy(record.name, name);
        return record;
    }

    // Takes the record by value, so a test can change its own copy and create again. A failure is
    // recorded but does not stop the test, and 0 is returned then.
    NOTEID create(ZKFORM record, ZKHANDLE composite) {
        NOTEID id = 0;
        EXPECT_EQ(ZKFormCreate(handle_, &record, composite, &id), ZKSUCCESS);
        EXPECT_NE(id, 0u);
        return id;
    }

    // Name, flags, type and value of every item of the note in order, but for "$UpdatedBy", which
    // the platform keeps.
    struct Item {
        std::string name;
        uint16_t flags;
        uint16_t type;
        Bytes value;
    };
    // Reads the stored note through the platform and bypasses the library's own readers, so an
    // error made alike in writing and reading cannot hide.
    std::vector<Item> items(NOTEID id) const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
        std::vector<Item> all;
        // The callback is a plain function and captures nothing, so the vector travels through the
        // context pointer.
        VSFItemScan(
            note,
            [](uint16_t flags, const char *name, uint16_t nameLength, const void *value,
               uint32_t length, void *context) -> VSTATUS {
                if (std::string(name, nameLength) == "$UpdatedBy") return VNOERROR;
                const auto *bytes = static_cast<const unsigned char *>(value);
                // An item's value starts with its type, low byte first. An item too short to hold
                // one gets type 0, and the stored value leaves those two bytes out.
                const uint16_t type =
                    length >= 2 ? static_cast<uint16_t>(bytes[0] | bytes[1] << 8) : 0;
                static_cast<std::vector<Item> *>(context)->push_back(
                    {std::string(name, nameLength), flags, type,
                     length > 2 ? Bytes(bytes + 2, bytes + length) : Bytes{}});
                return VNOERROR;
            },
            &all);
        VSFNoteClose(note);
        return all;
    }

    // Returns the first item of that name. A missing one fails the test and yields an empty item,
    // so the comparisons that follow still run.
    static Item named(const std::vector<Item> &all, const std::string &name) {
        for (const Item &item : all)
            if (item.name == name) return item;
        ADD_FAILURE() << "no item " << name;
        return {};
    }

    // Gives the code of the session's last reported error. It has to be asked for straight after
    // the call in question, before another call reports something else.
    static ZKSTATUS lastError() {
        ZKSTATUS code = 0;
        ZKErrorFetch(&code, nullptr, nullptr);
        return code;
    }

    std::vector<ZKHANDLE> composites_;
};

// Each row is created, fetched and compared, so a value lost in either direction shows up under
// the form's name.
TEST_F(FormCalls, CreatedFormsReadBackOverTheEnumerationTables) {
    struct Case {
        int32_t type, versioning, trigger, conflict;
        uint32_t open, flags;
        // The value expected back where it can differ from the one given: the last row asks for
        // trigger 2 with versioning 0 and reads 0.
        int32_t triggerRead;  // no versioning keeps no trigger
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {1, 1, 1, 1, ZKFORMOPENF_EDIT, ZKFORMF_MAIL_ON_SAVE | ZKFORMF_RECALC_FIELDS, 1},
        {2, 2, 2, 0, ZKFORMOPENF_CONTEXT_LINK, ZKFORMF_NO_COMPOSE_MENU | ZKFORMF_SHOW_WIN_READ, 2},
        {0, 3, 2, 1, ZKFORMOPENF_CONTEXT_PARENT,
         ZKFORMF_NO_QUERY_FORM | ZKFORMF_DISABLE_FX | ZKFORMF_ANONYMOUS | ZKFORMF_USE_REFERENCE, 2},
        {0, 0, 2, 0, 0, ZKFORMF_USES_VALIDATION | 0x8000, 0},  // bits not kept are dropped
    };
    // Numbers the forms, since a second form of the same name would be refused.
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "Form" + std::to_string(n++);
        ZKFORM record = form(name.c_str());
        record.type = c.type;
        record.versioning = c.versioning;
        record.versionTrigger = c.trigger;
        record.conflictAction = c.conflict;
        record.openFlags = c.open;
        record.flags = c.flags;
        record.backgroundColor = 5;
        const NOTEID id = create(record, fields({"Subject"}));
        ZKFORM back{};
        ASSERT_EQ(ZKFormFetch(handle_, id, &back), ZKSUCCESS) << name;
        EXPECT_EQ(back.type, c.type) << name;
        EXPECT_EQ(back.versioning, c.versioning) << name;
        EXPECT_EQ(back.versionTrigger, c.triggerRead) << name;
        EXPECT_EQ(back.conflictAction, c.conflict) << name;
        EXPECT_EQ(back.openFlags, c.open) << name;
        // The mask holds the flags that survive a round trip. 0x8000 in the last row lies outside
        // it and must read back as clear.
        EXPECT_EQ(back.flags, c.flags & 0x1E3F73u) << name;
        EXPECT_EQ(back.backgroundColor, 5u) << name;
        EXPECT_STREQ(back.name, name.c_str());
        EXPECT_EQ(back.windowTitleFormula, nullptr);
    }
}

// Checks that a record with nothing but a name and a title formula keeps the default type,
// versioning, colour and flags after storing.
TEST_F(FormCalls, DefaultRecordWithANameGivesAPlainDocumentForm) {
    ZKFORM record = form("Memo");
    record.windowTitleFormula = const_cast<char *>("\"Memo: \" + Subject");
    const NOTEID id = create(record, fields({"Subject"}));
    // Without a menu name the title is a single text, which titleOf shows by putting "(text)" in
    // front.
    EXPECT_EQ(titleOf(db_, id), (std::vector<std::string>{"(text)", "Memo"}));
    // The title formula's text is given out on request only, so the property has to be on before
    // the fetch.
    uint32_t on = 1;
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_FETCH_DESIGN_FORMULA, &on), ZKSUCCESS);
    ZKFORM back{};
    ASSERT_EQ(ZKFormFetch(handle_, id, &back), ZKSUCCESS);
    EXPECT_EQ(back.type, ZKFORMTYPE_DOCUMENT);
    EXPECT_EQ(back.versioning, ZKFORMUPDATE_NONE);
    EXPECT_EQ(back.backgroundColor, static_cast<uint32_t>(ZKCOLOR_WHITE));
    EXPECT_EQ(back.flags, 0u);
    ASSERT_NE(back.windowTitleFormula, nullptr);
    EXPECT_STREQ(back.windowTitleFormula, "\"Memo: \" + Subject");
}

// Pins down which items a form note gets and their order, so an added, dropped or moved item fails
// here.
TEST_F(FormCalls, ExactlyTheseItemsAreWritten) {
    ZKFORM record = form("Order");
    record.windowTitleFormula = const_cast<char *>("Subject");
    // The lambda changes a copy, so `record` stays unchanged for the plain form made next.
    const NOTEID merged = [&] {
        ZKFORM m = record;
        m.conflictAction = ZKCONFLICT_MERGE;
        m.flags = ZKFORMF_NO_COMPOSE_MENU | ZKFORMF_NO_QUERY_FORM | ZKFORMF_ANONYMOUS;
        std::strcpy(m.name, "Merged");
        return create(m, fields({"B"}));
    }();
    const NOTEID plain = create(record, fields({"Subject", "Amount"}));

    std::vector<std::pair<std::string, uint16_t>> seen;
    // Of the flags just bit 0x0100 is compared. It is expected on the item made for each field and
    // on none of the items starting with "$".
    for (const Item &item : items(plain)) seen.emplace_back(item.name, item.flags & 0x0100);
    const std::vector<std::pair<std::string, uint16_t>> expected = {
        {"$TITLE", 0},  {"$Info", 0},        {"$WindowTitle", 0}, {"$Body", 0},
        {"$Fields", 0}, {"Subject", 0x0100}, {"Amount", 0x0100},  {"$Flags", 0}};
    EXPECT_EQ(seen, expected);
    const std::vector<Item> written = items(plain);
    EXPECT_EQ(named(written, "$Flags").value, Bytes{0});  // one zero byte
    EXPECT_EQ(named(written, "$Info").type, VTYPE_COMPOSITE);
    // The second byte is the record's length, 10, and matches the ten bytes listed. The merged
    // form below differs from this in the last byte.
    EXPECT_EQ(named(written, "$Info").value, (Bytes{0x86, 10, 1, 0, 0x80, 0, 0, 0, 0, 0}));
    EXPECT_EQ(named(written, "$WindowTitle").type, VTYPE_FORMULA);
    // The items named after fields carry no value of a real type; they show as type 0.
    EXPECT_EQ(named(written, "Subject").type, 0);
    const std::vector<Item> mergedItems = items(merged);
    // The merged form sets three flags, yet two letters are stored here, in contrast to the plain
    // form's single zero byte.
    EXPECT_EQ(named(mergedItems, "$Flags").value, (Bytes{'C', 'D'}));
    EXPECT_EQ(named(mergedItems, "$ConflictAction").value, (Bytes{'1'}));
    EXPECT_EQ(named(mergedItems, "$Info").value, (Bytes{0x86, 10, 1, 0, 0x80, 0, 0, 0, 0, 1}));
    std::vector<std::string> names;
    for (const Item &item : mergedItems) names.push_back(item.name);
    // This item exists for the merged form and not in the plain form's list, and it comes after
    // all the others.
    EXPECT_EQ(names.back(), "$ConflictAction");
    ZKFORM back{};
    ASSERT_EQ(ZKFormFetch(handle_, plain, &back), ZKSUCCESS);
    EXPECT_EQ(back.flags & (ZKFORMF_NO_COMPOSE_MENU | ZKFORMF_NO_QUERY_FORM), 0u);
}

TEST_F(FormCalls, TitlesAreListsUnlessTheFormHasNoComposeMenu) {
    ZKFORM record = form("M");
    std::strcpy(record.menuName, "Reports");
    std::strcpy(record.cascadeName, "Monthly");
    const NOTEID listed = create(record, fields({"A"}));
    // Menu and cascade name are joined by one backslash into the first entry of the list, and the
    // form's own name is the second.
    EXPECT_EQ(titleOf(db_, listed), (std::vector<std::string>{"Reports\\Monthly", "M"}));
    ZKFORM fetched{};
    ASSERT_EQ(ZKFormFetch(handle_, listed, &fetched), ZKSUCCESS);
    // The fetch splits the joined entry at the backslash again, so both names come back as they
    // were given.
    EXPECT_STREQ(fetched.menuName, "Reports");
    EXPECT_STREQ(fetched.cascadeName, "Monthly");

    std::strcpy(record.name, "N");
    record.flags = ZKFORMF_NO_COMPOSE_MENU;
    const NOTEID oneText = create(record, fields({"A"}));
    // With no compose menu the same parts become one text, with a bar between the menu path and
    // the name.
    EXPECT_EQ(titleOf(db_, oneText), (std::vector<std::string>{"(text)", "Reports\\Monthly|N"}));
}

// Each case spoils a single thing in an otherwise acceptable creation, so the status can be put
// down to it. The listing afterwards proves that no refused form left a note behind.
TEST_F(FormCalls, RefusedCreationsStoreNothing) {
    // Made first, so that the "taken name" case has a form to collide with.
    const NOTEID taken = create(form("Taken"), fields({"A"}));
    struct Case {
        const char *name;
        ZKFORM record;
        ZKHANDLE body;
        uint32_t version;
        uint32_t status;
    };
    ZKFORM badType = form("BadType");
    badType.type = -1;
    ZKFORM badTrigger = form("BadTrigger");
    // One past the triggers 0 to 2 that are accepted above; the conflict action 2 below is
    // likewise one past 0 and 1.
    badTrigger.versionTrigger = 3;
    ZKFORM badConflict = form("BadConflict");
    badConflict.conflictAction = 2;
    ZKFORM badTitle = form("BadTitle");
    badTitle.windowTitleFormula = const_cast<char *>("@If(");
    ZKFORM unterminated = form("");
    // Fills the array with no NUL at the end. The creation has to stop at the array's limit and
    // report an overflow.
    std::memset(unterminated.name, 'x', sizeof unterminated.name);
    // The names differ in case alone, so the refusal shows that field names are compared without
    // regard to case. The composite is kept in a variable because the older caller's check uses it
    // again.
    const ZKHANDLE twice = fields({"Same", "same"});
    const Case cases[] = {
        {"type -1", badType, fields({"A"}), ZKAPI_LIBRARY_VERSION, ZKFAIL_ILLEGAL_ENUM},
        {"trigger", badTrigger, fields({"A"}), ZKAPI_LIBRARY_VERSION, ZKFAIL_ILLEGAL_ENUM},
        {"conflict", badConflict, fields({"A"}), ZKAPI_LIBRARY_VERSION, ZKFAIL_ILLEGAL_ENUM},
        {"taken name", form("Taken"), fields({"A"}), ZKAPI_LIBRARY_VERSION, ZKFAIL_DUPLICATE},
        {"no name", form(""), fields({"A"}), ZKAPI_LIBRARY_VERSION, ZKFAIL_BAD_FORMAT},
        {"name without end", unterminated, fields({"A"}), ZKAPI_LIBRARY_VERSION, ZKFAIL_OVERFLOW},
        {"title formula", badTitle, fields({"A"}), ZKAPI_LIBRARY_VERSION, ZKFAIL_INVALID_FORMULA},
        {"no composite", form("NoBody"), 0x3FFFFF, ZKAPI_LIBRARY_VERSION, ZKFAIL_INVALID_COMPOSITE},
        {"empty body", form("Empty"), body({}), ZKAPI_LIBRARY_VERSION, ZKFAIL_NOT_FOUND},
        {"field twice", form("Twice"), twice, ZKAPI_LIBRARY_VERSION, ZKFAIL_DUPLICATE_FIELD_NAME},
        {"field named $Body", form("Items"), fields({"$Body"}), ZKAPI_LIBRARY_VERSION,
         ZKFAIL_DUPLICATE_FIELD_NAME},
        {"field named $Fields", form("Items"), fields({"$fields"}), ZKAPI_LIBRARY_VERSION,
         ZKFAIL_DUPLICATE_FIELD_NAME},
    };
    SESSION *session = currentSession();
    const uint32_t version = session->interfaceVersion;
    // Copied for each round, since the create call takes a pointer to a record that is not const.
    for (Case c : cases) {
        // The session pretends to be a caller of this version for the one call and is set back
        // before anything else is asked.
        session->interfaceVersion = c.version;
        // A value no creation here would return, to show that the id is set to 0 when a call is
        // refused.
        NOTEID id = 77;
        EXPECT_EQ(ZKFormCreate(handle_, &c.record, c.body, &id), c.status) << c.name;
        session->interfaceVersion = version;
        EXPECT_EQ(id, 0u) << c.name;
    }
    // Only the one form that was made exists.
    ZKFORMSUMMARY entry{};
    // ZKLIST_FIRST makes the listing anew, so it reflects the notes as they are after all the
    // refusals.
    ASSERT_EQ(ZKFormList(handle_, ZKLIST_FIRST, &entry), ZKSUCCESS);
    EXPECT_EQ(entry.noteId, taken);
    EXPECT_EQ(ZKFormList(handle_, ZKLIST_NEXT, &entry), ZKFAIL_END_OF_DATA);
    EXPECT_EQ(ZKFormCreate(handle_, nullptr, fields({"A"}), nullptr), ZKFAIL_NULL_PARAMETER);

    // Callers before 0x20325 are told of a repeated field name as of an invalid field.
    ZKFORM older = form("Older");
    FORMSPEC *spec = nullptr;
    // The spec is made under the current version and the version lowered only for writing the
    // note, so the status under test comes from the second step alone.
    ASSERT_EQ(_ZKIFormCreateSpec(session, database_, &older, &spec), ZKSUCCESS);
    // One below 0x20325, the highest version that still gets the older status.
    session->interfaceVersion = 0x20324;
    EXPECT_EQ(_ZKIFormCreateFromSpec(session, database_, spec, twice, nullptr),
              ZKFAIL_INVALID_FIELD);
    session->interfaceVersion = version;
    // These internal calls leave the temporary spec with the caller, where ZKIFormCreateCore would
    // clear it.
    ClearForm(spec);
    EXPECT_EQ(ZKFormLocateByName(handle_, "Older"), 0u);
}

// The composite is held in a memory block of its own. Creating a form must read it without taking
// it over, so both records are still counted afterwards.
TEST_F(FormCalls, TheCallersCompositeStaysReadableAfterwards) {
    const ZKHANDLE composite = body({paragraph(), fieldRecord(FieldDef{"Subject"})}, true);
    const NOTEID id = create(form("Kept"), composite);
    EXPECT_EQ(ZKCDRecordGetCount(composite), 2u);
    EXPECT_EQ(ZKFieldGetCount(handle_, id), 1u);
}

TEST_F(FormCalls, AFormIsMadeFromADocumentsComposite) {
    // Only public calls: the body built record by record in a document's composite.
    ZKHANDLE document = ZKNULLHANDLE;
    ASSERT_EQ(ZKDocumentCreate(handle_, 0, &document), ZKSUCCESS);
    ZKHANDLE composite = ZKNULLHANDLE;
    ASSERT_EQ(ZKCompositeCreate(document, "Body", &composite), ZKSUCCESS);
    char text[] = "Customer";
    // The 8 is the length of "Customer" without the NUL.
    ZKCDTEXT label{ZKFONTSTYLEDEFAULT, 8, text};
    ASSERT_EQ(ZKCDRecordInsert(composite, 0, 5, &label), ZKSUCCESS);
    ZKCDFIELD field = ZKCDFIELD_DEFAULT;
    char name[] = "Customer";
    // The length covers the name alone, which is all the buffer holds here: the default field has
    // no formulas to go with it.
    field.name_length = 8;
    field.buffer = name;
    ASSERT_EQ(ZKCDRecordInsert(composite, 0, 12, &field), ZKSUCCESS);
    NOTEID id = 0;
    ZKFORM record = form("Order");
    ASSERT_EQ(ZKFormCreate(handle_, &record, composite, &id), ZKSUCCESS);
    ZKFIELD described{};
    // The name is asked for in lower case, so this also passes through the case-blind search.
    ASSERT_EQ(ZKFieldFetch(handle_, id, "customer", &described), ZKSUCCESS);
    EXPECT_EQ(described.value_type, static_cast<uint32_t>(ZKTYPE_TEXT));
    EXPECT_EQ(ZKCDRecordGetCount(composite), 2u);
    // The composite belongs to the document and is closed before it. Both changes are discarded,
    // as the form note already exists on its own.
    EXPECT_EQ(ZKCompositeClose(composite, ZKCOMPWRITEF_DISCARD_CHANGES), ZKSUCCESS);
    EXPECT_EQ(ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES), ZKSUCCESS);
}

TEST_F(FormCalls, SubformsCarryTheirLettersAndRefuseInsertedSubforms) {
    NOTEID id = 0;
    // The bit 8 is not one a subform keeps: 15 goes in and 7 is read back.
    ZKSUBFORM record = subform("Address", 7 | 8);
    std::strcpy(record.menuName, "Parts");
    ASSERT_EQ(ZKSubformCreate(handle_, &record, fields({"Street", "City"}), &id), ZKSUCCESS);
    ZKSUBFORM back{};
    ASSERT_EQ(ZKSubformFetch(handle_, id, &back), ZKSUCCESS);
    EXPECT_EQ(back.flags, 7u);
    EXPECT_STREQ(back.name, "Address");
    EXPECT_STREQ(back.menuName, "Parts");
    EXPECT_EQ(ZKFieldGetCount(handle_, id), 2u);
    const std::vector<Item> written = items(id);
    EXPECT_EQ(named(written, "$Flags").value, (Bytes{'C', 'U', '3', 'A', 'N', 'x'}));
    EXPECT_EQ(named(written, "$Info").value, (Bytes{0x86, 10, 1, 0, 0x80, 0, 0, 0, 0, 0}));
    std::vector<std::string> names;
    for (const Item &item : written) names.push_back(item.name);
    // In a subform "$Flags" stands before "$Fields" and the field items, whereas in a form it
    // follows them.
    EXPECT_EQ(names, (std::vector<std::string>{"$TITLE", "$Info", "$Body", "$Flags", "$Fields",
                                               "Street", "City"}));
    EXPECT_EQ(titleOf(db_, id), (std::vector<std::string>{"Parts", "Address"}));

    // Two ways of inserting a subform, with hotspot flags 0 and 0x10, must both be refused. Each
    // round uses a name of its own, so the lookup after it cannot find the other's note.
    for (uint32_t flags : {0u, 0x10u}) {
        ZKSUBFORM nested = subform(flags == 0 ? "Named" : "Chosen");
        const ZKHANDLE inserting =
            body({paragraph(), subformHotspot("Address", flags), zkapi_test::hotspotEnd()});
        EXPECT_EQ(ZKSubformCreate(handle_, &nested, inserting, &id), ZKFAIL_NESTED_SUBFORM);
        // In the first round id still holds the note of "Address", so the 0 shows that the refused
        // call has reset it.
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(ZKSubformLocateByName(handle_, nested.name), 0u);
    }
    // The body is acceptable here, so the refusal is due to the name alone. A null id pointer is
    // allowed.
    ZKSUBFORM taken = subform("Address");
    EXPECT_EQ(ZKSubformCreate(handle_, &taken, fields({"A"}), nullptr), ZKFAIL_DUPLICATE);
}

TEST_F(FormCalls, ListsKeepFormsAndSubformsApart) {
    ZKFORMSUMMARY entry{};
    // Before a listing exists there is no current entry, while ZKLIST_NEXT on the empty database
    // makes a listing and is at its end at once.
    EXPECT_EQ(ZKFormList(handle_, ZKLIST_CURRENT, &entry), ZKFAIL_DATA_UNAVAIL);
    EXPECT_EQ(ZKFormList(handle_, ZKLIST_NEXT, &entry), ZKFAIL_END_OF_DATA);
    // These notes come after the listing was made, so they are missing from it until ZKLIST_FIRST
    // asks for a new one.
    const NOTEID shown = makeForm("Shown", {paragraph()});
    const NOTEID hidden = makeForm("(Hidden)", {paragraph()});
    const NOTEID sub = makeSubform("Part", {paragraph()});
    // The listing kept is walked until it is made anew.
    EXPECT_EQ(ZKFormList(handle_, ZKLIST_NEXT, &entry), ZKFAIL_END_OF_DATA);

    std::vector<std::pair<NOTEID, uint32_t>> forms;
    for (uint32_t mode = ZKLIST_FIRST; ZKFormList(handle_, mode, &entry) == ZKSUCCESS;
         mode = ZKLIST_NEXT) {
        forms.emplace_back(entry.noteId, entry.hidden);
        // A name in parentheses marks a hidden form. The name keeps them, and the menu name is the
        // text between them.
        if (entry.noteId == hidden) {
            EXPECT_STREQ(entry.name, "(Hidden)");
            EXPECT_STREQ(entry.menuName, "Hidden");
        }
    }
    // Two and not three: the subform is of the same note class but is left out. The order is not
    // fixed, hence the searches below.
    EXPECT_EQ(forms.size(), 2u);
    EXPECT_NE(std::find(forms.begin(), forms.end(), std::make_pair(shown, 0u)), forms.end());
    EXPECT_NE(std::find(forms.begin(), forms.end(), std::make_pair(hidden, 1u)), forms.end());

    ZKSUBFORMSUMMARY subEntry{};
    ASSERT_EQ(ZKSubformList(handle_, ZKLIST_FIRST, &subEntry), ZKSUCCESS);
    // The subform listing has a position of its own and starts at its first entry, although the
    // form listing has just run to its end.
    EXPECT_EQ(subEntry.noteId, sub);
    EXPECT_STREQ(subEntry.name, "Part");
    EXPECT_EQ(ZKSubformList(handle_, ZKLIST_NEXT, &subEntry), ZKFAIL_END_OF_DATA);
    EXPECT_EQ(ZKSubformList(handle_, ZKLIST_NEXT, nullptr), ZKFAIL_NULL_PARAMETER);

    // Callers before 0x20306 have 66-byte names.
    const std::string longName(100, 'n');
    makeForm(longName, {paragraph()});
    SESSION *session = currentSession();
    const uint32_t version = session->interfaceVersion;
    // Below 0x20306, so the listing takes the buffer for the older layout.
    session->interfaceVersion = 0x20300;
    // Exactly the size of the older entry: 8 + 66 + 33 + 33. The name starts at offset 8 and holds
    // 65 characters and the NUL, so the 100 letters are cut to 65.
    unsigned char old[140];
    std::memset(old, 0xEE, sizeof old);
    bool found = false;
    for (uint32_t mode = ZKLIST_FIRST;
         ZKFormList(handle_, mode, reinterpret_cast<ZKFORMSUMMARY *>(old)) == ZKSUCCESS;
         mode = ZKLIST_NEXT)
        if (std::string(reinterpret_cast<char *>(old + 8)) == std::string(65, 'n')) found = true;
    // Set back before the final check, so the session is current again whatever the walk found.
    session->interfaceVersion = version;
    EXPECT_TRUE(found);
}

// Forms and subforms share a note class, so a search by class alone would mix them. These checks
// show that the kind decides.
TEST_F(FormCalls, LocatesEachKindByItsOwnName) {
    const NOTEID form = makeForm("Invoice", {paragraph()});
    const NOTEID sub = makeSubform("Footer", {paragraph()});
    EXPECT_EQ(ZKFormLocateByName(handle_, "invoice"), form);
    EXPECT_EQ(ZKSubformLocateByName(handle_, "Footer"), sub);
    // A subform of that name exists, yet the form search must not return it. The error that
    // follows names the kind that was asked for.
    EXPECT_EQ(ZKFormLocateByName(handle_, "Footer"), 0u);
    EXPECT_EQ(lastError(), ZKFAIL_INVALID_FORM);
    EXPECT_EQ(ZKSubformLocateByName(handle_, "Invoice"), 0u);
    EXPECT_EQ(lastError(), ZKFAIL_INVALID_SUBFORM);
    EXPECT_EQ(ZKFormLocateByName(handle_, nullptr), 0u);
    EXPECT_EQ(lastError(), ZKFAIL_NULL_PARAMETER);
    NOTEID found = 0;
    // The internal search gives the same note but returns its status directly.
    EXPECT_EQ(_ZKIFormLocateByName(database_, "Invoice", &found), ZKSUCCESS);
    EXPECT_EQ(found, form);
}

TEST_F(FormCalls, CopiesNeedANameOfTheirOwn) {
    const NOTEID id = create(form("Letter"), fields({"To"}));
    NOTEID copy = 0;
    // A null or an empty new name keeps the source's name, which is taken in the same database by
    // the source itself.
    EXPECT_EQ(ZKFormCopy(handle_, id, handle_, nullptr, &copy), ZKFAIL_DUPLICATE);
    EXPECT_EQ(ZKFormCopy(handle_, id, handle_, "", &copy), ZKFAIL_DUPLICATE);
    EXPECT_EQ(ZKFormCopy(handle_, id, handle_, std::string(130, 'x').c_str(), &copy),
              ZKFAIL_OVERFLOW);
    // The part before the bar becomes the copy's menu name and the part after it the form's name.
    ASSERT_EQ(ZKFormCopy(handle_, id, handle_, "Old letter|Reply", &copy), ZKSUCCESS);
    EXPECT_EQ(titleOf(db_, copy), (std::vector<std::string>{"Old letter", "Reply"}));
    NOTEID refused = 5;
    // The menu name differs but "Reply" is already in use. The name after the bar alone decides
    // whether a copy is a duplicate.
    EXPECT_EQ(ZKFormCopy(handle_, id, handle_, "Other|Reply", &refused), ZKFAIL_DUPLICATE);
    EXPECT_EQ(refused, 0u);
    ZKFORM back{};
    ASSERT_EQ(ZKFormFetch(handle_, copy, &back), ZKSUCCESS);
    EXPECT_STREQ(back.name, "Reply");
    const NOTEID sub = makeSubform("Sign", {paragraph()});
    // The source exists but is of the other kind, so the copy is refused before the new name
    // matters; the subform call accepts the same arguments.
    EXPECT_EQ(ZKFormCopy(handle_, sub, handle_, "Sign2", &copy), ZKFAIL_INVALID_FORM);
    ASSERT_EQ(ZKSubformCopy(handle_, sub, handle_, "Sign2", &copy), ZKSUCCESS);
    EXPECT_EQ(ZKSubformLocateByName(handle_, "Sign2"), copy);
}

TEST_F(FormCalls, DeletedFormsStayGoneForTheSession) {
    const NOTEID id = create(form("Gone"), fields({"A"}));
    ZKFORM back{};
    ASSERT_EQ(ZKFormFetch(handle_, id, &back), ZKSUCCESS);  // its spec is kept from here on
    // A note that exists but is no form. It must get the same refusal as the id 0 and as an id
    // that is not in the database.
    const NOTEID view = makeNote(VNOTE_CLASS_VIEW, "A view");
    EXPECT_EQ(ZKFormDelete(handle_, 0), ZKFAIL_INVALID_FORM);
    EXPECT_EQ(ZKFormDelete(handle_, view), ZKFAIL_INVALID_FORM);
    EXPECT_EQ(ZKFormDelete(handle_, 0x7FF0), ZKFAIL_INVALID_FORM);
    ASSERT_EQ(ZKFormDelete(handle_, id), ZKSUCCESS);
    // The spec read before the deletion must not answer this call. deleteForm marks it as deleted
    // in the database's kept specs.
    EXPECT_EQ(ZKFormFetch(handle_, id, &back), ZKFAIL_INVALID_FORM);
    EXPECT_EQ(ZKFieldGetCount(handle_, id), 0u);
    // A second deletion is refused like that of an unknown note.
    EXPECT_EQ(ZKFormDelete(handle_, id), ZKFAIL_INVALID_FORM);

    const NOTEID sub = makeSubform("Part", {paragraph(), fieldRecord(FieldDef{"P"})});
    ZKSUBFORM subBack{};
    // Fetched first for the same reason as the form above: a spec read earlier must not outlive
    // its note.
    ASSERT_EQ(ZKSubformFetch(handle_, sub, &subBack), ZKSUCCESS);
    EXPECT_EQ(ZKSubformDelete(handle_, view), ZKFAIL_INVALID_SUBFORM);
    ASSERT_EQ(ZKSubformDelete(handle_, sub), ZKSUCCESS);
    EXPECT_EQ(ZKSubformFetch(handle_, sub, &subBack), ZKFAIL_INVALID_SUBFORM);
}

TEST_F(FormCalls, FormsMadeForBindingsLabelEveryField) {
    // The middle binding has no name and is passed over, so three bindings give a form of two
    // fields.
    const ZKINEWFORMFIELD bound[] = {
        {"Amount", 6, ZKTYPE_NUMBER}, {nullptr, 0, ZKTYPE_TEXT}, {"Subject", 7, ZKTYPE_TEXT}};
    FORMSPEC *spec = nullptr;
    ASSERT_EQ(_CreateForm(currentSession(), database_, "Orders", bound, 3, &spec), ZKSUCCESS);
    ASSERT_NE(spec, nullptr);
    // An ASSERT, since the entries are indexed right after it.
    ASSERT_EQ(spec->entryCount, 2u);
    EXPECT_STREQ(spec->entries[0].name, "Amount");
    EXPECT_EQ(spec->entries[0].valueType, static_cast<uint32_t>(ZKTYPE_NUMBER));
    EXPECT_EQ(spec->entries[0].flags & ZKFIELDF_EDITABLE, static_cast<uint32_t>(ZKFIELDF_EDITABLE));
    EXPECT_STREQ(spec->entries[1].name, "Subject");
    // The spec handed back already carries the id of the stored note, so the form can be used
    // without searching for it.
    EXPECT_EQ(ZKFormLocateByName(handle_, "Orders"), spec->head.noteId);

    VHANDLE note = 0;
    ASSERT_EQ(VSFNoteOpen(db_, spec->head.noteId, 0, &note), VNOERROR);
    std::vector<uint16_t> signatures;
    std::vector<std::string> labels;
    // The walk returns ZKSUCCESS for each record to go on to the next; any other status would stop
    // it.
    ZKIWalkBody(note, [&](const ZKICDCURSOR &cursor) -> uint32_t {
        signatures.push_back(cursor.signature);
        // In a text record the label follows 8 bytes, the 4 of the header and the 4 of the font. A
        // record of 16 bytes thus leaves the 8 characters of "Amount:" and its tab.
        if (cursor.signature == 0xFF85)
            labels.emplace_back(reinterpret_cast<const char *>(cursor.record + 8),
                                cursor.length - 8);
        return ZKSUCCESS;
    });
    VSFNoteClose(note);
    // The paragraph definition is written once and shared. Each field then has a paragraph
    // reference, a label and its record, and 0x81 separates the second field from the first.
    EXPECT_EQ(signatures,
              (std::vector<uint16_t>{0xFF82, 0x83, 0xFF85, 0xFF8A, 0x81, 0x83, 0xFF85, 0xFF8A}));
    EXPECT_EQ(labels, (std::vector<std::string>{"Amount:\t", "Subject:\t"}));

    // The spec pointer still holds the earlier form's spec, so the null after the refusal shows
    // that the call resets it.
    EXPECT_EQ(_CreateForm(currentSession(), database_, "", bound, 3, &spec), ZKFAIL_BAD_FORMAT);
    EXPECT_EQ(spec, nullptr);
}

// The records of a form made for bindings are stored least significant byte first on every host:
// the paragraph definition, then per field its paragraph reference, label and field record.
TEST_F(FormCalls, FormsMadeForBindingsStoreTheirRecordsCanonically) {
    const ZKINEWFORMFIELD bound[] = {{"Amount", 6, ZKTYPE_NUMBER}};
    FORMSPEC *spec = nullptr;
    ASSERT_EQ(_CreateForm(currentSession(), database_, "Orders", bound, 1, &spec), ZKSUCCESS);
    Bytes expected(70, 0);  // paragraph definition: id 1, left margins 1440, first tab 720
    // Offsets and values of the bytes that are not zero. 1440 is 5 * 256 + 0xA0, stored as 0xA0
    // and 5; 720 is 2 * 256 + 0xD0, stored as 0xD0 and 2. Byte 2 is the record's own length.
    for (const auto &[at, value] : std::vector<std::pair<int, int>>{{0, 0x82},
                                                                    {1, 0xFF},
                                                                    {2, 70},
                                                                    {4, 1},
                                                                    {14, 0xA0},
                                                                    {15, 5},
                                                                    {18, 0xA0},
                                                                    {19, 5},
                                                                    {22, 0xD0},
                                                                    {23, 2}})
        expected[at] = static_cast<unsigned char>(value);
    // The lengths add up: the text record has 4 + 4 + 8 = 16 bytes, the field record 10 + 8 + 4 +
    // 14 bytes before its name and 6 for the name, 42 in all.
    const Bytes rest = {
        0x83, 4,    1,   0,                                   // paragraph reference
        0x85, 0xFF, 16,  0,   0x0A, 0,   0,   1,              // text record, font
        'A',  'm',  'o', 'u', 'n',  't', ':', '\t',           // label
        0x8A, 0xFF, 42,  0,   0x82, 0,   0,   3,    6, 0x30,  // field: flags, type, list
        0,    0,    0,   0,   0,    0,   0,   0,              // number and time format
        0x0A, 0,    0,   1,                                   // font
        0,    0,    0,   0,   0,    0,   0,   0,    6, 0,    0, 0, 0, 0,  // lengths
        'A',  'm',  'o', 'u', 'n',  't'};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(named(items(spec->head.noteId), "$Body").value, expected);
    // The fifth byte is 0 here, while forms made through ZKFormCreate have 0x80 in that place.
    EXPECT_EQ(named(items(spec->head.noteId), "$Info").value,
              (Bytes{0x86, 10, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FieldNames, ValidNamesTable) {
    struct Case {
        const char *name;
        // With a length of 0 the text itself is measured up to its NUL: "A" passes and "1" fails.
        // Otherwise the length counts, so the NUL inside "a\0b" is seen and refused.
        uint32_t length;
        uint32_t valid;
    } cases[] = {
        {"Subject", 7, 1},      {"$Body", 5, 1}, {"_x", 2, 1},  {".a", 2, 1},   {"\x01\x41z", 3, 1},
        {"\x10\x41\x42", 3, 1}, {"1abc", 4, 0},  {"a b", 3, 0}, {"a\tb", 3, 0}, {"", 0, 0},
        {"-x", 2, 0},           {"A", 0, 1},     {"1", 0, 0},   {"a\0b", 3, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZKIFieldValidateName(c.name, c.length), c.valid) << c.name;
    const std::string name(65, 'n');
    // The same text passes with 64 characters and fails with 65, which fixes the limit.
    EXPECT_EQ(ZKIFieldValidateName(name.c_str(), 64), 1u);
    EXPECT_EQ(ZKIFieldValidateName(name.c_str(), 65), 0u);
}

// Goes through creation and fetching with records of two older layouts. The public calls take a
// ZKFORM pointer, so the records are cast, and the session's interface version alone tells the
// library what they are.
TEST_F(FormCalls, OlderCallersExchangeTheOlderFormRecord) {
    SESSION *session = currentSession();
    const uint32_t version = session->interfaceVersion;
    uint32_t on = 1;
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_FETCH_DESIGN_FORMULA, &on), ZKSUCCESS);
    using Older = ZKIOLDFORM<ZKMAXLEN_DESIGN_NAME, ZKMAXLEN_MENU_NAME>;
    using Oldest = ZKIOLDFORM<ZKI_OLDEST_NAME, ZKI_OLDEST_MENU>;
    Older record{};
    // ZKFORMF_DISABLE_FX is given on purpose: it is expected to be missing from what both older
    // and current callers read back.
    record.flags = ZKFORMF_MAIL_ON_SAVE | ZKFORMF_NO_COMPOSE_MENU | ZKFORMF_DISABLE_FX;
    record.type = ZKFORMTYPE_RESPONSE;
    record.versioning = ZKFORMUPDATE_PRIOR_AS_RESPONSES;
    record.backgroundColor = 5;
    record.windowTitleFormula = const_cast<char *>("\"Old: \" + Subject");
    std::strcpy(record.name, std::string(100, 'o').c_str());
    std::strcpy(record.menuName, "Old");
    // Old enough for the older record, yet past 0x20306, so names of full length are still used.
    session->interfaceVersion = 0x30000;
    NOTEID id = 0;
    // Statuses are collected while the version is lowered and checked once it is set back. An
    // ASSERT leaves the function, and leaving early would keep the session at the older version.
    const ZKSTATUS created =
        ZKFormCreate(handle_, reinterpret_cast<ZKFORM *>(&record), fields({"Subject"}), &id);
    // Older records are checked by the older rules: versioning stops at 2.
    Older refused = record;
    std::strcpy(refused.name, "Refused");
    refused.versioning = ZKFORMUPDATE_NEW_AS_SIBLINGS;
    const ZKSTATUS tooNew =
        ZKFormCreate(handle_, reinterpret_cast<ZKFORM *>(&refused), fields({"A"}), nullptr);
    const ZKSTATUS taken =
        ZKFormCreate(handle_, reinterpret_cast<ZKFORM *>(&record), fields({"A"}), nullptr);
    // The bytes behind the record catch a fetch that fills it in the longer, current layout.
    struct {
        Older record;
        unsigned char guard[32];
    } older;
    // Record and guard are both filled with 0xEE, so any byte written past the record's end is
    // noticed.
    std::memset(&older, 0xEE, sizeof older);
    const ZKSTATUS fetched = ZKFormFetch(handle_, id, reinterpret_cast<ZKFORM *>(&older.record));
    // Old enough for the oldest layout, whose shorter arrays cut the name of 100 characters to 65.
    session->interfaceVersion = 0x20300;
    struct {
        Oldest record;
        unsigned char guard[32];
    } oldest;
    std::memset(&oldest, 0xEE, sizeof oldest);
    const ZKSTATUS fetchedOldest =
        ZKFormFetch(handle_, id, reinterpret_cast<ZKFORM *>(&oldest.record));
    // From here on the session is current again, for the checks and for the last fetch.
    session->interfaceVersion = version;

    ASSERT_EQ(created, ZKSUCCESS);
    EXPECT_EQ(tooNew, ZKFAIL_ILLEGAL_ENUM);
    EXPECT_EQ(taken, ZKFAIL_DUPLICATE);
    ASSERT_EQ(fetched, ZKSUCCESS);
    EXPECT_EQ(older.record.flags, uint32_t{ZKFORMF_MAIL_ON_SAVE | ZKFORMF_NO_COMPOSE_MENU});
    EXPECT_EQ(older.record.type, ZKFORMTYPE_RESPONSE);
    EXPECT_EQ(older.record.versioning, ZKFORMUPDATE_PRIOR_AS_RESPONSES);
    EXPECT_EQ(older.record.backgroundColor, 5u);
    EXPECT_EQ(std::string(older.record.name), std::string(100, 'o'));
    EXPECT_STREQ(older.record.menuName, "Old");
    ASSERT_NE(older.record.windowTitleFormula, nullptr);
    // Searches for a piece of the text and does not compare the whole, so the exact spelling of
    // the formula read back is left open.
    EXPECT_NE(std::string(older.record.windowTitleFormula).find("Old: "), std::string::npos);
    for (unsigned char byte : older.guard) EXPECT_EQ(byte, 0xEE);
    ASSERT_EQ(fetchedOldest, ZKSUCCESS);
    EXPECT_EQ(std::string(oldest.record.name), std::string(65, 'o'));
    for (unsigned char byte : oldest.guard) EXPECT_EQ(byte, 0xEE);
    // The current caller reads the same form whole.
    ZKFORM current{};
    // Confirms that the form created from an older record is an ordinary one to current callers,
    // with the same versioning.
    ASSERT_EQ(ZKFormFetch(handle_, id, &current), ZKSUCCESS);
    EXPECT_EQ(current.versioning, ZKFORMUPDATE_PRIOR_AS_RESPONSES);
    EXPECT_EQ(current.flags & ZKFORMF_DISABLE_FX, 0u);
}

}  // namespace
