// Database objects: allocating, writing, reading, resizing and freeing objects by id. Each change
// is one transaction, stored at once.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "objects/object_access.h"
#include "objects/object_table.h"
#include "runtime/call_boundary.h"
#include "store/database.h"
#include "store/write_txn.h"
#include "vantra/vattach.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra::objects {
namespace {

constexpr uint16_t kMemTypeObjectData = 0x0B10;

// Opens the object's data for incremental reading or writing (the row id is the object id).
class Blob {
  public:
    Blob(store::Connection &connection, uint32_t id, bool write) {
        // A SQLite blob handle overwrites bytes in place and cannot change the length of the data,
        // which is why resizing goes through zeroObjectData instead. A failed open is only
        // remembered in rc_, so opened() must be checked before read or write.
        rc_ = sqlite3_blob_open(connection.handle(), "main", "objects", "data", id, write ? 1 : 0,
                                &blob_);
    }
    ~Blob() {
        // Each Blob is local to a transaction's callback, so its handle is closed before the
        // callback's result reaches the transaction.
        if (blob_ != nullptr) sqlite3_blob_close(blob_);
    }
    Blob(const Blob &) = delete;
    Blob &operator=(const Blob &) = delete;
    VSTATUS opened() const { return rc_ == SQLITE_OK ? VNOERROR : store::statusOf(rc_); }
    VSTATUS read(void *buffer, uint32_t length, uint32_t offset) {
        // A length of 0 ends here without using the buffer, which may then be null, as the data()
        // of an empty vector can be when an object is resized to or from 0 bytes.
        if (length == 0) return VNOERROR;
        return store::statusOf(
            sqlite3_blob_read(blob_, buffer, static_cast<int>(length), static_cast<int>(offset)));
    }
    VSTATUS write(const void *buffer, uint32_t length, uint32_t offset) {
        if (length == 0) return VNOERROR;
        return store::statusOf(
            sqlite3_blob_write(blob_, buffer, static_cast<int>(length), static_cast<int>(offset)));
    }

  private:
    sqlite3_blob *blob_ = nullptr;
    int rc_;
};

// The object's row for a call that reads or changes its bytes, once the ID in use may.
VSTATUS byteObject(store::Connection &connection, uint32_t id, bool write, ObjectInfo &info) {
    // The checks run from existence to access to the state of the data, so a caller without access
    // is refused before compression or damage is reported. `info` is set only when all of them
    // pass. Since stored must equal size, callers can check their ranges against info.size alone.
    std::optional<ObjectInfo> found;
    VSTATUS st = findObject(connection, id, found);
    if (st != VNOERROR) return st;
    if (!found) return VERR_OBJECT_NOT_FOUND;
    if ((st = checkObjectAccess(connection, *found, write)) != VNOERROR) return st;
    // Compressed attachment data is only ever read whole, by extraction.
    if ((found->flags & kObjectCompressed) != 0) return VERR_OBJECT_COMPRESSED;
    if (found->stored != found->size) return VERR_DB_DAMAGED;
    info = *found;
    return VNOERROR;
}

bool fits(uint32_t offset, uint32_t length, uint32_t size) {
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 gives 0x100000010 and is
    // refused, where 32 bits would wrap to 0x10 and might pass.
    return uint64_t{offset} + length <= size;
}

}  // namespace
}  // namespace vantra::objects

using namespace vantra;
using namespace vantra::objects;

extern "C" VSTATUS VSFDbAllocObject(VHANDLE db, uint32_t size, uint16_t noteClass,
                                    uint32_t *objectId) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (objectId == nullptr) return VERR_BAD_PARAM;
        *objectId = 0;
        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        uint32_t id = 0;
        // The size limit, the access check, the choice of the id and the insert share one
        // transaction. The id goes to the caller only after the whole transaction has succeeded;
        // on failure the caller's variable keeps the 0 set above.
        st = store::writeTransaction(*file.get(), true, [&](store::Connection &connection) {
            if (size > maxObjectBytes(connection)) return VSTATUS{VERR_OBJECT_TOO_BIG};
            // No row exists yet, so the access check gets a description in which only the class is
            // filled in.
            ObjectInfo wanted;
            wanted.objectClass = noteClass;
            VSTATUS s = checkObjectAccess(connection, wanted, true);
            if (s == VNOERROR) s = freshObjectId(connection, {}, id);
            if (s != VNOERROR) return s;
            ObjectRow row;
            row.id = id;
            row.objectClass = noteClass;
            row.objectType = kTypeUnreferenced;
            row.size = size;
            return insertObject(connection, row, std::nullopt, false);
        });
        if (st == VNOERROR) *objectId = id;
        return st;
    });
}

extern "C" VSTATUS VSFDbWriteObject(VHANDLE db, uint32_t objectId, VHANDLE block, uint32_t offset,
                                    uint32_t length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        // The block stays locked until the transaction is over, because the callback writes
        // straight from this address. A return added after this point must unlock it first.
        const auto *bytes = static_cast<const unsigned char *>(OSLockObject(block));
        if (bytes == nullptr) return VERR_INVALID_HANDLE;
        // Bytes are taken from the start of the block; `offset` counts in the object only. Writing
        // 20 bytes at offset 50 needs a block of 20 bytes and an object of at least 70.
        if (length > OSMemGetSize(block)) {
            OSUnlockObject(block);
            return VERR_OBJECT_RANGE;
        }
        st = store::writeTransaction(*file.get(), true, [&](store::Connection &connection) {
            ObjectInfo info;
            VSTATUS s = byteObject(connection, objectId, true, info);
            if (s != VNOERROR) return s;
            // A write never lengthens the object: one that would pass its end is refused whole,
            // and VSFDbReallocObject has to make the room first.
            if (!fits(offset, length, info.size)) return VSTATUS{VERR_OBJECT_RANGE};
            Blob blob(connection, objectId, true);
            if ((s = blob.opened()) != VNOERROR) return s;
            return blob.write(bytes, length, offset);
        });
        OSUnlockObject(block);
        return st;
    });
}

extern "C" VSTATUS VSFDbReadObject(VHANDLE db, uint32_t objectId, uint32_t offset, uint32_t length,
                                   VHANDLE *block) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (block == nullptr) return VERR_BAD_PARAM;
        *block = VNULLHANDLE;
        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        // Declared outside the callback so that a failure after the allocation, in the read or in
        // the end of the transaction, can still free the block.
        VHANDLE result = VNULLHANDLE;
        st = store::readTransaction(*file.get(), [&](store::Connection &connection) {
            ObjectInfo info;
            VSTATUS s = byteObject(connection, objectId, false, info);
            if (s != VNOERROR) return s;
            uint32_t wanted = length;
            // The marker is not a real length, so it is handled before the ordinary range check.
            // For an object of 100 bytes, offset 30 gives 70 and offset 100 gives 0; a larger
            // offset is refused.
            if (length == VOBJECT_READ_ALL) {
                if (offset > info.size) return VSTATUS{VERR_OBJECT_RANGE};
                wanted = info.size - offset;
            } else if (!fits(offset, length, info.size)) {
                return VSTATUS{VERR_OBJECT_RANGE};
            }
            Blob blob(connection, objectId, false);
            if ((s = blob.opened()) != VNOERROR) return s;
            if ((s = OSMemAlloc(kMemTypeObjectData, wanted, &result)) != VNOERROR) return s;
            void *into = OSLockObject(result);
            s = blob.read(into, wanted, offset);
            OSUnlockObject(result);
            return s;
        });
        if (st != VNOERROR) {
            if (result != VNULLHANDLE) OSMemFree(result);
            return st;
        }
        *block = result;
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFDbReallocObject(VHANDLE db, uint32_t objectId, uint32_t size) {
    return vantra::callBoundary([&]() -> VSTATUS {
        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        // Reading, zeroing and writing back belong in one transaction, because between the last
        // two steps the row no longer holds the object's bytes.
        return store::writeTransaction(*file.get(), true, [&](store::Connection &connection) {
            if (size > maxObjectBytes(connection)) return VSTATUS{VERR_OBJECT_TOO_BIG};
            ObjectInfo info;
            VSTATUS s = byteObject(connection, objectId, true, info);
            if (s != VNOERROR) return s;
            if (size == info.size) return VNOERROR;
            // The bytes kept are read, the object becomes zeros of the new size, and they go back.
            std::vector<unsigned char> kept(std::min(size, info.size));
            {
                // The inner scope closes this handle before the row changes. SQLite expires an
                // open blob handle once its row is updated, so the writing back below needs a new
                // one, opened after zeroObjectData.
                Blob blob(connection, objectId, false);
                if ((s = blob.opened()) != VNOERROR) return s;
                if ((s = blob.read(kept.data(), static_cast<uint32_t>(kept.size()), 0)) != VNOERROR)
                    return s;
            }
            if ((s = zeroObjectData(connection, objectId, size)) != VNOERROR) return s;
            Blob blob(connection, objectId, true);
            if ((s = blob.opened()) != VNOERROR) return s;
            // From 100 bytes down to 40, the first 40 are written back and fill the object; from
            // 40 up to 100, the same 40 are written and the last 60 stay zero.
            return blob.write(kept.data(), static_cast<uint32_t>(kept.size()), 0);
        });
    });
}

extern "C" VSTATUS VSFDbFreeObject(VHANDLE db, uint32_t objectId) {
    return vantra::callBoundary([&]() -> VSTATUS {
        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        return store::writeTransaction(*file.get(), true, [&](store::Connection &connection) {
            std::optional<ObjectInfo> info;
            // findObject is used instead of byteObject because freeing reads no bytes: compressed
            // objects, and those whose stored length differs from their size, can be freed too.
            VSTATUS s = findObject(connection, objectId, info);
            if (s != VNOERROR) return s;
            if (!info) return VSTATUS{VERR_OBJECT_NOT_FOUND};
            // Access is checked before ownership, so a caller who may not change the object gets
            // that refusal and not the news that a note uses it.
            if ((s = checkObjectAccess(connection, *info, true)) != VNOERROR) return s;
            // A saved note's item refers to it: freeing it would leave the note without its data.
            if (info->owner) return VSTATUS{VERR_OBJECT_IN_USE};
            return deleteObject(connection, objectId);
        });
    });
}
