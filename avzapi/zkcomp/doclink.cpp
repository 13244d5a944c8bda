// ZKCDRecordMakeDoclink: a document link to a document in a view, with its comment.
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "zkcomp/cdrecord.h"
#include "zkcomp/composite_records.h"
#include "zkcomp/document_seam.h"
#include "zkdbase/database.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/users/users.h"

namespace {

constexpr uint32_t kTitleSize = 256;

// The comment being built in the caller's buffer; `size` 0 means no bound.
class Comment {
  public:
    // With a null buffer the class only measures: `length_` grows, nothing is written and no
    // overflow is raised.
    Comment(char *buffer, uint32_t size) : buffer_(buffer), size_(size) {}
    void add(const char *text, uint32_t length) {
        if (buffer_ == nullptr) {
            length_ += length;
            return;
        }
        // The extra 1 keeps room for the NUL. With size 10 and 6 bytes present, 3 more fit and 4
        // do not. A piece that does not fit is dropped whole, and since a later, shorter one may
        // still be added, the flag stays set to mark the text as incomplete.
        if (size_ != 0 && length_ + length + 1 > size_) {
            overflow_ = true;
            return;
        }
        std::memcpy(buffer_ + length_, text, length);
        length_ += length;
        buffer_[length_] = '\0';
    }
    void add(const char *text) { add(text, static_cast<uint32_t>(std::strlen(text))); }
    uint32_t length() const { return length_; }
    bool overflow() const { return overflow_; }

  private:
    char *buffer_;
    uint32_t size_;
    uint32_t length_ = 0;
    bool overflow_ = false;
};

// The view's name and, when its title has aliases, its last alias ("All|AllDocs": "All" and
// "AllDocs"). ZKFAIL_INVALID_VIEW when the note is no view or folder.
uint32_t viewNames(VHANDLE db, NOTEID viewId, char *title, const char **alias, UNID *unid) {
    OID oid{};
    uint16_t noteClass = 0;
    const VSTATUS found = VSFDbGetNoteInfo(db, viewId, &oid, nullptr, &noteClass);
    // Only a memory failure is passed on as itself; other lookup failures count as an invalid
    // view.
    if (found == VERR_MEMORY) return VERR(found);
    if (found != VNOERROR || (noteClass & VNOTE_CLASS_VIEW) == 0) return ZKFAIL_INVALID_VIEW;
    VHANDLE note = VNULLHANDLE;
    if (const VSTATUS opened = VSFNoteOpen(db, viewId, 0, &note); opened != VNOERROR)
        return VERR(opened);
    VSFItemGetText(note, "$TITLE", title, kTitleSize);
    VSFNoteClose(note);
    *alias = nullptr;
    // The title is cut in place and `alias` points into the same buffer, so it lives no longer
    // than the caller's `title`. "All|A|B" gives the name "All" and the alias "B".
    if (char *bar = std::strchr(title, '|')) {
        *bar = '\0';
        const char *last = std::strrchr(bar + 1, '|');
        *alias = last != nullptr ? last + 1 : bar + 1;
    }
    *unid = oid.unid;
    return ZKSUCCESS;
}

uint32_t makeDoclink(SESSION *session, ZKICOMPDOC *document, NOTEID viewId, uint32_t size,
                     ZKCDDOCLINK *link) {
    DATABASE *database = document->database;
    if (database == nullptr) return ZKFAIL_INVALID_DATABASE;
    char viewTitle[kTitleSize] = {};
    const char *alias = nullptr;
    UNID viewUnid{};
    uint32_t status = viewNames(database->vantraHandle, viewId, viewTitle, &alias, &viewUnid);
    if (status != ZKSUCCESS) return status;

    const char *title = ZKIDocumentWindowTitle(document);
    // A server that is empty or local is treated as none, and the comment then carries no server
    // name.
    const char *server = database->dbInfo != nullptr ? database->dbInfo->server : nullptr;
    if (server != nullptr && (server[0] == '\0' || ZKIIsLocalServer(session, server)))
        server = nullptr;
    const char *dbTitle = database->dbInfo != nullptr && database->dbInfo->title != nullptr
                              ? database->dbInfo->title
                              : "";

    // A full comment reads Database 'Sales', View 'All\AllDocs', Document 'Plan'. Each piece
    // closes the quote the one before it opened, so the last quote is added separately, whether or
    // not there is a document title.
    Comment comment(link->comment, size);
    comment.add("Database '");
    comment.add(dbTitle);
    comment.add("', View '");
    comment.add(viewTitle);
    if (alias != nullptr) {
        comment.add("\\");
        comment.add(alias);
    }
    if (title != nullptr && title[0] != '\0') {
        comment.add("', Document '");
        comment.add(title);
    }
    comment.add("'");
    uint32_t length = comment.length();
    if (server != nullptr) {
        // A NUL and the server name follow the comment; the length counts both NULs.
        comment.add("", 0);
        const uint32_t before = comment.length();
        // The space needed is the comment, its NUL, the server name and its NUL: 30 and 8
        // characters take 40 bytes, the same 40 that `length` reaches below. Without a server,
        // `length` leaves out the closing NUL.
        if (link->comment != nullptr && !comment.overflow() &&
            (size == 0 || before + 1 + std::strlen(server) + 1 <= size)) {
            std::memcpy(link->comment + before + 1, server, std::strlen(server) + 1);
        } else if (link->comment != nullptr) {
            return ZKFAIL_OVERFLOW;
        }
        length += 2 + static_cast<uint32_t>(std::strlen(server));
    }
    if (comment.overflow()) return ZKFAIL_OVERFLOW;

    DBREPLICAINFO replica{};
    if (const VSTATUS read = VSFDbReplicaInfoGet(database->vantraHandle, &replica);
        read != VNOERROR)
        return VERR(read);
    OID documentOid{};
    if (const VSTATUS read = VSFNoteGetInfo(document->note, VNOTE_INFO_OID, &documentOid);
        read != VNOERROR)
        return VERR(read);
    // The ids are stored after both reads have succeeded, so a platform error returns before any
    // of the link's fields are filled.
    std::memcpy(link->replica_id, &replica, sizeof link->replica_id);
    std::memcpy(link->view_unid, &viewUnid, sizeof link->view_unid);
    std::memcpy(link->document_unid, &documentOid.unid, sizeof link->document_unid);
    link->comment_length = length;
    link->kind = 1;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// Builds the link in a local structure of the new layout and converts it at the end for callers of
// older versions, so makeDoclink handles one layout. The comment pointer is taken out before the
// caller's structure is cleared, since clearing would lose it.
uint32_t ZKICDMakeDoclinkCore(SESSION *session, ZKICOMPDOC *document, uint32_t viewNoteId,
                              uint32_t commentSize, ZKCDDOCLINK *doclink) {
    // The caller's structure is the template: only its comment buffer is kept.
    const bool old = session->interfaceVersion < ZKI_VERSION_NEW_LAYOUTS;
    ZKCDDOCLINK link{};
    if (old) {
        auto *oldLink = reinterpret_cast<ZKICDDOCLINKOLD *>(doclink);
        link.comment = oldLink->comment;
        *oldLink = ZKICDDOCLINKOLD{};
    } else {
        link.comment = doclink->comment;
        *doclink = ZKCDDOCLINK{};
    }
    if (link.comment != nullptr) link.comment[0] = '\0';
    const uint32_t status = makeDoclink(session, document, viewNoteId, commentSize, &link);
    if (status == ZKSUCCESS) {
        if (old)
            BCKWCDRecordConvertNewToOld(session->interfaceVersion, ZKI_CD_DOCLINK, &link, doclink);
        else
            *doclink = link;
    } else if (link.comment != nullptr) {
        // A failed build may have left part of the text in the buffer, so the caller gets an empty
        // comment instead.
        link.comment[0] = '\0';
    }
    // The pointer is put back on failure too, when the caller's structure is otherwise all zeros.
    if (old)
        reinterpret_cast<ZKICDDOCLINKOLD *>(doclink)->comment = link.comment;
    else
        doclink->comment = link.comment;
    return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
}

ZKSTATUS ZKCDRecordMakeDoclink(ZKHANDLE document, uint32_t viewNoteId, uint32_t commentSize,
                               ZKCDDOCLINK *doclink) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKICompDocCall call(document);
        if (!call) return call.status();
        // A null `doclink` is refused before the document is looked up, so it is the error
        // reported when both are wrong.
        if (doclink == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        ZKICOMPDOC *view = call.find();
        if (view == nullptr) return call.status();
        return call.report(
            ZKICDMakeDoclinkCore(call.session(), view, viewNoteId, commentSize, doclink));
    });
}

}  // extern "C"
