// ZKDocumentExecute and ZKDocumentEncrypt.
#include <cstring>

#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "zkconv/engine/engine.h"
#include "zkdoc/document.h"
#include "zkdoc/items/item_access.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/error.h"

namespace {

// Evaluates formulas against a document's note, and encrypts a document by exchanging its note for
// an encrypted copy. The compiled formula and its compute context are kept on the database, so a
// later execute can reuse them without passing a text, while the value of an evaluation is kept on
// the document. compileFor replaces the database's pair and stopFormula releases it. Encryption
// settles the key items on the note first and makes the copy afterwards, because the encrypting
// call is given only the note and a mode.
constexpr uint32_t kResultDelete = 3;
constexpr uint32_t kResultModified = 2;
constexpr uint32_t kResultMatches = 1;

// The compute context is stopped before the formula it was started on is freed. Clearing both
// handles makes a second call do nothing.
void stopFormula(DATABASE *database) {
    if (database->lastCompute != 0) VSFComputeStop(database->lastCompute);
    if (database->lastFormula != 0) OSMemFree(database->lastFormula);
    database->lastCompute = 0;
    database->lastFormula = 0;
}

// Compiles the text into the database's formula compiled last, with its compute context.
uint32_t compileFor(SESSION *session, DATABASE *database, const char *text) {
    // The old formula goes before the new text is examined. After a failed compile the database
    // therefore has no formula, and an execute without a text then returns ZKFAIL_DATA_UNAVAIL.
    stopFormula(database);
    const std::size_t length = std::strlen(text);
    // The compiler takes a 16-bit length: 65535 bytes are accepted, while 65536 are refused
    // because the cast would turn them into 0.
    if (length > 0xFFFF) return ZKError(ZKFAIL_OVERFLOW);
    VHANDLE formula = 0;
    VSTATUS compileError = VNOERROR;
    uint16_t offset = 0;
    uint16_t errorLength = 0;
    if (const VSTATUS status =
            VSFFormulaCompile(nullptr, 0, text, static_cast<uint16_t>(length), &formula, nullptr,
                              &compileError, nullptr, nullptr, &offset, &errorLength);
        status != VNOERROR) {
        // A fault of the text says where; any other failure (memory) is the platform's.
        if (compileError == VNOERROR) return ZKError(VERR(status));
        return _VantraFormulaError(session, VERR(compileError), text + offset, errorLength);
    }
    VHANDLE compute = 0;
    const VSTATUS started = VSFComputeStart(0, OSLockObject(formula), &compute);
    OSUnlockObject(formula);
    // The database does not hold the formula yet, so stopFormula would not find it and it has to
    // be freed here.
    if (started != VNOERROR) {
        OSMemFree(formula);
        return ZKError(VERR(started));
    }
    database->lastFormula = formula;
    database->lastCompute = compute;
    return ZKSUCCESS;
}

// The length of a text list laid out in the caller's memory (count, lengths, entries).
uint32_t textListLength(const void *list) {
    const auto *bytes = static_cast<const unsigned char *>(list);
    uint16_t count = 0;
    // Copied bytewise because the caller's list need not be aligned for 16-bit reads.
    std::memcpy(&count, bytes, sizeof count);
    // Two entries of 3 and 5 bytes give 2 + 4 = 6 for the count and lengths, then 6 + 3 + 5 = 14.
    // No buffer size is passed in, so the caller's count and lengths must describe memory that is
    // really there.
    uint32_t length = 2u + 2u * count;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t entry = 0;
        std::memcpy(&entry, bytes + 2 + 2 * i, sizeof entry);
        length += entry;
    }
    return length;
}

}  // namespace

extern "C" {

ZKSTATUS ZKDocumentExecute(ZKHANDLE handle, const char *formula, uint32_t *result) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnDocument(
            handle, true, [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                if (result != nullptr) *result = 0;
                DATABASE *database = document->comp.database;
                // A null or empty text runs the formula compiled last for this database again,
                // even if that was done through another of its documents.
                if (formula != nullptr && formula[0] != '\0') {
                    if (const uint32_t status = compileFor(session, database, formula);
                        status != ZKSUCCESS)
                        return status;
                } else if (database->lastCompute == 0) {
                    return ZKError(ZKFAIL_DATA_UNAVAIL);
                }
                // The earlier value is released and its fields cleared before evaluating, so a
                // failed evaluation leaves the document without a result and not with a freed
                // handle.
                if (document->executeResult != 0) OSMemFree(document->executeResult);
                document->executeResult = 0;
                document->executeLength = 0;
                VHANDLE value = 0;
                uint16_t length = 0;
                VBOOL matches = VFALSE;
                VBOOL shouldDelete = VFALSE;
                VBOOL modified = VFALSE;
                if (const VSTATUS status =
                        VSFComputeEvaluate(database->lastCompute, document->comp.note, &value,
                                           &length, &matches, &shouldDelete, &modified);
                    status != VNOERROR)
                    return ZKError(VERR(status));
                document->executeResult = value;
                document->executeLength = length;
                // Only one outcome is reported when several flags are set: deletion comes before
                // modification, and modification before a match. A formula that both matches and
                // modifies the document gives 2.
                if (result != nullptr) {
                    if (shouldDelete != VFALSE) {
                        *result = kResultDelete;
                    } else if (modified != VFALSE) {
                        *result = kResultModified;
                        document->comp.modified = 1;
                    } else if (matches != VFALSE) {
                        *result = kResultMatches;
                    }
                }
                return ZKSUCCESS;
            });
    });
}

ZKSTATUS ZKDocumentEncrypt(ZKHANDLE handle, uint32_t flags, const void *keys) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnDocument(
            handle, true, [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                const bool privateKeys = (flags & ZKDOCENCRYPTF_PRIVATE_KEY) != 0;
                const bool list = (flags & ZKDOCENCRYPTF_MULTIPLE_KEYS) != 0;
                // The key names are checked before anything changes: a refused call keeps the old
                // keys.
                if (privateKeys &&
                    (keys == nullptr || (!list && *static_cast<const char *>(keys) == '\0')))
                    return ZKError(ZKFAIL_NO_ACTION);
                if ((flags & ZKDOCENCRYPTF_COMPUTE_ITEM) != 0 && document->boundForm != nullptr) {
                    // newDocument is cleared only while _DocCompute runs, so the compute sees a
                    // document that is not new, and the saved value is put back afterwards.
                    const uint32_t wasNew = document->newDocument;
                    document->newDocument = 0;
                    _DocCompute(session, document, ZKI_COMPUTE_PREPARE);
                    document->newDocument = wasNew;
                }
                const VHANDLE note = document->comp.note;
                // Both items are removed even when no key names are given, so names from an
                // earlier call do not stay on the note. The results are ignored because the items
                // may well be absent.
                VSFItemDelete(note, "SecretEncryptionKeys", 20);
                VSFItemDelete(note, "$Seal", 5);
                if (privateKeys) {
                    const uint16_t type = list ? ZKTYPE_TEXT_LIST : ZKTYPE_TEXT;
                    const ZKIITEMTARGET target{document, note,
                                               document->comp.database->options.summaryLimit};
                    // A single key name goes in with length 0 and ends at its NUL; a list needs
                    // its size added up from its own lengths. CONVF_REPLACE is not passed, unlike
                    // in ZKIPutItemTyped, since the old item was deleted above.
                    const uint32_t status =
                        _DataConvert(session, &target, type, list ? textListLength(keys) : 0, keys,
                                     CONVF_WRITE_ITEM | CONVF_NUL_TERMINATED,
                                     "SecretEncryptionKeys", nullptr, type, 0, nullptr, nullptr);
                    if (status != ZKSUCCESS) return ZKError(status);
                }
                // The copy is a separate note. If making it fails, comp.note still refers to the
                // note it had before.
                VHANDLE encrypted = 0;
                if (const VSTATUS status = VSFNoteCopyAndEncrypt(
                        note, privateKeys ? VSEC_ENCRYPT_WITH_KEY_ITEMS : VSEC_ENCRYPT_NO_KEY_ITEM,
                        &encrypted);
                    status != VNOERROR)
                    return ZKError(VERR(status));
                // The encrypted copy is what the document is from now on; the note it was made from
                // stays with the document until it closes.
                if (document->unencryptedNote != 0) VSFNoteClose(document->unencryptedNote);
                // On a first call note A moves here and its copy B becomes the document's note. A
                // second call closes A, keeps B here and continues with the new copy C, so at most
                // one earlier note is held.
                document->unencryptedNote = note;
                document->comp.note = encrypted;
                document->encrypted = 1;
                document->comp.modified = 1;
                return ZKSUCCESS;
            });
    });
}

}  // extern "C"
