// The body of a memo sent by the mail unit: the remark, then the fields a formula named (see
// formula::MailBodyPart). Without a rich-text part the body is a text item, as a remark alone
// always was; with one it is rich text, so the part's records (document links among them) reach
// the recipient as they were written.
#pragma once

#include "formula/hooks.h"
#include "vantra/vtypes.h"

namespace vantra::mail {

// Writes "Body" into the open note: text (remark and text parts, NUL line breaks between them),
// or rich text (each paragraph of the remark, then each part in a paragraph of its own), in
// items of at most VCOMPOUND_ITEM_MAX bytes that end between two records.
// VERR_MAIL_BAD_VALUE when a rich-text part does not hold whole records.
VSTATUS putMemoBody(VHANDLE note, const formula::MailRequest &request);

}  // namespace vantra::mail
