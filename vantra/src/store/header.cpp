/*
 * Reads the single header row of a database file into a Header and writes parts of it back. Each
 * function prepares one statement on the caller's connection and opens no transaction itself, so
 * grouping several calls is up to the caller. Stamps are stored as blobs and converted on the way
 * in and out.
 */
#include "store/header.h"

#include "store/stamps.h"
#include "vantra/vstatus.h"

namespace vantra::store {

VSTATUS readHeader(Connection &connection, Header &header) {
    sqlite3_stmt *raw = nullptr;
    // With last_stamp_key 100 and a document at modified_key 120, the data time is that
    // document's; with no key above 100 the subquery is null and data_modified is taken.
    VSTATUS st = connection.prepare(
        "SELECT db_id, db_class, build, info, replica_id, replica_flags, cutoff_days, cutoff, "
        "coalesce(" NEWER_DOCUMENT_CHANGE ", data_modified), design_modified FROM header",
        &raw);
    if (st != VNOERROR) return st;
    Statement query(raw);
    int rc = query.step();
    // No row at all means a damaged file, while other codes are SQLite errors. The column numbers
    // below follow the SELECT list.
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? VERR_DB_DAMAGED : statusOf(rc);
    header.dbId = stampFrom(query.columnBlob(0));
    header.dbClass = static_cast<uint16_t>(query.columnInt(1));
    header.build = static_cast<uint16_t>(query.columnInt(2));
    header.info = std::string(query.columnText(3));
    header.replica.id = stampFrom(query.columnBlob(4));
    header.replica.flags = static_cast<uint16_t>(query.columnInt(5));
    header.replica.cutoffInterval = static_cast<uint16_t>(query.columnInt(6));
    header.replica.cutoff = stampFrom(query.columnBlob(7));
    header.dataModified = stampFrom(query.columnBlob(8));
    header.designModified = stampFrom(query.columnBlob(9));
    return VNOERROR;
}

VSTATUS writeInfo(Connection &connection, const std::string &info) {
    sqlite3_stmt *raw = nullptr;
    // No WHERE is needed, as the table holds one row.
    VSTATUS st = connection.prepare("UPDATE header SET info = ?1", &raw);
    if (st != VNOERROR) return st;
    Statement update(raw);
    update.bindText(1, info);
    return statusOf(update.step());
}

VSTATUS writeReplicaInfo(Connection &connection, const DBREPLICAINFO &replica) {
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(
        "UPDATE header SET replica_id = ?1, replica_flags = ?2, cutoff_days = ?3, cutoff = ?4",
        &raw);
    if (st != VNOERROR) return st;
    Statement update(raw);
    update.bindBlob(1, stampBytes(replica.id));
    update.bindInt(2, replica.flags);
    update.bindInt(3, replica.cutoffInterval);
    update.bindBlob(4, stampBytes(replica.cutoff));
    return statusOf(update.step());
}

}  // namespace vantra::store
