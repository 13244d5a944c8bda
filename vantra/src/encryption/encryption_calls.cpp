// VSFNoteCopyAndEncrypt and VSFNoteDecrypt.
#include <memory>
#include <mutex>
#include <new>

#include "encryption/document_seal.h"
#include "encryption/recipients.h"
#include "identity/id_in_use.h"
#include "identity/sealing.h"
#include "objects/open_note_objects.h"
#include "runtime/call_boundary.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

using namespace vantra;

namespace {

// Closes a note handle unless it is handed over.
struct HandleGuard {
    VHANDLE handle = VNULLHANDLE;
    ~HandleGuard() {
        if (handle != VNULLHANDLE) VSFNoteClose(handle);
    }
    VHANDLE release() {
        VHANDLE h = handle;
        handle = VNULLHANDLE;
        return h;
    }
};

}  // namespace

extern "C" VSTATUS VSFNoteCopyAndEncrypt(VHANDLE noteHandle, uint16_t flags, VHANDLE *copyHandle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (copyHandle == nullptr) return VERR_BAD_PARAM;
        *copyHandle = VNULLHANDLE;
        if ((flags & ~VSEC_ENCRYPT_NO_KEY_ITEM) != 0) return VERR_BAD_PARAM;
        std::shared_ptr<note::Note> source;
        VSTATUS st = note::findNote(noteHandle, source);
        if (st != VNOERROR) return st;
        std::vector<std::string> names;
        std::shared_ptr<note::SealState> previous;  // the key its attachments are sealed with now
        {
            std::lock_guard lock(source->mutex);
            // Encrypting again needs the clear items: a note still sealed cannot give them.
            if (!source->seal && source->find(encryption::kSealItem)) return VERR_SEAL_NO_KEY;
            names = encryption::recipientNames(*source);
            previous = source->seal;
        }
        // Looked up without the note locked: the address book is read through the store.
        auto seal = std::make_shared<encryption::DocumentSeal>();
        if ((st = encryption::recipientKeys(names, seal->recipients)) != VNOERROR) return st;
        if ((st = identity::newDocumentKey(seal->key)) != VNOERROR) return st;

        HandleGuard copy;
        if ((st = VSFNoteCopy(noteHandle, &copy.handle)) != VNOERROR) return st;
        std::shared_ptr<note::Note> target;
        if ((st = note::findNote(copy.handle, target)) != VNOERROR) return st;
        std::lock_guard lock(target->mutex);
        for (auto at = target->find(encryption::kSealItem); at;
             at = target->find(encryption::kSealItem, *at + 1))
            target->remove(*at);
        if ((st = encryption::refreshSealValue(*target, *seal)) != VNOERROR) return st;
        // The copy carries its attachments' data, in the clear in memory, so its next store seals
        // them with the new key (stored data is replaced, whatever key it had).
        if ((st = objects::carryStoredObjects(*target)) != VNOERROR) return st;
        if (previous)
            for (auto &entry : target->objects.pending)
                if ((st = previous->openFileData(entry.second)) != VNOERROR) return st;
        target->seal = std::move(seal);
        *copyHandle = copy.release();
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFNoteDecrypt(VHANDLE noteHandle, uint16_t flags, void *key) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (flags != 0) return VERR_BAD_PARAM;
        std::shared_ptr<note::Note> note;
        VSTATUS st = note::findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        bool decrypted = false;
        {
            std::lock_guard lock(note->mutex);
            decrypted = note->seal != nullptr;
            if (!decrypted && !note->find(encryption::kSealItem)) return VERR_SEAL_NOT_SEALED;
        }
        std::shared_ptr<const identity::OpenedId> id;
        // Opening the ID may run the password hash: done before the note is locked again.
        if (!decrypted && (st = identity::loadIdInUse(id)) != VNOERROR) return st;
        std::lock_guard lock(note->mutex);
        if (!note->seal && (st = encryption::decryptNote(*note, *id)) != VNOERROR) return st;
        auto *seal = dynamic_cast<encryption::DocumentSeal *>(note->seal.get());
        if (seal == nullptr) return VERR_SEAL_NOT_SEALED;
        if (key != nullptr) encryption::attachmentKey(*seal, static_cast<unsigned char *>(key));
        return VNOERROR;
    });
}
