// Fixture databases and requests for the tests of the transaction services: the library started
// in the test's process (as the task starts it), databases the server makes with views and
// documents, and requests saved and signed by a user in a vtool process of their own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/transactions/trans_platform.h"
#include "zkbase.h"

namespace archivon_test {

// The library over the platform a PlatformSession started; the destructor ends it.
class LibrarySession {
  public:
    LibrarySession();
    ~LibrarySession();
    LibrarySession(const LibrarySession &) = delete;
    LibrarySession &operator=(const LibrarySession &) = delete;
    bool started() const { return started_; }

  private:
    bool started_ = false;
};

using TextItems = std::vector<std::pair<std::string, std::string>>;

// Creates the database `path` (relative to the data directory) and opens it, without strict
// binding to forms (as the task opens its databases); 0 after a failure.
ZKHANDLE createDatabase(const std::string &path);
ZKHANDLE openDatabase(const std::string &path);

// Stores an ACL of these entries (name, level 0-6) as the database's ACL.
void storeAcl(ZKHANDLE database, const std::vector<std::pair<std::string, uint16_t>> &entries);

// A view whose selection is `selection` and whose one column (`column`, a formula) is sorted
// without regard to case; returns its note id.
uint32_t addSortedView(ZKHANDLE database, const std::string &title, const std::string &selection,
                       const std::string &column);

// "$ServersLookup" of an address book: the server documents keyed by ServerName.
uint32_t addServersLookup(ZKHANDLE addressBook);

// A document with text items, saved by this process (the server); returns its note id.
uint32_t createDocument(ZKHANDLE database, const TextItems &items);

// Puts the text item on the stored document, signs it with the server's ID and stores it, as
// the task does when it forwards a request or makes a follow-up. (The library stores a document
// only when an item changed through it, so signing alone would store nothing.)
void signAsServer(ZKHANDLE database, uint32_t noteId, const std::string &item,
                  const std::string &text);

// The item as text ("<none>" when the document has no such item, "<gone>" without a document).
std::string itemText(ZKHANDLE database, uint32_t noteId, const std::string &item);

// Who signed the note ("" when its signature does not verify) and who saved it last.
std::string verifiedSigner(ZKHANDLE database, uint32_t noteId);
std::string lastUpdaterOf(ZKHANDLE database, uint32_t noteId);

// Runs vtool as the user of `idFile` ("alice.id", "bob.id"): saves the items into a new
// document of `path` (or into note `noteId`) and returns its note id.
uint32_t saveAsUser(const ServerDirectory &server, const std::string &idFile,
                    const std::string &path, const TextItems &items, uint32_t noteId = 0);

// Signs the note with the user's ID and stores it as that user.
void signAsUser(const ServerDirectory &server, const std::string &idFile, const std::string &path,
                uint32_t noteId);

// A request saved and signed by the user.
inline uint32_t signedRequest(const ServerDirectory &server, const std::string &idFile,
                              const std::string &path, const TextItems &items) {
    const uint32_t id = saveAsUser(server, idFile, path, items);
    signAsUser(server, idFile, path, id);
    return id;
}

}  // namespace archivon_test
