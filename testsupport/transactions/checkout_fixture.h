// The databases a checkout works on, for the checkout's tests: a file cabinet ("cabinet.vsf")
// with the views "DocLookup", "BinderLookup", "InternalAdmin" (its GlobalProfile) and
// "ServerProfileInfo" (Srv1 the master, its library "library.vsf"), the mail agent
// "TRANSENDMAIL", a master document and a binder, each with its working copy; the binder
// database ("binders.vsf") that receives conflict and rejection documents; the library with its
// checkout document (LockStatus "4"); and "$ServersLookup" in the address book. Alice is an
// Author of the cabinet, Bob only a Reader.
//
// Needs the platform and the library started in the test's process (PlatformSession,
// LibrarySession); requests are saved and signed by a user in a vtool process of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/transactions/trans_platform.h"
#include "zkbase.h"
#include "zkvalues.h"

namespace archivon_test {

inline constexpr const char *kCheckoutCabinet = "cabinet.vsf";
inline constexpr const char *kCheckoutBinderDb = "binders.vsf";
inline constexpr const char *kCheckoutLibrary = "library.vsf";

// A moment in GMT, to the hundredth of a second.
struct GmtMoment {
    int year, month, day, hour, minute, second, hundredth;
};
// The platform's stamp of the moment, and its ISO text ("2026-03-01T10:00:00.25Z").
ZKDATETIME gmtStamp(const GmtMoment &moment);
std::string isoText(const GmtMoment &moment);

// The master's four time stamps, as the fixture stores them on the master document and binder.
inline constexpr GmtMoment kMasterModified{2026, 3, 1, 10, 0, 0, 25};
inline constexpr GmtMoment kMasterAccessed{2026, 3, 1, 9, 0, 0, 0};
inline constexpr GmtMoment kMasterProfiled{2026, 3, 1, 8, 0, 0, 0};
inline constexpr GmtMoment kMasterContent{2026, 3, 1, 7, 0, 0, 0};
inline constexpr double kMasterVersion = 3;

// An item as vtool takes it: type "text", "number" or "time" (an ISO text), and the value.
struct CheckoutItem {
    std::string name;
    std::string type;
    std::string value;
};
using CheckoutItems = std::vector<CheckoutItem>;

struct CheckoutFixture {
    std::string cabinetReplicaId, binderDbReplicaId, libraryReplicaId;
    std::string masterUnid, workingCopyUnid, binderUnid, binderWorkingCopyUnid, checkoutDocUnid;
    uint32_t masterNoteId = 0, workingCopyNoteId = 0, binderNoteId = 0, binderWorkingCopyNoteId = 0,
             checkoutDocNoteId = 0, serverProfileNoteId = 0;
};

// Builds the databases in the data directory and lists Srv1 in "$ServersLookup".
CheckoutFixture buildCheckoutFixture();

// The items of a request (without Form, TransType and IntendedServer) that checks the master
// document (`document`) or the binder out as the fixture stores it, for Alice, with a mail to her;
// `changes` replace items of the same name or add items.
CheckoutItems checkoutRequestItems(const CheckoutFixture &fixture, bool document,
                                   const CheckoutItems &changes = {});

// Saves the items with Form "TransactionForm", Status "Pending", RetryFailCount and
// RetryFailCountLeft "0" (unless named) into a new document of `file` as the user of `idFile`
// ("alice.id", "bob.id"), then signed with the ID `signerIdFile` and stored again as that user
// (another user's ID forges the signature; "" leaves it unsigned); its note id.
uint32_t saveCheckoutRequest(const ServerDirectory &server, const std::string &idFile,
                             const std::string &file, const CheckoutItems &items,
                             const std::string &signerIdFile);

// Writes items into a stored document of a fixture database, as this process's ID.
void setCheckoutItems(const std::string &path, uint32_t noteId, const CheckoutItems &items);

// A notice the mail agent sent: its subject, its body as text, and the document links in it
// (replica id and UNID texts of the target, the view's UNID text and the comment).
struct NoticeLink {
    std::string replicaId, documentUnid, viewUnid, comment;
};
struct NoticeMemo {
    std::string subject, body;
    std::vector<NoticeLink> links;
};
// The memos with the subject "Archivon notice <mailType>" in a mail database (the server's
// "mail.box", or a mail file once routed); none when the database does not exist.
std::vector<NoticeMemo> noticeMemos(const ServerDirectory &server, const std::string &path,
                                    const std::string &mailType);

// The UNID of a view of a fixture database, as text.
std::string viewUnidText(const std::string &path, const std::string &viewName);

// The UNID text (32 digits) of a stored document's 16 bytes, and the replica id text (16 digits)
// of a database, as the transaction manager writes them.
std::string unidTextOf(const unsigned char unid[16]);
std::string replicaIdTextOf(ZKHANDLE database);

}  // namespace archivon_test
