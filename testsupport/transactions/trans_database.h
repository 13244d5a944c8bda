// The transaction database of a test server, and requests saved into it. Needs the platform
// started in the test's process (PlatformSession); every call uses the platform's public calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/transactions/trans_platform.h"

namespace archivon_test {

// The views of a transaction database: "PendingTransactions" (Form "TransactionForm", Status
// "Pending") and "FailedRetryTransactions" (Status "FailedRetry"), each sorted by creation time,
// oldest first. A test of start-up leaves one out.
struct TransDatabaseDesign {
    bool pendingView = true;
    bool retryView = true;
};

// Creates the database `file` (relative to the data directory); the platform's status.
uint16_t createTransDatabase(const std::string &file = "trans.vsf",
                             const TransDatabaseDesign &design = {});

// The text items of a request, in order.
using RequestItems = std::vector<std::pair<std::string, std::string>>;

// Saves a new document holding Form "TransactionForm", Status "Pending" and RetryFailCount and
// RetryFailCountLeft "0" (each unless `items` names it) and then `items`, as this process's ID
// (the server's); signed with it when `sign`. Gives its note id, 0 after a failure.
uint32_t saveRequest(const std::string &file, const RequestItems &items, bool sign = true);

// Saves and signs a new request as a user ("alice.id", "bob.id") in a vtool process of its own.
// Gives its note id, 0 after a failure.
uint32_t saveRequestAsUser(const ServerDirectory &server, const std::string &idFile,
                           const std::string &file, const RequestItems &items);

// Changes text items of a stored note as this process's ID; signed with it when `sign`.
bool changeNote(const std::string &file, uint32_t noteId, const RequestItems &items, bool sign);

// Removes items of a stored note as this process's ID; signed with it when `sign`.
bool removeItems(const std::string &file, uint32_t noteId, const std::vector<std::string> &names,
                 bool sign);

// What a stored note holds now (nullopt: no such note, it was deleted).
struct StoredNote {
    bool signedNote = false;     // its signature verifies
    std::string signer;          // canonical name of the signer
    std::vector<std::string> itemNames;
    std::optional<std::string> text(const std::string &name) const;
    std::vector<std::pair<std::string, std::string>> texts;  // text items (lists joined with ';')
    bool has(const std::string &name) const;
};
std::optional<StoredNote> readNote(const std::string &file, uint32_t noteId);

}  // namespace archivon_test
