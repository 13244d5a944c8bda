// Installing a database file sent as an attachment of the request.
#include "trancopy/trans_copy_file.h"

#include <filesystem>
#include <system_error>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "trancopy/copy_paths.h"
#include "vantra/vacl.h"
#include "vantra/vruntime.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdocument.h"

namespace {

constexpr int32_t kCopyFileFailed = 68;
constexpr int32_t kCopyFileNoDirectory = 69;
constexpr uint16_t kCopyFileDirectoryMax = 255;
constexpr uint32_t kCopyFileFlags =
    ZKDBCOPYF_DBINFO | ZKDBCOPYF_ACL | ZKDBCOPYF_REPLICA | ZKDBCOPYF_CREATE;
constexpr uint32_t kCopyFileNoteClasses = 0x7FFF;

// Shows message 68 with the destination and fails with it.
[[noreturn]] void copyFileRefuse(const std::string &destination) {
    WriteStatusWithInfo(kCopyFileFailed, destination.c_str(), 1);
    throw MessageFailure{kCopyFileFailed};
}

// Removes a file of our own (a temporary extraction or copy) whatever it holds.
void copyFileDiscard(const std::string &path) {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Removes a temporary file of ours when a failure leaves its scope.
struct CopyFileTemporary {
    std::string path;
    ~CopyFileTemporary() { copyFileDiscard(path); }
};

}  // namespace

TransCopyFile::TransCopyFile(ZKHANDLE database, uint32_t noteId, ZKHANDLE document)
    : AddinTransMgmt(database, noteId, document) {
    TransCopyFileInit();
    const int32_t read = RecordFailures([&] {
        FetchTextItemOrRaise(hDoc, "FileName", fileName, sizeof fileName, MSG_CANNOT_GET_FIELD);
        FetchTextItemOrRaise(hDoc, "FilePath", filePath, sizeof filePath, MSG_CANNOT_GET_FIELD);
    });
    if (read == 0) constructionFailed = 1;
}

TransCopyFile::~TransCopyFile() = default;

void TransCopyFile::TransCopyFileInit() {
    fileName[0] = '\0';
    filePath[0] = '\0';
}

int32_t TransCopyFile::Process() {
    return RecordFailures([&] { copyFile(); });
}

void TransCopyFile::copyFile() {
    CheckSecurity();
    // The destination may not exist yet: the requester manages the transaction database.
    CheckRequesterRights(ACL_LEVEL_MANAGER, hTransDb);

    char directory[kCopyFileDirectoryMax + 1] = "";
    if (OSGetEnvironmentString("Directory", directory, kCopyFileDirectoryMax) == VFALSE ||
        directory[0] == '\0') {
        StatusThrowId(1, kCopyFileNoDirectory);
    }
    const std::string extraction = JoinDataPath(directory, fileName);
    const std::string destination = JoinDataPath(directory, filePath);
    // Both names stay inside the data directory, links there included.
    if (!IsPlainFileName(fileName) || !IsRelativeDataPath(filePath) ||
        extraction.size() > kCopyFileDirectoryMax || destination.size() > kCopyFileDirectoryMax ||
        !LiesBelow(directory, extraction) || !LiesBelow(directory, destination)) {
        copyFileRefuse(destination);
    }

    if (SameFile(extraction, destination)) {
        // The attachment is the database: the file there is replaced whole or not at all.
        StatusThrowZK(ZKAttachmentExtract(hDoc, fileName, extraction.c_str()), kCopyFileFailed,
                      destination.c_str());
        LogTransSuccess();
        return;
    }

    // Extracted under a name of our own, so that no file named FileName is touched.
    CopyFileTemporary extracted{FreshDataPath(directory, ".tmp", true)};
    if (extracted.path.empty()) copyFileRefuse(destination);
    StatusThrowZK(ZKAttachmentExtract(hDoc, fileName, extracted.path.c_str()), kCopyFileFailed,
                  destination.c_str());
    installCopy(extracted.path, destination);
    LogTransSuccess();
}

// Makes the replica beside the destination and puts it in place only once it is complete: a
// failure leaves the database that was there as it was.
void TransCopyFile::installCopy(const std::string &extracted, const std::string &destination) {
    const std::string folder = std::filesystem::path(destination).parent_path().string();
    CopyFileTemporary copy{FreshDataPath(folder, ".vsf", false)};
    if (copy.path.empty()) copyFileRefuse(destination);
    const ZKSTATUS copied = ZKDatabaseCopy("", extracted.c_str(), "", copy.path.c_str(), "",
                                           kCopyFileFlags, kCopyFileNoteClasses, nullptr);
    if (copied != 0) {
        ZKDatabaseDelete("", copy.path.c_str());
        StatusThrowZK(copied, kCopyFileFailed, destination.c_str());
    }
    // The old database goes only when no one has it open; one that is not there is no failure.
    const ZKSTATUS removed = ZKDatabaseDelete("", destination.c_str());
    if (removed != 0 && removed != ZKFAIL_INVALID_DATABASE) {
        ZKDatabaseDelete("", copy.path.c_str());
        StatusThrowZK(removed, kCopyFileFailed, destination.c_str());
    }
    std::error_code error;
    std::filesystem::rename(copy.path, destination, error);
    if (error) {
        ZKDatabaseDelete("", copy.path.c_str());
        copyFileRefuse(destination);
    }
    copy.path.clear();
}

AVMTRAN_REGISTER_TRANS(CopyFile, TransCopyFile);
