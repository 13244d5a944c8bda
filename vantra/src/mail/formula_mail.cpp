// @MailSend sends through the mail unit: the formula engine hands over the request and the
// message is deposited into the outgoing mail box as a memo from the ID in use.
#include "formula/hooks.h"
#include "mail/mail_box.h"

namespace vantra::mail {

namespace {

// Registered when the library is loaded.
[[maybe_unused]] const bool kRegistered = [] {
    formula::setMailSender(&sendMessage);
    return true;
}();

}  // namespace

}  // namespace vantra::mail
