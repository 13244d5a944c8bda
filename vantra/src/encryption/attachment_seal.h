// The attachments of an encrypted document. Their "$FILE" items stay readable (name, size, times:
// a document lists its attachments before it is decrypted), and their data is encrypted with the
// document's attachment key (document_seal.h: derived from the document key, so it reaches the
// same recipients): a 24-byte random nonce, then the XChaCha20-Poly1305 ciphertext and tag of the
// stored bytes (the zlib stream when compressed). The object row says so (kObjectSealed).
//
// A note that holds its document key seals the file objects it carries when it is stored;
// extraction opens them with the attachment key the caller got from VSFNoteDecrypt.
#pragma once

#include <span>

#include "encryption/document_seal.h"
#include "note/note.h"
#include "objects/object_data.h"

namespace vantra::encryption {

inline constexpr size_t kAttachmentKeyBytes = 32;

// Seals every clear file object the note carries with the seal's attachment key. Call it with
// the note's mutex held.
VSTATUS sealCarriedFiles(note::Note &note, const DocumentSeal &seal);

// True when the note carries a file object in the clear.
bool carriesClearFiles(const note::Note &note);

// Opens a sealed row's data in place with an attachment key. VERR_ATTACH_NO_KEY when the key is
// missing or another document's; a row that is not sealed is left alone.
VSTATUS openFileObject(objects::ObjectRow &row, const unsigned char *attachmentKey);

}  // namespace vantra::encryption
