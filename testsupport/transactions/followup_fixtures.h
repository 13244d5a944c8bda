// Fixture databases for the tests of the checkout's follow-ups (lock status updates and
// make-response requests) and of activity-log requests: server profiles naming the master,
// binder databases with their look-up view, and the texts of replica ids and UNIDs that the
// requests carry. Needs the platform and the library started in the test's process.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/transactions/trans_fixtures.h"
#include "zkbase.h"

namespace archivon_test {

// The database's replica id as a request writes it (16 hexadecimal digits).
std::string followupReplicaIdText(ZKHANDLE database);

// The document's UNID as a request writes it (32 hexadecimal digits).
std::string followupUnidText(ZKHANDLE database, uint32_t noteId);

// The view "ServerProfileInfo" and one ServerProfile document per server (IsMaster "1" for
// `master`, "0" for the others), as a library database lists the servers that carry it.
void addServerProfiles(ZKHANDLE database, const std::string &master,
                       const std::vector<std::string> &others = {});

// The note id of the document's parent (0 for a main document, or no document).
uint32_t parentNoteId(ZKHANDLE database, uint32_t noteId);

// A binder database: the view "(BinderLookup)" keyed by BinderID, the server profiles (`master`
// the master), an ACL (the server Manager, `authors` Author, -Default- Reader) and one binder
// (Form "Binder", BinderID `binderId`, and `binderItems`).
struct BinderDatabase {
    ZKHANDLE database = 0;
    uint32_t binder = 0;  // note id
    std::string replicaId;
};
BinderDatabase createBinderDatabase(const std::string &path, const std::string &binderId,
                                    const std::string &master,
                                    const std::vector<std::string> &authors,
                                    const TextItems &binderItems = {});

using TextLists = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A request (Form "TransactionForm", Status "Pending", RetryFailCount and RetryFailCountLeft
// "0", then `texts` and `lists`) saved and signed by this process's ID, the server's, as a
// follow-up of another transaction is. Gives its note id.
uint32_t serverSignedRequest(ZKHANDLE trans, const TextItems &texts, const TextLists &lists = {});

// The same saved and signed by a user ("alice.id", "bob.id") in a vtool process of its own.
uint32_t userSignedRequest(const ServerDirectory &server, const std::string &idFile,
                           const std::string &path, const TextItems &texts,
                           const TextLists &lists = {});

// Puts a date-time item holding the current time on the stored document.
void putCurrentTime(ZKHANDLE database, uint32_t noteId, const std::string &item);

// The entries of a text-list item (empty when missing).
std::vector<std::string> textListItem(ZKHANDLE database, uint32_t noteId, const std::string &item);

}  // namespace archivon_test
