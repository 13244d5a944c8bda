// One write transaction on a database file: everything `work` writes is committed together or
// not at all. A transaction that need not be durable at once (no-commit updates) skips the sync
// of its commit; it is still atomic and survives a crash of the process, only not of the machine.
// Every write transaction sets the sync mode it needs before it begins (see Transaction), so a
// relaxed one that ended by a failure or an exception leaves no later transaction unsynced.
#pragma once

#include "store/db_file.h"
#include "vantra/vstatus.h"

namespace vantra::store {

template <class Work>
VSTATUS writeTransaction(DbFile &file, bool durable, Work &&work) {
    if (file.readOnly()) return VERR_DB_READONLY;
    return file.withConnection([&](Connection &connection) -> VSTATUS {
        Transaction txn(connection, Transaction::Write, durable);
        VSTATUS st = txn.begun();
        if (st == VNOERROR) st = work(connection);
        if (st == VNOERROR) st = txn.commit();
        return st;
    });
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
