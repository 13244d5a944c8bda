/*
 * Evaluates a compiled formula on notes and turns its verdicts (matches, should be deleted, was
 * modified) into actions. runFormulaAgent starts one compute handle for the whole job and uses it
 * either once on the document context, which is not stored here, or on each listed id in turn. For
 * a listed id, runOnDocument opens the note, evaluates it and then selects, copies, updates or
 * deletes it. Both routes count into the caller's tally. selectingEveryDocument works on the
 * formula itself, rewriting it by way of its source text.
 */
#include "agents/formula_run.h"

#include <cstring>
#include <string>

#include "formula/compute_registry.h"
#include "vantra/vagent.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::agents {

namespace {

struct Evaluation {
    VBOOL matches = VFALSE, shouldDelete = VFALSE, modified = VFALSE;
};

// Closes a note on every path.
class OpenNote {
  public:
    OpenNote() = default;
    // Copying is ruled out because two owners would close the same handle.
    OpenNote(const OpenNote &) = delete;
    OpenNote &operator=(const OpenNote &) = delete;
    ~OpenNote() { close(); }
    VHANDLE *out() { return &note_; }
    VHANDLE get() const { return note_; }
    void close() {
        if (note_ != VNULLHANDLE) VSFNoteClose(note_);
        // Clearing the handle makes a second close harmless, which matters when a note is closed
        // early and the destructor runs later.
        note_ = VNULLHANDLE;
    }

  private:
    VHANDLE note_ = VNULLHANDLE;
};

// Stores the note as a new document: a new identity, the original left as it was.
VSTATUS storeAsNewDocument(VHANDLE db, VHANDLE note) {
    // The note needs both a fresh OID and a cleared id before the update. With its old id it would
    // be written over the original. Each step runs only if the one before it succeeded.
    OID oid{};
    VSTATUS status = VSFDbGenerateOID(db, &oid);
    if (status == VNOERROR) status = VSFNoteSetInfo(note, VNOTE_INFO_OID, &oid);
    const NOTEID none = 0;
    if (status == VNOERROR) status = VSFNoteSetInfo(note, VNOTE_INFO_ID, &none);
    if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
    return status;
}

// One stored document: open, evaluate, act.
VSTATUS runOnDocument(const FormulaJob &job, VHANDLE compute, NOTEID id, RunTally &tally) {
    OpenNote note;
    VSTATUS status = VSFNoteOpen(job.db, id, 0, note.out());
    if (VERR(status) == VERR_NOTE_NOT_FOUND) return VNOERROR;  // deleted since it was collected
    if (status != VNOERROR) return status;
    uint16_t noteClass = 0;
    status = VSFNoteGetInfo(note.get(), VNOTE_INFO_CLASS, &noteClass);
    if (status != VNOERROR) return status;
    if ((noteClass & VNOTE_CLASS_DOCUMENT) == 0) return VNOERROR;  // a selection names design

    Evaluation e;
    status = VSFComputeEvaluate(compute, note.get(), nullptr, nullptr, &e.matches, &e.shouldDelete,
                                &e.modified);
    if (status != VNOERROR) return status;
    // Counted once evaluation succeeds, before the match is looked at: ten documents of which
    // three match and are changed give processed 10 and modified 3.
    ++tally.processed;
    if (!e.matches) return VNOERROR;

    switch (job.actionFlags) {
        case VAGENT_FORMULA_SELECT:
            status = IDInsert(job.selected, id, nullptr);
            break;
        case VAGENT_FORMULA_CREATE:
            // A matching document that the formula left unchanged gets no copy.
            if (!e.modified) return VNOERROR;
            status = storeAsNewDocument(job.db, note.get());
            break;
        default:
            // Deletion wins over modification, so field changes made by the same formula are
            // dropped.
            if (e.shouldDelete) {
                // The deletion goes by id, so the open handle is given up first.
                note.close();
                status = VSFNoteDelete(job.db, id, 0);
            } else if (e.modified) {
                status = VSFNoteUpdate(note.get(), 0);
            } else {
                return VNOERROR;
            }
            break;
    }
    // Reached only after an action was attempted; the branches with nothing to do have already
    // returned.
    if (status == VNOERROR) ++tally.modified;
    return status;
}

// The document context: evaluated in memory; the caller decides what to store.
VSTATUS runOnContext(const FormulaJob &job, VHANDLE compute, RunTally &tally) {
    Evaluation e;
    const VSTATUS status = VSFComputeEvaluate(compute, job.documentContext, nullptr, nullptr,
                                              &e.matches, &e.shouldDelete, &e.modified);
    if (status != VNOERROR) return status;
    ++tally.processed;
    if (!e.matches) return VNOERROR;
    if (job.actionFlags == VAGENT_FORMULA_SELECT) {
        NOTEID id = 0;
        // A note that was never stored has id 0 and cannot be named in the ID table, yet it still
        // counts as selected below.
        if (VSFNoteGetInfo(job.documentContext, VNOTE_INFO_ID, &id) == VNOERROR && id != 0) {
            const VSTATUS inserted = IDInsert(job.selected, id, nullptr);
            if (inserted != VNOERROR) return inserted;
        }
        ++tally.modified;
    } else if (e.modified) {
        ++tally.modified;
    }
    return VNOERROR;
}

}  // namespace

std::vector<uint8_t> selectingEveryDocument(const std::vector<uint8_t> &compiled) {
    VHANDLE textHandle = VNULLHANDLE;
    uint16_t textLength = 0;
    if (VSFFormulaDecompile(compiled.data(), VFALSE, &textHandle, &textLength) != VNOERROR)
        return compiled;
    // The added statement comes first, so a SELECT in the agent's own text still follows it and
    // can narrow the choice.
    std::string text = "SELECT @All;\n";
    text.append(static_cast<const char *>(OSLockObject(textHandle)), textLength);
    OSUnlockObject(textHandle);
    OSMemFree(textHandle);
    // Checked after the prefix is added, because its 13 characters can push a formula over the
    // limit, and before the length is narrowed to 16 bits for the compiler.
    if (text.size() > VFORMULA_MAX_SIZE) return compiled;

    VHANDLE formula = VNULLHANDLE;
    uint16_t formulaLength = 0;
    if (VSFFormulaCompile(nullptr, 0, text.data(), static_cast<uint16_t>(text.size()), &formula,
                          &formulaLength, nullptr, nullptr, nullptr, nullptr, nullptr) != VNOERROR)
        return compiled;
    const auto *p = static_cast<const uint8_t *>(OSLockObject(formula));
    std::vector<uint8_t> out(p, p + formulaLength);
    OSUnlockObject(formula);
    OSMemFree(formula);
    return out;
}

VSTATUS runFormulaAgent(const FormulaJob &job, RunTally &tally) {
    VHANDLE compute = VNULLHANDLE;
    // An agent may send mail as the identity it runs as, and reaches no variable.
    VSTATUS status = VSFComputeStart(VCOMPUTE_REACH_AGENT, job.formula->data(), &compute);
    if (status != VNOERROR) return status;
    // What the formula prints goes to the run's output.
    if ((status = formula::setComputeOutput(compute, {job.write, job.writer})) != VNOERROR) {
        VSFComputeStop(compute);
        return status;
    }
    // A document context takes precedence, and `documents` is then not touched and may be null.
    if (job.documentContext != VNULLHANDLE) {
        status = runOnContext(job, compute, tally);
    } else {
        for (NOTEID id : *job.documents) {
            status = runOnDocument(job, compute, id, tally);
            if (status != VNOERROR) {
                // Records where the run stopped. Later ids are not tried, and the tally keeps what
                // was counted before the failure.
                tally.failedNote = id;
                break;
            }
        }
    }
    VSFComputeStop(compute);
    return status;
}

}  // namespace vantra::agents
