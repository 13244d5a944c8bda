// Design work the data-access calls ask for: a form stored inside a document and names placed
// inside a formula's string literals. (The default view of a new database and a server's catalog
// are the database unit's: zkdbase/default_view.cpp, zkdbase/catalog_view.cpp.)
#include <cstdlib>
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"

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
