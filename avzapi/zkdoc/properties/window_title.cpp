// The window title of a document: its bound form's window-title formula evaluated on the note,
// once, and kept by the document.
#include "vantra/vmem.h"
#include "zkconv/engine/engine.h"
#include "zkconv/types/valuetypes.h"
#include "zkdoc/document.h"
#include "zkdoc/items/translate_item.h"
#include "zkprox/proxy.h"

extern "C" {

// Evaluates the bound form's title formula on the note and keeps the converted text in
// windowTitle. An existing title, or a missing form or formula, ends the call early with success,
// so windowTitle can still be null after ZKSUCCESS.
uint32_t ZKIDocumentComputeTitle(SESSION *session, INDEX *index, DOCUMENT *document) {
    const FORMSPEC *form = document->boundForm;
    if (document->windowTitle != nullptr || form == nullptr || form->windowTitleFormula == nullptr)
        return ZKSUCCESS;
    VHANDLE result = 0;
    uint16_t length = 0;
    if (const uint32_t status = ZKIEvaluate(form->windowTitleFormula, document->comp.note, &result,
                                            &length, nullptr, nullptr, nullptr);
        status != ZKSUCCESS)
        return ZKError(status);
    auto *bytes = static_cast<unsigned char *>(OSLockObject(result));
    const unsigned char *value = bytes;
    if (_ItemTranslate(bytes, length, 1) != 0) {
        _TranslateItem(session, index, document, bytes, &length);
        // Translated values are read from the session's scratch buffer instead of the result.
        value = reinterpret_cast<const unsigned char *>(session->scratch);
    }
    const uint16_t type = GetZKType(ZKI_KVDataTypeRead(value, 1));
    // Leaves out the two-byte type; a shorter result gives 0 instead of wrapping.
    const uint32_t dataLength = length >= 2 ? length - 2u : 0u;
    if (value == bytes) ZKIValueCanonToHost(type, bytes + 2, dataLength, bytes + 2);
    char *title = nullptr;
    const uint32_t status =
        _DataConvert(session, nullptr, type, dataLength, value + 2, CONVF_FETCH | CONVF_ALLOCATE,
                     nullptr, nullptr, ZKTYPE_TEXT, 0, &title, nullptr);
    // Released before the status test, so a failed conversion does not leak the result.
    OSUnlockObject(result);
    OSMemFree(result);
    if (status != ZKSUCCESS) return ZKError(status);
    document->windowTitle = title;
    return ZKSUCCESS;
}

}  // extern "C"
