// Fixture databases and requests for the tests of the administration transactions (replicas,
// file cabinets, server profiles, navigation documents, file copies): cabinet and library
// databases with the forms, views and profile documents those transactions read, and requests
// with text lists, typed items and attachments, saved and signed by the server. Needs the library
// started in the test's process (by the task object or a LibrarySession).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zkbase.h"

namespace archivon_test {

// One item of a fixture document or request.
struct AdminItem {
    enum class Kind { Text, TextList, Number };
    std::string name;
    Kind kind = Kind::Text;
    std::vector<std::string> texts;  // one for a text; the entries of a list
    double number = 0;
    uint32_t flags = 0;              // ZKITEMF_ bits
};
using AdminItems = std::vector<AdminItem>;

inline AdminItem adminTextItem(const std::string &name, const std::string &text, uint32_t flags = 0) {
    return {name, AdminItem::Kind::Text, {text}, 0, flags};
}
inline AdminItem adminListItem(const std::string &name, const std::vector<std::string> &entries,
                          uint32_t flags = 0) {
    return {name, AdminItem::Kind::TextList, entries, 0, flags};
}
inline AdminItem adminNumberItem(const std::string &name, double number, uint32_t flags = 0) {
    return {name, AdminItem::Kind::Number, {}, number, flags};
}

// What a cabinet or library database carries besides its documents. Every database gets the
// forms "GlobalProfile", "ServerProfile" and "Navigation" (the transactions open documents bound
// to their forms).
struct AdminDesign {
    bool internalAdmin = true;        // "InternalAdmin": Form = "GlobalProfile", keyed by Form
    bool serverProfileInfo = true;    // "ServerProfileInfo": Form = "ServerProfile", keyed by Server
    bool navigationByCabinet = false; // "(NavigationByCabinet)": keyed by FilecabUNID, LibraryServer
};

// Creates the database `path` (relative to the data directory) with the design and opens it.
ZKHANDLE createAdminDatabase(const std::string &path, const AdminDesign &design = {});

// The replica id of an open database as the 16 hexadecimal digits requests carry.
std::string replicaIdOf(ZKHANDLE database);

// A document with the items, saved by this process (the server); its note id.
uint32_t addAdminDocument(ZKHANDLE database, const AdminItems &items);

// The global profile of a cabinet database: Form "GlobalProfile" and its document databases.
uint32_t addGlobalProfile(ZKHANDLE database, const std::vector<std::string> &docReplicaIds);

// A server profile: Form and TypeName "ServerProfile", Server, IsMaster, and ListOfDocDBs.
uint32_t addServerProfile(ZKHANDLE database, const std::string &server, const std::string &isMaster,
                          const std::vector<std::string> &docDbPaths = {});

// A request in trans.vsf for this server (Form, Status "Pending", retry counts, IntendedServer,
// TransType and the items), with the file `attachPath` attached as `attachName` when given,
// signed by the server when `sign`. Its note id, 0 after a failure.
uint32_t saveAdminRequest(const std::string &transType, const AdminItems &items,
                          const std::string &attachPath = {}, const std::string &attachName = {},
                          bool sign = true);

// The item of a stored document as text (a list's entries joined with ";"), "<none>" without it,
// "<gone>" without the document.
std::string adminItemText(ZKHANDLE database, uint32_t noteId, const std::string &item);

// The item's value type and flags (ZKTYPE_, ZKITEMF_); false without it.
bool adminItemInfo(ZKHANDLE database, uint32_t noteId, const std::string &item, uint32_t *type,
                   uint32_t *flags);

// Every item name of the stored document, in order.
std::vector<std::string> adminItemNames(ZKHANDLE database, uint32_t noteId);

}  // namespace archivon_test
