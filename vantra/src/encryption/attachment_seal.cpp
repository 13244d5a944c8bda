/*
 * Encrypts the file objects pending in a note with a key made from the document's seal, and
 * decrypts one such object again. The kObjectSealed flag tells both directions what state a row's
 * data is in, so data and flag change together, and only after the cipher call has succeeded.
 * Sealing leaves rows of other object types alone.
 */
#include "encryption/attachment_seal.h"

#include <sodium.h>

#include <memory>
#include <new>
#include <string_view>

#include "identity/sealing.h"
#include "vantra/vattach.h"
#include "vantra/vstatus.h"

namespace vantra::encryption {

namespace {

// Bound to every sealed attachment, so its data never passes for anything else sealed with a key
// derived the same way. Object ids are not bound: copies may renumber them.
constexpr std::string_view kAttachmentData = "vantra attachment data 1";

// Sealing and opening must pass the same bytes; with another text, attachments already sealed
// would no longer open.
std::span<const unsigned char> associated() {
    return {reinterpret_cast<const unsigned char *>(kAttachmentData.data()),
            kAttachmentData.size()};
}

bool isClearFile(const objects::ObjectRow &row) {
    return row.objectType == VOBJECT_FILE && (row.flags & objects::kObjectSealed) == 0;
}

}  // namespace

VSTATUS sealCarriedFiles(note::Note &note, const DocumentSeal &seal) {
    if (!carriesClearFiles(note)) return VNOERROR;
    try {
        unsigned char derived[kAttachmentKeyBytes];
        attachmentKey(seal, derived);
        const identity::SecretBytes key = identity::SecretBytes::copyOf(derived);
        sodium_memzero(derived, sizeof derived);
        for (auto &[id, row] : note.objects.pending) {
            if (!isClearFile(row)) continue;
            static const std::vector<unsigned char> kEmpty;
            std::vector<unsigned char> sealed;
            // A row without data is sealed as empty content, so it has a data pointer afterwards.
            VSTATUS st =
                identity::encryptWithKey(key, row.data ? *row.data : kEmpty, associated(), sealed);
            // Rows sealed before the failure stay sealed, and a repeated call skips them by their
            // flag.
            if (st != VNOERROR) return st;
            // A new vector replaces the old one, so other holders of the shared data still see the
            // clear bytes.
            row.data = std::make_shared<const std::vector<unsigned char>>(std::move(sealed));
            row.flags |= objects::kObjectSealed;
        }
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

bool carriesClearFiles(const note::Note &note) {
    for (const auto &entry : note.objects.pending)
        if (isClearFile(entry.second)) return true;
    return false;
}

VSTATUS openFileObject(objects::ObjectRow &row, const unsigned char *attachmentKey) {
    if ((row.flags & objects::kObjectSealed) == 0) return VNOERROR;
    if (attachmentKey == nullptr || !row.data) return VERR_ATTACH_NO_KEY;
    try {
        const identity::SecretBytes key =
            identity::SecretBytes::copyOf({attachmentKey, kAttachmentKeyBytes});
        std::vector<unsigned char> clear;
        // Every failure gives the same status, so a wrong key and changed data look alike to the
        // caller; the row stays as it was.
        if (identity::decryptWithKey(key, *row.data, associated(), clear) != VNOERROR)
            return VERR_ATTACH_NO_KEY;
        row.data = std::make_shared<const std::vector<unsigned char>>(std::move(clear));
        row.flags &= static_cast<uint16_t>(~objects::kObjectSealed);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

}  // namespace vantra::encryption
