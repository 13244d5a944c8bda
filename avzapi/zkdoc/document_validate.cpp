// ZKDocumentValidate: the input-validation formulas of the bound form's editable fields.
#include <cstring>

#include "vantra/vmem.h"
#include "zkconv/engine/engine.h"
#include "zkconv/types/valuetypes.h"
#include "zkdoc/document.h"
#include "zkprox/proxy.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

// The formula's message as text in the caller's buffer.
uint32_t writeMessage(SESSION *session, VHANDLE result, uint16_t length, char *message,
                      uint32_t size) {
    // The value begins with a two-byte type word and its data follows at offset 2. The block stays
    // locked until the conversion has finished.
    auto *bytes = static_cast<unsigned char *>(OSLockObject(result));
    const uint16_t type = GetZKType(ZKI_KVDataTypeRead(bytes, 1));
    // `length` includes the type word: 25 gives 23 data bytes, and anything below 2 gives 0
    // instead of wrapping around.
    const uint32_t dataLength = length >= 2 ? length - 2u : 0u;
    // Converted in place, so the block no longer holds the stored byte order afterwards.
    ZKIValueCanonToHost(type, bytes + 2, dataLength, bytes + 2);
    // The limit is one below the buffer size, 63 for a 64-byte buffer, which keeps room for the
    // terminator.
    const uint32_t status =
        _DataConvert(session, nullptr, type, dataLength, bytes + 2, CONVF_FETCH, nullptr, nullptr,
                     ZKTYPE_TEXT, size > 0 ? size - 1 : 0, message, nullptr);
    OSUnlockObject(result);
    return status;
}

// Cuts a long name to ZKMAXLEN_FIELD_NAME - 1 bytes and terminates it, so the caller's buffer must
// hold ZKMAXLEN_FIELD_NAME bytes.
void copyName(char *out, const FIELDSPEC *field) {
    const std::size_t length =
        field->nameLength < ZKMAXLEN_FIELD_NAME - 1 ? field->nameLength : ZKMAXLEN_FIELD_NAME - 1;
    std::memcpy(out, field->name, length);
    out[length] = '\0';
}

}  // namespace

extern "C" {

ZKSTATUS ZKDocumentValidate(ZKHANDLE handle, uint32_t messageSize, uint32_t *valid, char *message,
                            char *fieldName) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDocumentCall call(handle);
        if (!call) return call.status();
        if (valid == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        *valid = 0;
        // The outputs are cleared before the document is looked up, so a failure from here on
        // leaves "not valid" and empty texts.
        if (message != nullptr && messageSize > 0) message[0] = '\0';
        if (fieldName != nullptr) fieldName[0] = '\0';
        DOCUMENT *document = call.find();
        if (document == nullptr) return call.status();
        SESSION *session = call.session();

        FORMSPEC *form = document->boundForm;
        // Without a bound form, or with a validation step of 0, no formula runs and the document
        // is reported valid.
        if (form != nullptr && form->validationStep != 0) {
            form->database = document->comp.database;
            // Field numbers start at 1, and a null field marks the end.
            for (uint32_t n = 1;; ++n) {
                const FIELDSPEC *field = ZKIFormSpecGetFieldSpec(form, n);
                if (field == nullptr) break;
                const void *formula = field->formulas[ZKI_FORMULA_VALIDATION];
                if ((field->flags & ZKFIELDF_EDITABLE) == 0 || formula == nullptr) continue;
                VHANDLE result = 0;
                uint16_t length = 0;
                uint32_t matches = 0;
                // A formula that cannot be evaluated fails the call and leaves `valid` at 0.
                if (const uint32_t status = ZKIEvaluate(formula, document->comp.note, &result,
                                                        &length, &matches, nullptr, nullptr);
                    status != ZKSUCCESS)
                    return ZKError(status);
                // A match means the field passed. The result belongs to this loop and is freed on
                // this path as well as on the failing one.
                if (matches != 0) {
                    OSMemFree(result);
                    continue;
                }
                // The note fails this field's validation.
                if (fieldName != nullptr) copyName(fieldName, field);
                uint32_t status = ZKSUCCESS;
                if (message != nullptr && messageSize > 0)
                    status = writeMessage(session, result, length, message, messageSize);
                OSMemFree(result);
                // A rejected field is a normal outcome: the status is success unless converting
                // the message failed.
                return ZKError(status);
            }
        }
        *valid = 1;
        return ZKSUCCESS;
    });
}

}  // extern "C"
