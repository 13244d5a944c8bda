// An old-format agent's run. A left-to-do agent (search 6) keeps in its ZKI_ITEM_LEFT_TO_DO object
// the documents it still has to do and the time it collected up to: each run takes the documents
// modified since then plus the stored ones, and leaves behind those that others modified while it
// ran. A run that fails keeps the documents it collected but did not reach, so that nothing is
// missed; the object stays an ID table followed by the agent note's modified time and the
// database id.
#include "zkagent/agent_run_old.h"

#include <cstring>

#include "vantra/vagent.h"
#include "vantra/vattach.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vfulltext.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"
#include "zkagent/agent_object_item.h"
#include "zkindex/index_search.h"

namespace {

// Documents open with their rich text expanded and no default form check; the agent note only
// without the check.
constexpr uint16_t kOpenDocument = VNOTE_OPEN_NOVERIFYDEFAULT | VNOTE_OPEN_EXPAND;
constexpr uint16_t kOpenAgent = VNOTE_OPEN_NOVERIFYDEFAULT;
// FTSearch: only the documents of the working table, the hits as an ID table.
constexpr uint32_t kQueryOptions = VFT_SEARCH_REFINE | VFT_SEARCH_RET_IDTABLE;
// The left-to-do table's flag of a table the run wrote.
constexpr uint16_t kLeftToDoWritten = 0x1;

// Ids with bit 31 set stand for no document (deletions, category and total rows).
bool isDocument(NOTEID id) {
    return (id & VNOTEID_DELETED) == 0;
}

bool sameStamp(const TIMEDATE &a, const TIMEDATE &b) {
    return a.w[0] == b.w[0] && a.w[1] == b.w[1];
}

// Calls `visit`(id) for each id of the table in table order while it gives VNOERROR.
template <class Visit>
VSTATUS forEachId(VHANDLE table, Visit &&visit) {
    NOTEID id = 0;
    for (VBOOL more = IDScan(table, VTRUE, &id); more != VFALSE; more = IDScan(table, VFALSE, &id))
        if (const VSTATUS status = visit(id); status != VNOERROR) return status;
    return VNOERROR;
}

// The ZKI_ITEM_LEFT_TO_DO object of a left-to-do run, once read.
struct LeftToDo {
    VHANDLE agentNote = 0;
    bool read = false;  // the object was read: the run rewrites it
    uint32_t objectId = 0;
    uint16_t flags = 0;
    TIMEDATE noteModified{};
    VHANDLE processed = 0;  // the documents this run processed
};

class OldFormatRun {
  public:
    OldFormatRun(SESSION *session, DATABASE *database, const AGENTSPEC *spec, INDEX *index)
        : session_(session), database_(database), spec_(spec), index_(index) {}
    ~OldFormatRun() { release(); }
    OldFormatRun(const OldFormatRun &) = delete;
    OldFormatRun &operator=(const OldFormatRun &) = delete;

    uint32_t run();

    uint32_t processed = 0;
    uint32_t changed = 0;

  private:
    VHANDLE db() const { return database_->vantraHandle; }
    uint32_t collect();
    uint32_t collectFromIndex(bool selected);
    uint32_t collectLeftToDo();
    uint32_t readStoredTable(uint32_t objectId, VHANDLE *stored, TIMEDATE *time, bool *current);
    uint32_t narrowByQuery();
    uint32_t processAll();
    uint32_t process(NOTEID id);
    uint32_t save();
    uint32_t rewriteLeftToDo(bool failed);
    void release();

    SESSION *session_;
    DATABASE *database_;
    const AGENTSPEC *spec_;
    INDEX *index_;
    VHANDLE compute_ = 0;
    VHANDLE working_ = 0;
    VHANDLE document_ = 0;
    TIMEDATE collected_{};
    LeftToDo leftToDo_;
};

uint32_t OldFormatRun::run() {
    const bool hasFormula = spec_->formula != nullptr;
    const bool hasQuery = spec_->query != nullptr && spec_->query[0] != '\0';
    if (spec_->formulaOperation == ZKI_AGENT_OP_SELECT && index_ == nullptr)
        return ZKFAIL_INVALID_INDEX;
    if (!hasFormula && !hasQuery) return ZKSUCCESS;
    if (hasFormula) {
        if (const VSTATUS status = VSFComputeStart(VCOMPUTE_REACH_AGENT, spec_->formula, &compute_);
            status != VNOERROR)
            return VERR(status);
    }
    uint32_t status = collect();
    if (status == ZKSUCCESS && working_ != 0 && IDEntries(working_) != 0) {
        if (hasQuery) status = narrowByQuery();
        if (status == ZKSUCCESS) status = processAll();
    }
    if (spec_->formulaOperation == ZKI_AGENT_OP_SELECT)
        ZKINoteIdListTrim(&index_->noteIds, index_->entryCount);
    if (leftToDo_.read) {
        const uint32_t rewritten = rewriteLeftToDo(status != ZKSUCCESS);
        if (status == ZKSUCCESS) status = rewritten;
    }
    return status;
}

uint32_t OldFormatRun::collect() {
    switch (spec_->search) {
        case ZKI_AGENT_SEARCH_ALL:
        case ZKI_AGENT_SEARCH_DATABASE: {
            if (const VSTATUS status = IDCreateTable(4, &working_); status != VNOERROR)
                return VERR(status);
            const VSTATUS status =
                VSFSearch(db(), nullptr, nullptr, VSEARCH_NOTES, VNOTE_CLASS_DOCUMENT, nullptr,
                          SearchNoteIDTable, &working_, &collected_);
            return status == VNOERROR ? ZKSUCCESS : VERR(status);
        }
        case ZKI_AGENT_SEARCH_VIEW:
            return collectFromIndex(false);
        case ZKI_AGENT_SEARCH_SELECTED:
            return collectFromIndex(true);
        case ZKI_AGENT_SEARCH_LEFT_TO_DO:
            return collectLeftToDo();
        default:  // new mail and unknown searches: nothing to do
            return ZKSUCCESS;
    }
}

// The documents of the index's view (its hits during a full-text search), or with `selected` the
// index's note-id list when it has one.
uint32_t OldFormatRun::collectFromIndex(bool selected) {
    const bool listed = selected && index_ != nullptr && ZKIIndexHasNoteIdList(index_);
    if (!listed && (index_ == nullptr || !ZKIIndexHasView(index_))) return ZKFAIL_NO_VIEW;
    if (const VSTATUS status = IDCreateTable(4, &working_); status != VNOERROR) return VERR(status);
    if (listed) {
        collected_ = index_->time;
        return ZKIIndexCollectListIds(index_, working_);
    }
    const uint32_t status = ZKIIndexCollectViewIds(index_, working_);
    OSCurrentTIMEDATE(&collected_);
    return status;
}

uint32_t OldFormatRun::collectLeftToDo() {
    if (const VSTATUS status =
            VSFNoteOpen(db(), spec_->head.noteId, kOpenAgent, &leftToDo_.agentNote);
        status != VNOERROR)
        return VERR(status);
    VOBJECTDESCRIPTOR object{};
    bool isObject = false;
    if (const uint32_t status =
            ZKIAgentReadObjectItem(leftToDo_.agentNote, ZKI_ITEM_LEFT_TO_DO, &object, &isObject);
        status != ZKSUCCESS)
        return status;
    if (!isObject || object.objectType != ZKI_OBJECT_LEFT_TO_DO) return ZKSUCCESS;

    VHANDLE stored = 0;
    TIMEDATE tableTime{};
    bool current = false;
    if (const uint32_t status = readStoredTable(object.objectId, &stored, &tableTime, &current);
        status != ZKSUCCESS)
        return status;
    // The stored documents count only while the agent is unchanged since the table was written
    // and the table belongs to this database; otherwise every document is taken again.
    TIMEDATE start{};
    const bool incremental = current && !sameStamp(tableTime, TIMEDATE{});
    if (incremental)
        start = tableTime;
    else
        TimeConstant(VTIME_CONST_WILDCARD, &start);
    VHANDLE modified = 0;
    const VSTATUS status =
        VSFDbGetModifiedNoteTable(db(), VNOTE_CLASS_DOCUMENT, start, &modified, &collected_);
    if (VERR(status) == VERR_NO_MODIFIED) {
        working_ = stored;
    } else {
        VSTATUS merged = status;
        if (merged == VNOERROR && incremental)
            merged = forEachId(stored,
                               [modified](NOTEID id) { return IDInsert(modified, id, nullptr); });
        IDDestroyTable(stored);
        if (merged != VNOERROR) {
            if (modified != 0) IDDestroyTable(modified);
            return VERR(merged);
        }
        working_ = modified;
    }
    leftToDo_.read = true;
    leftToDo_.objectId = object.objectId;
    if (const VSTATUS created = IDCreateTable(4, &leftToDo_.processed); created != VNOERROR)
        return VERR(created);
    return ZKSUCCESS;
}

// Reads the left-to-do table with its time and flags; *current tells whether its trailer names
// the agent note as it is now and this database. ZKFAIL_BAD_FORMAT for an object too short for
// its table and trailer.
uint32_t OldFormatRun::readStoredTable(uint32_t objectId, VHANDLE *stored, TIMEDATE *time,
                                       bool *current) {
    if (const VSTATUS status = VSFDbReadObject(db(), objectId, 0, VOBJECT_READ_ALL, stored);
        status != VNOERROR)
        return VERR(status);
    const uint32_t tableSize = IDTableSize(*stored);
    const uint32_t trailerSize = 2u * ODSLength(ODS_TIMEDATE);
    if (tableSize == 0 || OSMemGetSize(*stored) - tableSize < trailerSize) {
        IDDestroyTable(*stored);
        *stored = 0;
        return ZKFAIL_BAD_FORMAT;
    }
    VSFNoteGetInfo(leftToDo_.agentNote, VNOTE_INFO_MODIFIED, &leftToDo_.noteModified);
    const auto *bytes = static_cast<const uint8_t *>(OSLockObject(*stored));
    leftToDo_.flags = IDTableFlags(bytes);
    *time = IDTableTime(bytes);
    TIMEDATE agentModified{}, databaseId{};
    const void *cursor = bytes + tableSize;
    ODSReadMemory(&cursor, ODS_TIMEDATE, &agentModified, 1);
    ODSReadMemory(&cursor, ODS_TIMEDATE, &databaseId, 1);
    OSUnlockObject(*stored);
    *current = sameStamp(agentModified, leftToDo_.noteModified) &&
               sameStamp(databaseId, database_->dbInfo->dbId);
    return ZKSUCCESS;
}

uint32_t OldFormatRun::narrowByQuery() {
    VHANDLE search = 0;
    if (const VSTATUS status = FTOpenSearch(&search); status != VNOERROR) return VERR(status);
    uint32_t hits = 0;
    VHANDLE found = 0;
    const VSTATUS status =
        FTSearch(db(), search, 0, spec_->query, kQueryOptions, 0, working_, &hits, nullptr, &found);
    FTCloseSearch(search);
    // A query that finds nothing leaves nothing to do.
    if (VERR(status) == VERR_FT_NO_MATCH) {
        if (found != 0) IDDestroyTable(found);
        found = 0;
        if (const VSTATUS created = IDCreateTable(4, &found); created != VNOERROR)
            return VERR(created);
    } else if (status != VNOERROR) {
        if (found != 0) IDDestroyTable(found);
        return VERR(status);
    }
    // The documents collected but not found stay in the working table of a left-to-do run, which
    // keeps them only after a failure; so they are dropped here as the run goes on.
    IDDestroyTable(working_);
    working_ = found;
    return ZKSUCCESS;
}

uint32_t OldFormatRun::processAll() {
    if (spec_->formulaOperation == ZKI_AGENT_OP_SELECT) {
        ZKIIndexClearState(session_, index_, ZKI_INDEX_STATE_ALL);
        index_->time = collected_;
    }
    NOTEID id = 0;
    for (VBOOL more = IDScan(working_, VTRUE, &id); more != VFALSE;
         more = IDScan(working_, VFALSE, &id)) {
        if (!isDocument(id)) continue;
        const uint32_t status = process(id);
        if (document_ != 0) VSFNoteClose(document_);
        document_ = 0;
        if (status != ZKSUCCESS) return status;
    }
    return ZKSUCCESS;
}

uint32_t OldFormatRun::process(NOTEID id) {
    VBOOL matches = VTRUE, remove = VFALSE, modified = VFALSE;
    if (compute_ != 0) {
        const VSTATUS opened = VSFNoteOpen(db(), id, kOpenDocument, &document_);
        // A document deleted since it was collected is passed over.
        if (VERR(opened) == VERR_NOTE_NOT_FOUND) return ZKSUCCESS;
        if (opened != VNOERROR) return VERR(opened);
        const VSTATUS evaluated =
            VSFComputeEvaluate(compute_, document_, nullptr, nullptr, &matches, &remove, &modified);
        if (evaluated != VNOERROR) return VERR(evaluated);
    }
    const int32_t operation = spec_->formulaOperation;
    if (remove != VFALSE) {
        if (const VSTATUS status = VSFNoteDelete(db(), id, VNOTE_DELETE_NOCOMMIT);
            status != VNOERROR)
            return VERR(status);
        ++changed;
    } else if ((operation == ZKI_AGENT_OP_MODIFY || operation == ZKI_AGENT_OP_CREATE) &&
               modified != VFALSE) {
        if (const uint32_t status = save(); status != ZKSUCCESS) return status;
    } else if (operation == ZKI_AGENT_OP_SELECT && matches != VFALSE) {
        VSEARCHMATCH match{};
        match.id = id;
        match.matchFlags = VSEARCH_MATCH_MATCHES;
        if (const VSTATUS status = SearchNoteID(index_, &match, nullptr); status != VNOERROR)
            return VERR(status);
        ++changed;
    }
    ++processed;
    if (leftToDo_.processed != 0) {
        if (const VSTATUS status = IDInsert(leftToDo_.processed, id, nullptr); status != VNOERROR)
            return VERR(status);
    }
    return ZKSUCCESS;
}

// Stores the changed document, as a new document for the operation "create"; abstracted
// documents and replication conflicts are left as they are.
uint32_t OldFormatRun::save() {
    uint16_t noteFlags = 0;
    VSFNoteGetInfo(document_, VNOTE_INFO_FLAGS, &noteFlags);
    if ((noteFlags & VNOTE_FLAG_ABSTRACTED) != 0 ||
        VSFItemInfo(document_, "$Conflict", 9, nullptr, nullptr, nullptr, nullptr) == VNOERROR)
        return ZKSUCCESS;
    if (spec_->formulaOperation == ZKI_AGENT_OP_CREATE) {
        OID oid{};
        if (const VSTATUS status = VSFDbGenerateOID(db(), &oid); status != VNOERROR)
            return VERR(status);
        const NOTEID none = 0;
        VSTATUS status = VSFNoteSetInfo(document_, VNOTE_INFO_OID, &oid);
        if (status == VNOERROR) status = VSFNoteSetInfo(document_, VNOTE_INFO_ID, &none);
        if (status != VNOERROR) return VERR(status);
    }
    const uint16_t flags = database_->options.delayCommit != 0 ? VNOTE_UPDATE_NOCOMMIT : 0;
    if (const VSTATUS status = VSFNoteUpdate(document_, flags); status != VNOERROR)
        return VERR(status);
    ++changed;
    return ZKSUCCESS;
}

// The table of what is left to do: the documents modified while the run went on, but for those
// it processed; after a failure also the documents it collected and did not reach.
uint32_t OldFormatRun::rewriteLeftToDo(bool failed) {
    VHANDLE table = 0;
    TIMEDATE until = collected_;
    const VSTATUS status =
        VSFDbGetModifiedNoteTable(db(), VNOTE_CLASS_DOCUMENT, collected_, &table, &until);
    VSTATUS built = status;
    if (VERR(status) == VERR_NO_MODIFIED) built = IDCreateTable(4, &table);
    if (built == VNOERROR)
        built = forEachId(leftToDo_.processed,
                          [table](NOTEID id) { return IDDelete(table, id, nullptr); });
    if (built == VNOERROR && failed && working_ != 0) {
        // The working table is not needed after the run: what it keeps is what was not reached.
        const VHANDLE working = working_;
        built = forEachId(leftToDo_.processed,
                          [working](NOTEID id) { return IDDelete(working, id, nullptr); });
        if (built == VNOERROR)
            built = forEachId(working_, [table](NOTEID id) {
                return isDocument(id) ? IDInsert(table, id, nullptr) : VNOERROR;
            });
    }
    if (built != VNOERROR) {
        if (table != 0) IDDestroyTable(table);
        return VERR(built);
    }

    const uint32_t tableSize = IDTableSize(table);
    const uint32_t size = tableSize + 2u * ODSLength(ODS_TIMEDATE);
    VSTATUS written = OSMemRealloc(table, size);
    if (written == VNOERROR) {
        auto *bytes = static_cast<uint8_t *>(OSLockObject(table));
        IDTableSetTime(bytes, until);
        IDTableSetFlags(bytes, static_cast<uint16_t>(leftToDo_.flags | kLeftToDoWritten));
        void *cursor = bytes + tableSize;
        ODSWriteMemory(&cursor, ODS_TIMEDATE, &leftToDo_.noteModified, 1);
        ODSWriteMemory(&cursor, ODS_TIMEDATE, &database_->dbInfo->dbId, 1);
        OSUnlockObject(table);
        written = VSFDbReallocObject(db(), leftToDo_.objectId, size);
    }
    if (written == VNOERROR) written = VSFDbWriteObject(db(), leftToDo_.objectId, table, 0, size);
    IDDestroyTable(table);
    return written == VNOERROR ? ZKSUCCESS : VERR(written);
}

void OldFormatRun::release() {
    if (document_ != 0) VSFNoteClose(document_);
    if (compute_ != 0) VSFComputeStop(compute_);
    if (working_ != 0) IDDestroyTable(working_);
    if (leftToDo_.processed != 0) IDDestroyTable(leftToDo_.processed);
    if (leftToDo_.agentNote != 0) VSFNoteClose(leftToDo_.agentNote);
    document_ = compute_ = working_ = leftToDo_.processed = leftToDo_.agentNote = 0;
}

// A private agent runs for its owner only, whatever format it has: the platform's open of the
// agent makes that check (VERR_AGENT_NOT_OWNER) for the library's own runs as well.
uint32_t checkOldFormatAgentOwner(DATABASE *database, const AGENTSPEC *spec) {
    if (spec->head.noteId == 0) return ZKSUCCESS;  // a spec read from no stored note
    uint16_t noteClass = 0;
    VSTATUS status =
        VSFDbGetNoteInfo(database->vantraHandle, spec->head.noteId, nullptr, nullptr, &noteClass);
    if (status != VNOERROR) return VERR(status);
    if ((noteClass & VNOTE_CLASS_PRIVATE) == 0) return ZKSUCCESS;
    VHANDLE agent = 0;
    if ((status = AgentOpen(database->vantraHandle, spec->head.noteId, &agent)) != VNOERROR)
        return VERR(status);
    AgentClose(agent);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t _ZKIAgentRunR3Macro(SESSION *session, DATABASE *database, const AGENTSPEC *spec,
                             INDEX *index, uint32_t *processed, uint32_t *changed) {
    if (processed != nullptr) *processed = 0;
    if (changed != nullptr) *changed = 0;
    if (const uint32_t status = checkOldFormatAgentOwner(database, spec); status != ZKSUCCESS)
        return status;
    OldFormatRun run(session, database, spec, index);
    const uint32_t status = run.run();
    if (processed != nullptr) *processed = run.processed;
    if (changed != nullptr) *changed = run.changed;
    return status;
}

}  // extern "C"
