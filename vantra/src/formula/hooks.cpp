/*
 * Keeps one process-wide function pointer per service in an atomic, so setters and getters may run
 * on different threads; the last store wins, and null means no service.
 */
#include "formula/hooks.h"

#include <atomic>

namespace vantra::formula {

namespace {
std::atomic<UserNameSource> gUserName{nullptr};
std::atomic<MailSender> gMail{nullptr};
std::atomic<DirectorySearch> gDirectory{nullptr};
}  // namespace

void setUserNameSource(UserNameSource source) {
    gUserName.store(source);
}
void setMailSender(MailSender sender) {
    gMail.store(sender);
}
void setDirectorySearch(DirectorySearch search) {
    gDirectory.store(search);
}
// The caller gets a copy of the pointer, so later replacement doesn't affect a call already begun.
DirectorySearch directorySearch() {
    return gDirectory.load();
}
UserNameSource userNameSource() {
    return gUserName.load();
}
MailSender mailSender() {
    return gMail.load();
}

}  // namespace vantra::formula
