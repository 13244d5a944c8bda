// What each access level allows with notes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl/note_access.h"
#include "vantra/vantra.h"

namespace vantra::acl {
namespace {

using Op = NoteOperation;
constexpr uint16_t kDoc = VNOTE_CLASS_DOCUMENT;
constexpr uint16_t kForm = VNOTE_CLASS_FORM;
constexpr uint16_t kPrivateView = VNOTE_CLASS_VIEW | VNOTE_CLASS_PRIVATE;
constexpr uint16_t kPrivateAgent = VNOTE_CLASS_FILTER | VNOTE_CLASS_PRIVATE;

// Runs a table of level, flags, operation and class through checkNoteAccess. The notes have no
// Readers items, so each result comes from the level, the flags and whether the ID is a named
// author.
TEST(NoteAccess, EachLevelGetsWhatItGrants) {
    // Neighbouring rows often differ in one field, to pin down what that field decides. A Reader
    // with ACL_FLAG_CREATE_PRFOLDER may create a private view but not a private agent, and
    // ACL_FLAG_NODELETE stops a Manager deleting a document but not a Designer deleting a form.
    const struct {
        uint16_t level;
        uint16_t flags;
        Op op;
        uint16_t noteClass;
        bool namedAuthor;
        VSTATUS expected;
    } cases[] = {
        {ACL_LEVEL_NOACCESS, 0, Op::Read, kForm, false, VERR_ACL_NO_ACCESS},
        {ACL_LEVEL_DEPOSITOR, 0, Op::Create, kDoc, false, VNOERROR},
        {ACL_LEVEL_DEPOSITOR, 0, Op::Read, kDoc, false, VERR_ACL_NO_READ},
        {ACL_LEVEL_DEPOSITOR, 0, Op::Read, kForm, false, VNOERROR},
        {ACL_LEVEL_DEPOSITOR, 0, Op::Update, kDoc, true, VERR_ACL_NO_UPDATE},
        {ACL_LEVEL_READER, 0, Op::Read, kDoc, false, VNOERROR},
        {ACL_LEVEL_READER, 0, Op::Create, kDoc, false, VERR_ACL_NO_CREATE},
        {ACL_LEVEL_READER, 0, Op::Update, kDoc, true, VERR_ACL_NO_UPDATE},
        {ACL_LEVEL_READER, 0, Op::Delete, kDoc, true, VERR_ACL_NO_DELETE},
        {ACL_LEVEL_READER, 0, Op::Create, kPrivateView, false, VERR_ACL_NO_CREATE},
        {ACL_LEVEL_READER, ACL_FLAG_CREATE_PRFOLDER, Op::Create, kPrivateView, false, VNOERROR},
        {ACL_LEVEL_READER, ACL_FLAG_CREATE_PRFOLDER, Op::Create, kPrivateAgent, false,
         VERR_ACL_NO_CREATE},
        {ACL_LEVEL_READER, ACL_FLAG_CREATE_PRAGENT, Op::Create, kPrivateAgent, false, VNOERROR},
        {ACL_LEVEL_AUTHOR, 0, Op::Create, kDoc, false, VNOERROR},
        {ACL_LEVEL_AUTHOR, ACL_FLAG_AUTHOR_NOCREATE, Op::Create, kDoc, false, VERR_ACL_NO_CREATE},
        {ACL_LEVEL_AUTHOR, 0, Op::Update, kDoc, true, VNOERROR},
        {ACL_LEVEL_AUTHOR, 0, Op::Update, kDoc, false, VERR_ACL_NO_UPDATE},
        {ACL_LEVEL_AUTHOR, 0, Op::Delete, kDoc, true, VNOERROR},
        {ACL_LEVEL_AUTHOR, ACL_FLAG_NODELETE, Op::Delete, kDoc, true, VERR_ACL_NO_DELETE},
        {ACL_LEVEL_AUTHOR, 0, Op::Create, kForm, false, VERR_ACL_NO_CREATE},
        {ACL_LEVEL_EDITOR, 0, Op::Update, kDoc, false, VNOERROR},
        {ACL_LEVEL_EDITOR, 0, Op::Delete, kDoc, false, VNOERROR},
        {ACL_LEVEL_EDITOR, ACL_FLAG_NODELETE, Op::Delete, kDoc, false, VERR_ACL_NO_DELETE},
        {ACL_LEVEL_EDITOR, 0, Op::Update, kForm, false, VERR_ACL_NO_UPDATE},
        {ACL_LEVEL_EDITOR, 0, Op::Delete, kForm, false, VERR_ACL_NO_DELETE},
        {ACL_LEVEL_DESIGNER, 0, Op::Create, kForm, false, VNOERROR},
        {ACL_LEVEL_DESIGNER, ACL_FLAG_NODELETE, Op::Delete, kForm, false, VNOERROR},
        {ACL_LEVEL_MANAGER, ACL_FLAG_NODELETE, Op::Delete, kDoc, false, VERR_ACL_NO_DELETE},
    };
    for (const auto &c : cases) {
        IdentityAccess who;
        who.listed = true;
        who.access.level = c.level;
        who.access.flags = c.flags;
        who.names = {"CN=Ann/O=Org", "Writers", "[Editors]"};
        NoteAccessRequest request;
        request.operation = c.op;
        request.note.noteClass = c.noteClass;
        // The class stays the same, so Update rows test the right to change the note and never
        // reach the check for moving it to another class.
        request.newClass = c.noteClass;
        // There is always an author who is someone else, so a row without namedAuthor shows that a
        // filled Authors item does not help an ID it leaves out.
        request.note.authors = {"CN=Other/O=Org"};
        // Written in lower case and abbreviated form on purpose: it has to match "CN=Ann/O=Org"
        // through the match key.
        if (c.namedAuthor) request.note.authors.push_back("ann/org");
        EXPECT_EQ(checkNoteAccess(who, request), c.expected)
            << "level " << c.level << " flags " << c.flags << " op " << static_cast<int>(c.op)
            << " class " << c.noteClass;
    }
}

// Passes encoded item values through addItem and then asks for an update, so parsing and name
// matching are tested together.
TEST(NoteAccess, AuthorsItemsNameAPersonByNameGroupOrRole) {
    // Builds a value as addItem expects it, type word first and low byte first. Plain text uses
    // only the first entry and has no length word.
    auto value = [](uint16_t type, const std::vector<std::string> &entries) {
        std::vector<unsigned char> v = {static_cast<unsigned char>(type),
                                        static_cast<unsigned char>(type >> 8)};
        if (type == VTYPE_TEXT) {
            v.insert(v.end(), entries[0].begin(), entries[0].end());
            return v;
        }
        // Count and lengths are written as one byte and a zero, which limits a list to 255 entries
        // of at most 255 bytes. "CN=Bob/O=Org" and "writers" give count 2, lengths 12 and 7, and
        // 27 bytes in all.
        v.push_back(static_cast<unsigned char>(entries.size()));
        v.push_back(0);
        for (const std::string &e : entries) {
            v.push_back(static_cast<unsigned char>(e.size()));
            v.push_back(0);
        }
        for (const std::string &e : entries) v.insert(v.end(), e.begin(), e.end());
        return v;
    };
    IdentityAccess who;
    // At Author level an update of a document depends on being named in an Authors item, so the
    // status shows directly whether addItem found a matching entry.
    who.access.level = ACL_LEVEL_AUTHOR;
    who.names = {"CN=Ann/O=Org", "Writers", "[Editors]"};
    const struct {
        uint16_t itemFlags;
        std::vector<unsigned char> value;
        VSTATUS expected;
    } cases[] = {
        {VITEM_READWRITERS, value(VTYPE_TEXT, {"Ann/Org"}), VNOERROR},
        {VITEM_READWRITERS, value(VTYPE_TEXT_LIST, {"CN=Bob/O=Org", "writers"}), VNOERROR},
        {VITEM_READWRITERS, value(VTYPE_TEXT_LIST, {"[editors]"}), VNOERROR},
        {VITEM_READWRITERS, value(VTYPE_TEXT_LIST, {"CN=Bob/O=Org"}), VERR_ACL_NO_UPDATE},
        // Only Authors items count.
        {VITEM_NAMES, value(VTYPE_TEXT, {"Ann/Org"}), VERR_ACL_NO_UPDATE},
        // A list whose lengths pass its end names nobody.
        {VITEM_READWRITERS, {0x01, 0x05, 0x01, 0x00, 0x40, 0x00, 'A'}, VERR_ACL_NO_UPDATE},
    };
    // In the last case the list claims one entry of 0x40, that is 64, bytes, but only one byte
    // follows the six of its header. addItem takes nothing from it, and the Author is refused as
    // not named.
    for (const auto &c : cases) {
        NoteAccessRequest request;
        request.operation = NoteOperation::Update;
        // Equal classes keep the right to create out of the result.
        request.note.noteClass = request.newClass = VNOTE_CLASS_DOCUMENT;
        request.note.addItem(c.itemFlags, c.value);
        EXPECT_EQ(checkNoteAccess(who, request), c.expected);
    }
}

// An Editor may change any document but may not create a form, so the refusal can only come from
// the new class.
TEST(NoteAccess, MovingANoteIntoAnotherClassNeedsTheRightToCreateIt) {
    IdentityAccess who;
    who.access.level = ACL_LEVEL_EDITOR;
    NoteAccessRequest request;
    request.operation = NoteOperation::Update;
    request.note.noteClass = VNOTE_CLASS_DOCUMENT;
    request.newClass = VNOTE_CLASS_FORM;
    EXPECT_EQ(checkNoteAccess(who, request), VERR_ACL_NO_UPDATE);
    // Designer is the lowest level that may create a shared form, so the same request now passes.
    who.access.level = ACL_LEVEL_DESIGNER;
    EXPECT_EQ(checkNoteAccess(who, request), VNOERROR);
}

}  // namespace
}  // namespace vantra::acl
