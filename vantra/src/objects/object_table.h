// The "objects" table: one row per object (object id, owning note or NULL for an object of the
// database, class, type, flags, size, data). The callers hold the file's connection and, for the
// writes, an open write transaction. Object ids are random 32-bit numbers, so the objects of two
// databases (replicas above all) rarely share an id and notes copy between them unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "objects/object_data.h"
#include "store/sqlite_conn.h"
#include "vantra/vtypes.h"

namespace vantra::objects {

// An object's row without its data.
struct ObjectInfo {
    std::optional<NOTEID> owner;  // nothing: an object of the database
    uint16_t objectClass = 0;
    uint16_t objectType = 0;
    uint16_t flags = 0;
    uint32_t size = 0;
    uint64_t stored = 0;  // bytes of data stored
};

// The row of an object, or nothing when there is none.
VSTATUS findObject(store::Connection &connection, uint32_t id, std::optional<ObjectInfo> &info);

// An object with its data; VERR_OBJECT_NOT_FOUND when there is none.
VSTATUS loadObject(store::Connection &connection, uint32_t id, ObjectRow &row,
                   std::optional<NOTEID> &owner);

// The objects a note owns, by id.
VSTATUS loadOwnedObjects(store::Connection &connection, NOTEID note, ObjectSet &rows);
VSTATUS ownedObjectIds(store::Connection &connection, NOTEID note, std::vector<uint32_t> &ids);

// Stores a row (a row without data gets `size` zero bytes); `replace` overwrites a row of the
// same id.
VSTATUS insertObject(store::Connection &connection, const ObjectRow &row,
                     std::optional<NOTEID> owner, bool replace);

// Stores a copy of object `from` as object `to` of note `owner`.
VSTATUS duplicateObject(store::Connection &connection, uint32_t from, uint32_t to, NOTEID owner,
                        uint16_t objectType);

// Gives an object to a note.
VSTATUS claimObject(store::Connection &connection, uint32_t id, NOTEID owner, uint16_t objectType);

// Gives an object `size` zero bytes; the caller writes back what it keeps.
VSTATUS zeroObjectData(store::Connection &connection, uint32_t id, uint32_t size);

VSTATUS deleteObject(store::Connection &connection, uint32_t id);

// An object id no row of the file holds and not in `avoid`.
VSTATUS freshObjectId(store::Connection &connection, const std::set<uint32_t> &avoid, uint32_t &id);

// The most bytes one object's data may take in this file.
uint32_t maxObjectBytes(store::Connection &connection);

}  // namespace vantra::objects
