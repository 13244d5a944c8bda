// Fixture databases of the review and approval transactions: a draft database (views
// "InternalAdmin" and "ServerProfileInfo", the global profile naming the library, a server
// profile naming the master, and the agents "TRANSENDMAIL", "TranCompleteRvwAprv",
// "TranCreateVersionFromDraft", "TranUpdateReviewerList" and "TRANCANCELREVIEW") and a library
// database (view "StatusDocByID"), with drafts, status documents and requests of any item types.
//
// The agents are formulas, so that they run in the task's process too. Each workflow agent adds
// its name to the draft's item AgentRuns; "TranCreateVersionFromDraft" and
// "TranUpdateReviewerList" print "0" unless the draft's item AgentFails names them. The mail
// agent marks the mail request it was handed (Sent "1").
//
// Needs the library started in the test's process; every call uses the library's public calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/transactions/trans_fixtures.h"
#include "zkbase.h"
#include "zkvalues.h"

namespace archivon_test {

// One item of a fixture document.
struct FixtureItem {
    enum class Kind { Text, TextList, Number, Time };
    std::string name;
    Kind kind = Kind::Text;
    std::vector<std::string> texts;  // one for a text; the entries of a list
    double number = 0;
    ZKDATETIME time{};
};
FixtureItem textItem(const std::string &name, const std::string &text);
FixtureItem listItem(const std::string &name, const std::vector<std::string> &entries);
FixtureItem numberItem(const std::string &name, double number);
FixtureItem timeItem(const std::string &name, const ZKDATETIME &time);
using FixtureItems = std::vector<FixtureItem>;

// The current time moved by `seconds`.
ZKDATETIME nowPlus(int32_t seconds);

struct ReviewDatabases {
    ZKHANDLE draftDb = 0;
    ZKHANDLE libraryDb = 0;
    std::string draftReplicaId;    // 16 hexadecimal digits
    std::string libraryReplicaId;
    void close();
};

// Access of the draft database: Alice Editor, Bob Author, the default entry Reader; the server
// (and `extraServers`) Manager.
ReviewDatabases createReviewDatabases(const std::string &draftPath, const std::string &libraryPath,
                                      const std::string &master,
                                      const std::vector<std::string> &extraServers = {});

// A document of the items, saved by this process; its note id.
uint32_t createFixtureDocument(ZKHANDLE database, const FixtureItems &items);
// Changes items of a stored document (signing it with the server's ID when `sign`).
void changeFixtureDocument(ZKHANDLE database, uint32_t noteId, const FixtureItems &items,
                           bool sign = false);

std::string replicaIdText(ZKHANDLE database);
std::string unidText(ZKHANDLE database, uint32_t noteId);

// The entries of a text-list item (a text item gives one entry, an empty text none); nullopt
// without the item or the document.
std::optional<std::vector<std::string>> listOf(ZKHANDLE database, uint32_t noteId,
                                               const std::string &item);
std::optional<double> numberOf(ZKHANDLE database, uint32_t noteId, const std::string &item);
std::optional<ZKDATETIME> timeOf(ZKHANDLE database, uint32_t noteId, const std::string &item);
// The item's flags; nullopt without the item.
std::optional<uint32_t> flagsOf(ZKHANDLE database, uint32_t noteId, const std::string &item);
bool documentExists(ZKHANDLE database, uint32_t noteId);

// The mail requests of the draft database, in the order they were made.
struct MailRequest {
    std::string mailType;
    std::string recipient;
    std::string userName;
    std::string docUnid;
    bool sent = false;  // the mail agent ran on it
};
std::vector<MailRequest> mailRequests(ZKHANDLE draftDb);

// A transaction request in the transaction database, saved and signed by this process (a
// server) for `requester` (its LastUpdatedBy, as a server records a forwarded request).
uint32_t serverRequest(ZKHANDLE transDb, const std::string &requester, const FixtureItems &items);

// A transaction request saved and signed by the user of `idFile` in a vtool process; `items`
// are vtool's NAME=TYPE:VALUE arguments. Its note id.
uint32_t userRequest(const ServerDirectory &server, const std::string &idFile,
                     const std::string &transPath, const std::vector<std::string> &items);

// The transaction documents of `type` in the database, in the order they were made.
std::vector<uint32_t> requestsOfType(ZKHANDLE transDb, const std::string &type);

}  // namespace archivon_test
