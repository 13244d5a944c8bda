// "mail.box": where messages wait for the router. Opening it (made when missing), depositing a
// copy of a message, and composing and sending a memo as the ID in use.
#pragma once

#include <string>
#include <vector>

#include "formula/hooks.h"
#include "mail/mail_notes.h"
#include "vantra/vtypes.h"

namespace vantra::mail {

// Opens the mail box at `path` (local, or "server!!mail.box"). This server's own is created
// when missing, with an ACL: -Default- Depositor, this server and the creator Manager.
VSTATUS openMailBox(const std::string &path, DbHandle &db);

// The mail box this process sends through: "mail.box" on the server the setting "MailServer"
// names, or this server's own when the setting is missing, empty or names this server.
std::string outgoingMailBoxPath();

// The names a message is addressed to: the entries of "Recipients", else those of "SendTo",
// "CopyTo" and "BlindCopyTo"; each name once (compared without regard to case), in that order.
std::vector<std::string> recipientsOf(VHANDLE message);

// Stores a copy of `message` in the mail box as a new note (a fresh originator id), with a
// "PostedDate" when the message has none. Items only the router may write ("$DepositedBy",
// "RoutingState") are left out of the copy. The message itself is not changed.
VSTATUS depositCopy(VHANDLE message, VHANDLE mailBox);

// Composes a memo (Form "Memo", From the ID in use, the dates, "Recipients" in canonical form,
// the body of memo_body.h) and deposits it into the outgoing mail box. VERR_MAIL_NO_RECIPIENT
// without a send-to name.
VSTATUS sendMessage(const formula::MailRequest &request);

}  // namespace vantra::mail
