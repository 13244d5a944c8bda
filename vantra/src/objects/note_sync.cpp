#include "objects/note_sync.h"

#include <set>

#include "objects/object_access.h"
#include "objects/object_ref.h"
#include "objects/object_table.h"
#include "vantra/vstatus.h"

namespace vantra::objects {

namespace {

const char *const kRewriteItems = "UPDATE notes SET items = ?2 WHERE note_id = ?1";

VSTATUS rewriteItems(store::Connection &connection, NOTEID note,
                     const std::vector<unsigned char> &items) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kRewriteItems, &raw);
    if (st != VNOERROR) return st;
    store::Statement update(raw);
    update.bindInt(1, note);
    update.bindBlob(2, items);
    int rc = update.step();
    return rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
}

// One pass over a note's references; `kept` collects the ids the note owns afterwards.
class Sync {
  public:
    Sync(store::Connection &connection, NOTEID note, const ObjectSet &carried, bool itemsFromHere)
        : c_(connection), note_(note), carried_(carried), fromHere_(itemsFromHere) {}

    // The id the reference ends up with (0: nothing stored for it).
    VSTATUS place(const ObjectRef &ref, uint32_t &finalId) {
        finalId = 0;
        std::optional<ObjectInfo> stored;
        VSTATUS st = VNOERROR;
        if (kept_.count(ref.id) != 0) {
            // A second item naming an object already kept: it gets a copy of its own, so each
            // object has one item and removing one item never takes another's data.
            if ((st = fresh(finalId)) != VNOERROR) return st;
            return keep(duplicateObject(c_, ref.id, finalId, note_, ref.objectType), finalId);
        }
        if ((st = findObject(c_, ref.id, stored)) != VNOERROR) return st;
        auto carried = carried_.find(ref.id);
        if (carried != carried_.end()) {
            ObjectRow row = carried->second;
            row.objectType = ref.objectType;
            bool ours = !stored || (stored->owner && *stored->owner == note_);
            if (ours) {
                row.id = ref.id;
                finalId = ref.id;
                return keep(insertObject(c_, row, note_, true), finalId);
            }
            if ((st = fresh(finalId)) != VNOERROR) return st;
            row.id = finalId;
            return keep(insertObject(c_, row, note_, false), finalId);
        }
        if (!fromHere_ || !stored) return VNOERROR;  // names nothing we hold: left as it is
        if (stored->owner && *stored->owner == note_) {
            finalId = ref.id;
            return keep(VNOERROR, finalId);
        }
        if (!stored->owner) {
            finalId = ref.id;
            return keep(claimObject(c_, ref.id, note_, ref.objectType), finalId);
        }
        // Another note's object is copied only for someone who may read that note.
        if ((st = checkObjectAccess(c_, *stored, false)) != VNOERROR) return st;
        if ((st = fresh(finalId)) != VNOERROR) return st;
        return keep(duplicateObject(c_, ref.id, finalId, note_, ref.objectType), finalId);
    }

    // Removes the objects the note owned that no item refers to any more.
    VSTATUS dropUnreferenced() {
        std::vector<uint32_t> owned;
        VSTATUS st = ownedObjectIds(c_, note_, owned);
        for (uint32_t id : owned) {
            if (st != VNOERROR) break;
            if (kept_.count(id) == 0) st = deleteObject(c_, id);
        }
        return st;
    }

    void avoid(uint32_t id) { avoid_.insert(id); }

  private:
    VSTATUS fresh(uint32_t &id) {
        VSTATUS st = freshObjectId(c_, avoid_, id);
        if (st == VNOERROR) avoid_.insert(id);
        return st;
    }
    VSTATUS keep(VSTATUS st, uint32_t id) {
        if (st == VNOERROR) kept_.insert(id);
        return st;
    }

    store::Connection &c_;
    NOTEID note_;
    const ObjectSet &carried_;
    bool fromHere_;
    std::set<uint32_t> kept_;
    std::set<uint32_t> avoid_;  // ids named by the note or carried: never handed out anew
};

}  // namespace

VSTATUS syncNoteObjects(store::Connection &connection, NOTEID note,
                        std::vector<unsigned char> &items, const ObjectSet &carried,
                        bool itemsFromHere, std::vector<Renumbered> *renumbered, bool newRow) {
    std::vector<TableRef> refs;
    VSTATUS st = objectRefsOfTable(items, refs);
    if (st != VNOERROR) return st;
    Sync sync(connection, note, carried, itemsFromHere);
    for (const TableRef &ref : refs) sync.avoid(ref.ref.id);
    for (const auto &entry : carried) sync.avoid(entry.first);
    bool rewritten = false;
    for (const TableRef &ref : refs) {
        uint32_t finalId = 0;
        if ((st = sync.place(ref.ref, finalId)) != VNOERROR) return st;
        if (finalId == 0 || finalId == ref.ref.id) continue;
        setRefId(items.data() + ref.idOffset - kRefIdOffset, finalId);
        if (renumbered != nullptr) renumbered->push_back({ref.item, finalId});
        rewritten = true;
    }
    if (!newRow && (st = sync.dropUnreferenced()) != VNOERROR) return st;
    return rewritten ? rewriteItems(connection, note, items) : VNOERROR;
}

VSTATUS loadNoteObjects(store::Connection &source, NOTEID note, ObjectSet &objects) {
    return loadOwnedObjects(source, note, objects);
}

VSTATUS storeNoteObjects(store::Connection &destination, NOTEID note,
                         std::vector<unsigned char> &items, const ObjectSet &objects) {
    return syncNoteObjects(destination, note, items, objects, false);
}

}  // namespace vantra::objects
