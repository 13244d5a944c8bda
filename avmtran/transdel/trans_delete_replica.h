// TransDeleteReplica: the "DeleteReplica" transaction. Deletes the databases of this server whose
// replica ids DeleteDatabaseList names; an id no database here carries is passed over.
#ifndef AVMTRAN_TRANSDEL_TRANS_DELETE_REPLICA_H
#define AVMTRAN_TRANSDEL_TRANS_DELETE_REPLICA_H

#include <cstdint>
#include <vector>

#include "taddin/addin_trans_mgmt.h"

class TransDeleteReplica : public AddinTransMgmt {
public:
    TransDeleteReplica(ZKHANDLE database, uint32_t noteId, ZKHANDLE document);
    ~TransDeleteReplica() override;

    // 1 on success, 0 after a recorded failure.
    int32_t Process() override;

    std::vector<char> replicaIds;  // DeleteDatabaseList as a text list

private:
    void deleteAll();
};

#endif
