// One write transaction on a database file: everything `work` writes is committed together or
// not at all. A transaction that need not be durable at once (no-commit updates) skips the sync
// of its commit; it is still atomic and survives a crash of the process, only not of the machine.
#pragma once

#include <optional>

#include "store/db_file.h"
#include "vantra/vstatus.h"

namespace vantra::store {

// Skips the sync of commits on a connection for as long as it lives.
class RelaxedSync {
  public:
    explicit RelaxedSync(Connection &connection) : connection_(connection) {
        connection_.exec("PRAGMA synchronous=NORMAL");
    }
    ~RelaxedSync() { connection_.exec("PRAGMA synchronous=FULL"); }
    RelaxedSync(const RelaxedSync &) = delete;
    RelaxedSync &operator=(const RelaxedSync &) = delete;

  private:
    Connection &connection_;
};

template <class Work>
VSTATUS writeTransaction(DbFile &file, bool durable, Work &&work) {
    if (file.readOnly()) return VERR_DB_READONLY;
    return file.withConnection([&](Connection &connection) -> VSTATUS {
        // Declared before the transaction, so the sync setting is put back after it has ended,
        // however it ends (a failure or an exception as well).
        std::optional<RelaxedSync> relaxed;
        if (!durable) relaxed.emplace(connection);
        Transaction txn(connection, Transaction::Write);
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
