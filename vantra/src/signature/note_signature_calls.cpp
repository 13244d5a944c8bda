// VSFNoteSign, VSFNoteVerifySignature, VSFNoteUnsign and VSFNoteIsSignedOrSealed.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "identity/id_in_use.h"
#include "identity/signing.h"
#include "note/note.h"
#include "note/text_list.h"
#include "runtime/call_boundary.h"
#include "signature/note_signing.h"
#include "signature/signature_value.h"
#include "signature/signed_form.h"
#include "signature/signer_trust.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

using namespace vantra;

namespace {

// Clocks of signer and verifier may differ a little; a signing time further ahead is refused.
constexpr int kClockSkewMinutes = 5;

constexpr std::string_view kSealItem = "$Seal";

void giveName(char *buffer, const std::string &name) {
    if (buffer == nullptr) return;
    const std::size_t length = std::min<std::size_t>(name.size(), VSEC_NAME_SIZE - 1);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
}

bool hasItem(const note::Note &n, std::string_view name) {
    return n.find(name).has_value();
}

}  // namespace

namespace vantra::signature {

VSTATUS signNoteWith(VHANDLE noteHandle, const identity::OpenedId &id) {
    std::shared_ptr<note::Note> note;
    VSTATUS st = note::findNote(noteHandle, note);
    if (st != VNOERROR) return st;
    signature::SignatureValue value;
    OSCurrentTIMEDATE(&value.signedAt);
    if (!id.certificate().validAt(value.signedAt)) return VERR_ID_EXPIRED;
    value.chain = id.pub.chain;

    std::lock_guard lock(note->mutex);
    std::vector<unsigned char> form;
    if ((st = signature::signedForm(*note, value.signedAt, form)) != VNOERROR) return st;
    if ((st = identity::signBytes(id, form, value.signature)) != VNOERROR) return st;
    // The new signature goes in before the old ones go, so a failure leaves the note as it was.
    std::vector<std::size_t> old;
    for (auto at = note->find(signature::kSignatureItem); at;
         at = note->find(signature::kSignatureItem, *at + 1))
        old.push_back(*at);
    if ((st = note->append(0, signature::kSignatureItem, signature::encodeSignatureValue(value))) !=
        VNOERROR)
        return st;
    for (std::size_t index : old) note->remove(index);
    return VNOERROR;
}

}  // namespace vantra::signature

extern "C" VSTATUS VSFNoteSign(VHANDLE noteHandle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<note::Note> note;
        VSTATUS st = note::findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        // Opening the ID may run the password hash: done before the note is locked.
        std::shared_ptr<const identity::OpenedId> id;
        if ((st = identity::loadIdInUse(id)) != VNOERROR) return st;
        return signature::signNoteWith(noteHandle, *id);
    });
}

extern "C" VSTATUS VSFNoteVerifySignature(VHANDLE noteHandle, const char *itemName, TIMEDATE *when,
                                          char *signer, char *certifier) {
    return vantra::callBoundary([&]() -> VSTATUS {
        giveName(signer, {});
        giveName(certifier, {});
        if (when != nullptr) *when = TIMEDATE{};
        // Only the note's own signature exists; another item name is a caller's mistake.
        if (itemName != nullptr && *itemName != '\0' &&
            !note::sameName(itemName, signature::kSignatureItem))
            return VERR_BAD_PARAM;
        std::shared_ptr<note::Note> note;
        VSTATUS st = note::findNote(noteHandle, note);
        if (st != VNOERROR) return st;

        signature::SignatureValue value;
        std::vector<unsigned char> form;
        {
            std::lock_guard lock(note->mutex);
            const auto at = note->find(signature::kSignatureItem);
            if (!at) return VERR_SIG_NOT_SIGNED;
            if ((st = signature::decodeSignatureValue(note->item(*at).bytes(), value)) != VNOERROR)
                return st;
            if ((st = signature::signedForm(*note, value.signedAt, form)) != VNOERROR) return st;
        }
        TIMEDATE latest{};
        OSCurrentTIMEDATE(&latest);
        if ((st = TimeDateAdjust(&latest, 0, kClockSkewMinutes, 0, 0, 0, 0)) != VNOERROR) return st;
        if (TimeDateCompare(&value.signedAt, &latest) > 0) return VERR_SIG_FUTURE;

        // The chain must have been valid when the note was signed: the signing time is covered by
        // the signature, and a certificate expiring later does not undo earlier signatures.
        identity::VerifiedHolder who;
        if ((st = signature::verifyTrustedSignature(form, value.signature, value.chain,
                                                    value.signedAt, who)) != VNOERROR)
            return st;
        giveName(signer, who.holder);
        giveName(certifier, who.certifier);
        if (when != nullptr) *when = value.signedAt;
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFNoteUnsign(VHANDLE noteHandle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<note::Note> note;
        VSTATUS st = note::findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        std::lock_guard lock(note->mutex);
        for (auto at = note->find(signature::kSignatureItem); at;
             at = note->find(signature::kSignatureItem, *at + 1))
            note->remove(*at);
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFNoteIsSignedOrSealed(VHANDLE noteHandle, VBOOL *isSigned, VBOOL *isSealed) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<note::Note> note;
        VSTATUS st = note::findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        std::lock_guard lock(note->mutex);
        if (isSigned != nullptr)
            *isSigned = hasItem(*note, signature::kSignatureItem) ? VTRUE : VFALSE;
        // A note decrypted in memory is still an encrypted document: it is sealed again when
        // stored.
        if (isSealed != nullptr)
            *isSealed = note->seal != nullptr || hasItem(*note, kSealItem) ? VTRUE : VFALSE;
        return VNOERROR;
    });
}
