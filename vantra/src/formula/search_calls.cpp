// VSFSearch over the notes of a database.
#include <cstring>
#include <memory>
#include <vector>

#include "formula/compiled_form.h"
#include "formula/evaluator.h"
#include "formula/hooks.h"
#include "formula/note_document.h"
#include "formula/summary_buffer.h"
#include "runtime/call_boundary.h"
#include "store/damaged_notes.h"
#include "store/database.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::formula {

namespace {

// The ids of an ID table (layout in vidtable.h), read at once so the table can go.
std::vector<NOTEID> idsOf(VHANDLE table) {
    // Sized before the table is locked: running out of memory leaves it as it was.
    std::vector<NOTEID> ids(IDEntries(table));
    // The ids are copied out under the lock, so the table is neither locked nor needed while notes
    // are opened and callbacks run.
    const auto *p = static_cast<const uint8_t *>(OSLockObject(table));
    if (p == nullptr) return {};
    const auto count = static_cast<uint32_t>(ids.size());
    for (uint32_t i = 0; i < count; ++i) {
        // Ids are stored low byte first and put together byte by byte, so neither alignment nor
        // the machine's byte order matters: F6 08 00 00 gives 0x000008F6.
        const uint8_t *e = p + VIDTABLE_HEADER_SIZE + 4u * i;
        ids[i] = uint32_t{e[0]} | (uint32_t{e[1]} << 8) | (uint32_t{e[2]} << 16) |
                 (uint32_t{e[3]} << 24);
    }
    OSUnlockObject(table);
    return ids;
}

// Carries what stays the same from note to note during one search. The database, evaluator and
// callback context are borrowed from VSFSearch; a null evaluator means that every note that opens
// is a match. summary_ is refilled for each match rather than built anew.
class NoteSearch {
  public:
    NoteSearch(VHANDLE db, Evaluator *evaluator, uint16_t flags, VSEARCHPROC callback,
               void *context)
        : db_(db), evaluator_(evaluator), flags_(flags), callback_(callback), context_(context) {}

    // One note: evaluated, and handed to the callback when it matches.
    VSTATUS visit(NOTEID id) {
        VHANDLE note = VNULLHANDLE;
        VSTATUS status = VSFNoteOpen(db_, id, 0, &note);
        // Deleted meanwhile, hidden by its Readers items, or a document a Depositor may not read.
        if (VERR(status) == VERR_NOTE_NOT_FOUND || VERR(status) == VERR_ACL_NO_READ)
            return VNOERROR;
        // A damaged note is reported when its database file can be found, then passed over, so one
        // bad note does not keep the rest from being searched.
        if (VERR(status) == VERR_NOTE_DAMAGED) {
            store::DbFileRef file;
            if (store::findDatabaseFile(db_, file) == VNOERROR)
                store::reportDamagedNote(file->path(), id, "a search");
            return VNOERROR;
        }
        // Any other failure to open ends the whole search with that status.
        if (status != VNOERROR) return status;
        // Closed however the match ends, running out of memory included.
        const struct ClosesNote {
            VHANDLE note;
            ~ClosesNote() { VSFNoteClose(note); }
        } closes{note};
        return matchNote(id, note);
    }

  private:
    VSTATUS matchNote(NOTEID id, VHANDLE note) {
        if (evaluator_ != nullptr) {
            // The document wraps the open note for this one run and is gone before the callback is
            // called.
            NoteDocument doc(note, db_);
            const Outcome outcome = evaluator_->run(doc);
            // A runaway formula would run away on every note: the search ends.
            if (outcome.status == VERR_FORMULA_STEPS || outcome.status == VERR_FORMULA_MEMORY ||
                outcome.status == VERR_FORMULA_NOT_HERE)
                return outcome.status;
            // Any other evaluation error counts as no match for this note alone, and the search
            // goes on.
            if (outcome.status != VNOERROR || !outcome.matches) return VNOERROR;
        }
        VSEARCHMATCH match;
        // Zeroed so that summarySize stays 0 when no summary was asked for.
        std::memset(&match, 0, sizeof match);
        match.id = id;
        match.matchFlags = VSEARCH_MATCH_MATCHES;
        OID oid{};
        VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &match.noteClass);
        VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
        VSFNoteGetInfo(note, VNOTE_INFO_MODIFIED, &match.modified);
        match.unid = oid.unid;
        match.sequence = oid.sequence;
        match.sequenceTime = oid.sequenceTime;
        const void *summary = nullptr;
        if (flags_ & VSEARCH_SUMMARY) {
            const VSTATUS status = summaryOfNote(note, summary_);
            if (status != VNOERROR) return status;
            // data() must come after the items are added, as it writes the size and count into the
            // header. The pointer leads into summary_, which the next match overwrites, so a
            // callback that wants to keep the summary has to copy it.
            summary = summary_.data();
            match.summarySize = summary_.size();
        }
        // The callback's status becomes the status of the visit: anything but VNOERROR stops the
        // search and is returned to the caller of VSFSearch.
        return callback_(context_, &match, summary);
    }

    VHANDLE db_;
    Evaluator *evaluator_;
    uint16_t flags_;
    VSEARCHPROC callback_;
    void *context_;
    SummaryWriter summary_;
};

}  // namespace

}  // namespace vantra::formula

using namespace vantra::formula;

// Checks the handle's mode, prepares the formula, lists the notes modified since the given time
// and visits them one after the other. *until is written only when the search runs to its end; an
// error or a callback that stops leaves it alone.
extern "C" VSTATUS VSFSearch(VHANDLE db, const void *formula, const char *, uint16_t searchFlags,
                             uint16_t noteClassMask, const TIMEDATE *since, VSEARCHPROC callback,
                             void *context, TIMEDATE *until) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (callback == nullptr) return VERR_BAD_PARAM;
        uint16_t mode = 0;
        VSTATUS status = VSFDbModeGet(db, &mode);
        if (status != VNOERROR) return status;
        // A search over files belongs to the directory hook, which takes over the whole call,
        // *until included. It needs both a registered hook and a directory handle.
        if (searchFlags & VSEARCH_FILES) {
            const DirectorySearch search = directorySearch();
            if (search == nullptr || mode != VDB_MODE_DIRECTORY) return VERR_BAD_PARAM;
            return search(db, formula, searchFlags, noteClassMask, since, callback, context, until);
        }
        if (mode != VDB_MODE_DATABASE) return VERR_BAD_PARAM;

        // Declared before the evaluator, so it is destroyed after the evaluator built from it.
        std::unique_ptr<PreparedFormula> prepared;
        std::unique_ptr<Evaluator> evaluator;
        // A null or empty formula leaves the evaluator null, which selects every note listed.
        if (formula != nullptr && formSize(formula) != kEmptyFormSize) {
            status = PreparedFormula::fromCompiled(formula, formSize(formula), prepared);
            if (status != VNOERROR) return status;
            evaluator = std::make_unique<Evaluator>(*prepared);
            evaluator->setReach(Reach::Design);  // a search changes nothing beyond its notes
        }

        TIMEDATE from;
        if (since != nullptr)
            from = *since;
        else
            TimeConstant(VTIME_CONST_WILDCARD, &from);
        VHANDLE table = VNULLHANDLE;
        TIMEDATE reached{};
        status = VSFDbGetModifiedNoteTable(db, noteClassMask, from, &table, &reached);
        // Nothing modified is a success without matches: the callback is not called, and *until
        // still moves on.
        if (VERR(status) == VERR_NO_MODIFIED) {
            if (until != nullptr) *until = reached;
            return VNOERROR;
        }
        if (status != VNOERROR) return status;
        // The table goes however its reading ends.
        const struct DestroysTable {
            VHANDLE table;
            ~DestroysTable() { IDDestroyTable(table); }
        } destroys{table};
        const std::vector<NOTEID> ids = idsOf(table);

        NoteSearch search(db, evaluator.get(), searchFlags, callback, context);
        for (NOTEID id : ids) {
            // Entries marked as deleted have no note to open, so the callback never hears of them.
            if (id & VNOTEID_DELETED) continue;
            status = search.visit(id);
            if (status != VNOERROR) return status;
        }
        if (until != nullptr) *until = reached;
        return VNOERROR;
    });
}
