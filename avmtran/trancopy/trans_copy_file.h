// TransCopyFile: the "CopyFile" transaction. Places the database file attached to the request
// (attachment FileName) in the server's data directory: under its own name, or as a new replica
// of it at FilePath, replacing the database there only once the new one is complete.
#ifndef AVMTRAN_TRANCOPY_TRANS_COPY_FILE_H
#define AVMTRAN_TRANCOPY_TRANS_COPY_FILE_H

#include <cstdint>
#include <string>

#include "taddin/addin_trans_mgmt.h"

class TransCopyFile : public AddinTransMgmt {
public:
    TransCopyFile(ZKHANDLE database, uint32_t noteId, ZKHANDLE document);
    ~TransCopyFile() override;

    void TransCopyFileInit();
    // 1 on success, 0 after a recorded failure.
    int32_t Process() override;

    char fileName[256] = "";
    char filePath[256] = "";

private:
    void copyFile();
    void installCopy(const std::string &extracted, const std::string &destination);
};

#endif
