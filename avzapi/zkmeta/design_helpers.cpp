// Design work the data-access calls ask for: a form stored inside a document, the default view of
// a new database, a server's catalog, and names placed inside a formula's string literals.
#include <cstdlib>
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"
#include "zksupp/servers/servers.h"

namespace {

bool missing(VSTATUS status) {
    return VERR(status) == VERR_ITEM_NOT_FOUND;
}

// Copies every item of that name from one note into another; 0x222 when there was none.
VSTATUS copyItems(VHANDLE from, VHANDLE to, const char *name) {
    const auto length = static_cast<uint16_t>(std::strlen(name));
    VBLOCKID item{};
    VSTATUS status = VSFItemInfo(from, name, length, &item, nullptr, nullptr, nullptr);
    if (status != VNOERROR) return status;
    while (status == VNOERROR) {
        if (const VSTATUS copied = VSFItemCopy(to, item); copied != VNOERROR) return copied;
        status = VSFItemInfoNext(from, item, name, length, &item, nullptr, nullptr, nullptr);
    }
    return missing(status) ? VNOERROR : status;
}

// The form's design items in their order: the first two must be there.
VSTATUS copyFormItems(VHANDLE form, VHANDLE document) {
    static const char *const kRequired[] = {"$Info", "$TITLE"};
    static const char *const kOptional[] = {"$WindowTitle", "$Body",    "$Fonts",
                                            "$FormLinks",   "$Readers", "$FILE"};
    for (const char *name : kRequired) {
        const auto length = static_cast<uint16_t>(std::strlen(name));
        VBLOCKID item{};
        VSTATUS status = VSFItemInfo(form, name, length, &item, nullptr, nullptr, nullptr);
        if (status == VNOERROR) status = VSFItemCopy(document, item);
        if (status != VNOERROR) return status;
    }
    // Copying "$FILE" items takes the attached files' data along into the document's database.
    for (const char *name : kOptional) {
        const VSTATUS status = copyItems(form, document, name);
        if (status != VNOERROR && !missing(status)) return status;
    }
    return VNOERROR;
}

VSTATUS compile(const char *text, VHANDLE *formula) {
    uint16_t length = 0;
    VSTATUS compileError = VNOERROR;
    const VSTATUS status =
        VSFFormulaCompile(nullptr, 0, text, static_cast<uint16_t>(std::strlen(text)), formula,
                          &length, &compileError, nullptr, nullptr, nullptr, nullptr);
    return status != VNOERROR ? status : compileError;
}

// "SELECT @All" with "@DocNumber" merged in as the summary item "#".
VSTATUS appendDefaultSelection(VHANDLE note) {
    VHANDLE selection = 0;
    VHANDLE column = 0;
    VSTATUS status = compile("SELECT @All", &selection);
    if (status == VNOERROR) status = compile("@DocNumber", &column);
    if (status == VNOERROR) status = VSFFormulaSummaryItem(selection, "#", 1);
    if (status == VNOERROR) status = VSFFormulaMerge(column, selection);
    uint16_t size = 0;
    if (status == VNOERROR) status = VSFFormulaGetSize(selection, &size);
    if (status == VNOERROR) {
        auto *bytes = static_cast<unsigned char *>(OSLockObject(selection));
        // The byte that older compiled forms carry 4 bytes before their end is set as they
        // expect; this platform's blocks end with their own trailer and never hold 0x92 there.
        if (size >= 4 && bytes[size - 4] == 0x92) bytes[size - 4] = 0x66;
        status = VSFItemAppend(note, ZKITEMF_SUMMARY, "$Formula", 8, VTYPE_FORMULA, bytes, size);
        OSUnlockObject(selection);
    }
    if (column != 0) OSMemFree(column);
    if (selection != 0) OSMemFree(selection);
    return status;
}

void closeCatalogHandles(SESSION *session) {
    ZKICATALOG &catalog = session->catalog;
    if (catalog.collection != 0) VIFCloseCollection(catalog.collection);
    if (catalog.database != 0) VSFDbClose(catalog.database);
    catalog.collection = 0;
    catalog.database = 0;
}

}  // namespace

extern "C" {

uint32_t EmbedForm(const DATABASE *database, VHANDLE document, const char *formName) {
    NOTEID formId = 0;
    if (VIFFindDesignNote(database->vantraHandle, formName, VNOTE_CLASS_FORM, &formId) != VNOERROR)
        return ZKFAIL_FORM_UNAVAIL;
    VHANDLE form = 0;
    VSTATUS status = VSFNoteOpen(database->vantraHandle, formId, VNOTE_OPEN_NOVERIFYDEFAULT, &form);
    if (status != VNOERROR) return VERR(status);
    status = copyFormItems(form, document);
    VSFNoteClose(form);
    if (status != VNOERROR) return VERR(status);
    while (VSFItemDelete(document, "Form", 4) == VNOERROR) {
    }
    return ZKSUCCESS;
}

uint32_t ZKIDbCreateDefaultView(VHANDLE vantraHandle) {
    VHANDLE note = 0;
    VSTATUS status = VSFNoteCreate(vantraHandle, &note);
    if (status != VNOERROR) return VERR(status);
    const uint16_t defaultView = VNOTE_CLASS_VIEW | VNOTE_CLASS_DEFAULT;
    status = VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &defaultView);
    if (status == VNOERROR) status = VSFItemSetText(note, "$TITLE", "", 0);
    if (status == VNOERROR) status = VSFItemSetText(note, "$FormulaClass", "1", 1);
    if (status == VNOERROR) status = appendDefaultSelection(note);
    if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
    VSFNoteClose(note);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t _GetCatalogView(SESSION *session, const char *server) {
    static const char kCatalog[] = "CATALOG.VSF";
    const char *path = kCatalog;
    if (server != nullptr) {
        if (ZKIServerNetPath(nullptr, server, kCatalog, session->scratch) != ZKSUCCESS)
            return ZKFAIL_INVALID_DATABASE;
        path = session->scratch;
    }
    closeCatalogHandles(session);
    ZKICATALOG &catalog = session->catalog;
    if (VSFDbOpen(path, &catalog.database) != VNOERROR) {
        catalog.database = 0;
        return ZKFAIL_INVALID_DATABASE;
    }
    NOTEID view = 0;
    VSTATUS status =
        VSFDbGetSpecialNoteID(catalog.database, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_VIEW, &view);
    if (status == VNOERROR)
        status = VIFOpenCollection(catalog.database, catalog.database, view, 0, 0,
                                   &catalog.collection, nullptr, nullptr, nullptr, nullptr);
    if (status != VNOERROR) {
        catalog.collection = 0;
        closeCatalogHandles(session);
        return ZKError(VERR(status));
    }
    VCOLLECTIONPOSITION first{};
    first.tumbler[0] = 1;  // level 0, first tumbler 1: the first entry
    static_assert(sizeof first == sizeof catalog.position);
    std::memcpy(catalog.position, &first, sizeof first);
    return ZKSUCCESS;
}

void ZKICatalogClear(SESSION *session) {
    closeCatalogHandles(session);
    std::free(session->catalog.server);
    session->catalog.server = nullptr;
}

void ZKIDesignGetFormulaFormat(char *out, const char *text, uint32_t length) {
    if (out == nullptr || text == nullptr) return;
    if (length == 0) length = static_cast<uint32_t>(std::strlen(text));
    uint32_t written = 0;
    // Inside a string literal a backslash and a double quote each stand for themselves only
    // behind a backslash.
    for (uint32_t i = 0; i < length && text[i] != '\0'; ++i) {
        if (text[i] == '\\' || text[i] == '"') out[written++] = '\\';
        out[written++] = text[i];
    }
    out[written] = '\0';
}

}  // extern "C"
