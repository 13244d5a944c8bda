// One write transaction on a database file: everything `work` writes is committed together or
// not at all. A transaction that need not be durable at once (no-commit updates) skips the sync
// of its commit; it is still atomic and survives a crash of the process, only not of the machine.
// Every write transaction sets the sync mode it needs before it begins (see Transaction), so a
// relaxed one that ended by a failure or an exception leaves no later transaction unsynced.
#pragma once

#include <utility>

#include "store/db_file.h"
#include "vantra/vstatus.h"

namespace vantra::store {

// `committed(connection)` runs once the transaction committed, before anything else runs on the
// connection.
template <class Work, class Committed>
VSTATUS writeTransaction(DbFile &file, bool durable, Work &&work, Committed &&committed) {
    if (file.readOnly()) return VERR_DB_READONLY;
    return file.withConnection([&](Connection &connection) -> VSTATUS {
        Transaction txn(connection, Transaction::Write, durable);
        VSTATUS st = txn.begun();
        if (st == VNOERROR) st = work(connection);
        if (st == VNOERROR) st = txn.commit();
        if (st == VNOERROR) committed(connection);
        return st;
    });
}

template <class Work>
VSTATUS writeTransaction(DbFile &file, bool durable, Work &&work) {
    return writeTransaction(file, durable, std::forward<Work>(work), [](Connection &) {});
}

// One read transaction: `work` sees one consistent state of the file.
template <class Work>
VSTATUS readTransaction(DbFile &file, Work &&work) {
    return file.withConnection([&](Connection &connection) -> VSTATUS {
        Transaction txn(connection, Transaction::Read);
        VSTATUS st = txn.begun();
        if (st == VNOERROR) st = work(connection);
        if (st == VNOERROR) st = txn.commit();
        return st;
    });
}

}  // namespace vantra::store
