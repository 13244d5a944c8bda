// Transaction databases and requests for the tests.
#include "testsupport/transactions/trans_database.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "testsupport/design_notes.h"
#include "testsupport/processes.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"

namespace archivon_test {

namespace {

// Closes a platform database and note on every path.
class OpenDatabase {
  public:
    // The open status is kept instead of thrown, so each function here tests status() before it
    // uses handle().
    explicit OpenDatabase(const std::string &file) { status_ = VSFDbOpen(file.c_str(), &db_); }
    ~OpenDatabase() {
        // A null handle means there is nothing to close, for example when the open filled none in.
        if (db_ != VNULLHANDLE) VSFDbClose(db_);
    }
    OpenDatabase(const OpenDatabase &) = delete;
    OpenDatabase &operator=(const OpenDatabase &) = delete;
    VHANDLE handle() const { return db_; }
    VSTATUS status() const { return status_; }

  private:
    VHANDLE db_ = VNULLHANDLE;
    VSTATUS status_ = 0;
};

// In the functions here it is declared after the OpenDatabase, so it is destroyed first: the note
// is closed while its database is still open. The handle is public because the platform calls fill
// it in through its address.
class OpenNote {
  public:
    OpenNote() = default;
    ~OpenNote() {
        if (note != VNULLHANDLE) VSFNoteClose(note);
    }
    OpenNote(const OpenNote &) = delete;
    OpenNote &operator=(const OpenNote &) = delete;
    VHANDLE note = VNULLHANDLE;
};

// Builds the column layout both views share. Only the first column carries the sort flag, so
// creation time alone sets the order of the rows.
ViewDesign transView(const char *title, const char *selection) {
    ViewDesign view;
    view.title = title;
    view.selection = selection;
    ViewColumn created;
    created.formula = "@Created";
    created.flags = VCOLUMN_SORTED;
    created.dataType = VCOLUMN_DATA_TIME;
    created.title = "Created";
    view.columns = {created, ViewColumn{"TransType", 0, 0, VCOLUMN_DATA_TEXT, "Type"},
                    ViewColumn{"IntendedServer", 0, 0, VCOLUMN_DATA_TEXT, "Server"}};
    return view;
}

// Compares names exactly, case included: an item "status" does not count as naming "Status", so
// the default for "Status" would still be added.
bool named(const RequestItems &items, const char *name) {
    return std::any_of(items.begin(), items.end(), [&](const auto &item) {
        return item.first == name;
    });
}

// Stops at the first item that fails. Items set before it stay on the note in memory, and callers
// then return without VSFNoteUpdate, so nothing of the change is stored.
bool setItems(VHANDLE note, const RequestItems &items) {
    for (const auto &[name, text] : items) {
        if (VSFItemSetText(note, name.c_str(), text.c_str(), 65535) != VNOERROR) return false;
    }
    return true;
}

}  // namespace

// Creates the file, opens it and writes the wanted views, stopping at the first step that fails.
// The file stays in place when a later step fails.
uint16_t createTransDatabase(const std::string &file, const TransDatabaseDesign &design) {
    VSTATUS status = VSFDbCreate(file.c_str(), 0, VFALSE);
    if (status != VNOERROR) return status;
    OpenDatabase db(file);
    if (db.status() != VNOERROR) return db.status();
    // writeViewNote gives back the id of the view note; nothing here uses it.
    NOTEID id = 0;
    if (design.pendingView) {
        // This view tests Form and Status, the retry view below Status alone. A document with Form
        // "Other" and Status "Pending" is in neither, while one with Form "Other" and Status
        // "FailedRetry" is in the retry view.
        status = writeViewNote(db.handle(),
                               transView("PendingTransactions",
                                         "SELECT Form = \"TransactionForm\" & Status = \"Pending\""),
                               &id);
        if (status != VNOERROR) return status;
    }
    if (design.retryView) {
        status = writeViewNote(db.handle(),
                               transView("FailedRetryTransactions",
                                         "SELECT Status = \"FailedRetry\""),
                               &id);
    }
    // When no retry view was asked for, this is still the VNOERROR of the last step that ran.
    return status;
}

// Builds the whole note in memory and stores it with one update, so a failure before the update
// leaves no partial request in the database.
uint32_t saveRequest(const std::string &file, const RequestItems &items, bool sign) {
    OpenDatabase db(file);
    if (db.status() != VNOERROR) return 0;
    OpenNote note;
    if (VSFNoteCreate(db.handle(), &note.note) != VNOERROR) return 0;
    RequestItems all;
    // A default is skipped when the caller names the item, so no default competes with the
    // caller's value. With items {Status: "FailedRetry"} the list becomes Form, RetryFailCount,
    // RetryFailCountLeft and then Status "FailedRetry".
    for (const char *name : {"Form", "Status", "RetryFailCount", "RetryFailCountLeft"}) {
        if (named(items, name)) continue;
        // The name is wrapped in std::string because == on two const char pointers would compare
        // addresses, not characters.
        const char *value = std::string(name) == "Form"     ? "TransactionForm"
                            : std::string(name) == "Status" ? "Pending"
                                                            : "0";
        all.emplace_back(name, value);
    }
    all.insert(all.end(), items.begin(), items.end());
    if (!setItems(note.note, all)) return 0;
    // Signing comes after the items are set and before the update: the signature is made over the
    // final items and is stored together with them.
    if (sign && VSFNoteSign(note.note) != VNOERROR) return 0;
    if (VSFNoteUpdate(note.note, 0) != VNOERROR) return 0;
    NOTEID id = 0;
    // Asked for after the update, when the new note has been stored. The id starts at 0, the
    // failure value, in case the call does not fill it in.
    VSFNoteGetInfo(note.note, VNOTE_INFO_ID, &id);
    return id;
}

// Takes two vtool runs, because signing needs the note id that the first run prints. Both use the
// user's own settings file, so the document is saved and signed under that user's ID and not this
// process's.
uint32_t saveRequestAsUser(const ServerDirectory &server, const std::string &idFile,
                           const std::string &file, const RequestItems &items) {
    const std::string ini = server.userIni(idFile);
    std::vector<std::string> put = {vtoolPath(), "--ini", ini, "doc", "put", file,
                                    "Form=text:TransactionForm"};
    if (!named(items, "Status")) put.push_back("Status=text:Pending");
    // The same defaults as in saveRequest, given here as arguments of the form name=text:value,
    // such as RetryFailCount=text:0.
    for (const char *count : {"RetryFailCount", "RetryFailCountLeft"}) {
        if (!named(items, count)) put.push_back(std::string(count) + "=text:0");
    }
    for (const auto &[name, text] : items) put.push_back(name + "=text:" + text);
    const ProcessResult stored = runProcess(put);
    if (stored.exitCode != 0) return 0;
    // Base 0 accepts decimal and 0x-prefixed output alike: "2298" and "0x8FA" both give 2298.
    // Output that starts with no number gives 0, which the next check treats as a failure.
    const uint32_t id = static_cast<uint32_t>(std::strtoul(stored.out.c_str(), nullptr, 0));
    if (id == 0) return 0;
    const ProcessResult signedRun = runProcess({vtoolPath(), "--ini", ini, "sign", file,
                                                std::to_string(id), "--id",
                                                server.dataFile(idFile)});
    // When only the signing failed, the result is 0 although the unsigned document is already
    // stored.
    return signedRun.exitCode == 0 ? id : 0;
}

// Opens the note, sets the given items over it and stores it; items not named here keep their
// values. Without `sign` no new signature is made, which lets a test change a request after it was
// signed.
bool changeNote(const std::string &file, uint32_t noteId, const RequestItems &items, bool sign) {
    OpenDatabase db(file);
    if (db.status() != VNOERROR) return false;
    OpenNote note;
    if (VSFNoteOpen(db.handle(), noteId, 0, &note.note) != VNOERROR) return false;
    if (!setItems(note.note, items)) return false;
    if (sign && VSFNoteSign(note.note) != VNOERROR) return false;
    return VSFNoteUpdate(note.note, 0) == VNOERROR;
}

// Deletes the items from the open note first and stores once at the end. If one deletion reports
// an error, the function returns before the update and the stored note keeps all its items.
bool removeItems(const std::string &file, uint32_t noteId, const std::vector<std::string> &names,
                 bool sign) {
    OpenDatabase db(file);
    if (db.status() != VNOERROR) return false;
    OpenNote note;
    if (VSFNoteOpen(db.handle(), noteId, 0, &note.note) != VNOERROR) return false;
    for (const std::string &name : names) {
        if (VSFItemDelete(note.note, name.c_str(), static_cast<uint16_t>(name.size())) != VNOERROR)
            return false;
    }
    if (sign && VSFNoteSign(note.note) != VNOERROR) return false;
    return VSFNoteUpdate(note.note, 0) == VNOERROR;
}

// Looks only among the items that were read as text. An item of another type gives nullopt here
// although has() is true for it.
std::optional<std::string> StoredNote::text(const std::string &name) const {
    for (const auto &[itemName, value] : texts) {
        if (itemName == name) return value;
    }
    return std::nullopt;
}

// Covers items of every type, since itemNames is filled before the types are looked at.
bool StoredNote::has(const std::string &name) const {
    return std::find(itemNames.begin(), itemNames.end(), name) != itemNames.end();
}

// Reads in two passes: a scan collects the item names, then each name is looked up for its type
// and text. The result is a copy that stays usable after the note and database are closed.
std::optional<StoredNote> readNote(const std::string &file, uint32_t noteId) {
    OpenDatabase db(file);
    if (db.status() != VNOERROR) return std::nullopt;
    OpenNote note;
    if (VSFNoteOpen(db.handle(), noteId, 0, &note.note) != VNOERROR) return std::nullopt;
    StoredNote stored;
    // Starts as an empty string, so the signer is well defined even if the verification writes no
    // name.
    char signer[VSEC_NAME_SIZE] = "";
    stored.signedNote =
        VSFNoteVerifySignature(note.note, nullptr, nullptr, signer, nullptr) == VNOERROR;
    stored.signer = signer;
    VSFItemScan(
        note.note,
        [](uint16_t, const char *name, uint16_t nameLength, const void *, uint32_t,
           void *context) -> VSTATUS {
            // The callback captures nothing, so it can be passed as a plain function pointer; the
            // StoredNote reaches it through the context argument. The name is built from its
            // pointer and length, without relying on a terminator.
            static_cast<StoredNote *>(context)->itemNames.emplace_back(name, nameLength);
            return VNOERROR;
        },
        &stored);
    for (const std::string &name : stored.itemNames) {
        uint16_t type = 0;
        if (VSFItemInfo(note.note, name.c_str(), static_cast<uint16_t>(name.size()), nullptr,
                        &type, nullptr, nullptr) != VNOERROR ||
            (type != VTYPE_TEXT && type != VTYPE_TEXT_LIST)) {
            // Items of other types stay listed in itemNames but get no entry in texts.
            continue;
        }
        // The buffer has the largest size a uint16_t can hold, so the cast below loses nothing. It
        // is then cut to the length the call reports.
        std::string value(65535, '\0');
        const uint16_t length = VSFItemGetText(note.note, name.c_str(), value.data(),
                                               static_cast<uint16_t>(value.size()));
        value.resize(length);
        stored.texts.emplace_back(name, std::move(value));
    }
    return stored;
}

}  // namespace archivon_test
