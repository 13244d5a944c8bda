// Services other units of the platform lend to formulas. The identity unit names the user the
// process runs as (@UserName), the mail unit sends mail (@MailSend) and the storage engine
// searches the files of a directory (VSFSearch with VSEARCH_FILES); until a unit registers its
// service, @UserName gives "", @MailSend gives an error value and a file search VERR_BAD_PARAM.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vantra/vformula.h"
#include "vantra/vtypes.h"

namespace vantra::formula {

// One field of the document a formula runs on, carried into a message's body after the remark:
// text as it is, or the compound-document records of a rich-text field (its links included).
struct MailBodyPart {
    bool richText = false;
    std::string bytes;  // text: KMBCS, NUL a line break; rich text: the records without type word
};

struct MailRequest {
    std::vector<std::string> sendTo, copyTo, blindCopyTo;
    std::string subject;
    std::string body;  // the remark: KMBCS text; NUL is a line break
    std::vector<MailBodyPart> bodyParts;
};

using UserNameSource = std::string (*)();
using MailSender = VSTATUS (*)(const MailRequest &request);

// VSFSearch's arguments for a directory handle and VSEARCH_FILES; `fileClass` is the note-class
// argument (the file classes and list flags of the file search). Summary buffers are built with
// SummaryWriter (summary_buffer.h).
using DirectorySearch = VSTATUS (*)(VHANDLE directory, const void *formula, uint16_t searchFlags,
                                    uint16_t fileClass, const TIMEDATE *since, VSEARCHPROC callback,
                                    void *context, TIMEDATE *until);

// All are thread-safe; null removes the service.
void setUserNameSource(UserNameSource source);
void setMailSender(MailSender sender);
void setDirectorySearch(DirectorySearch search);

UserNameSource userNameSource();
MailSender mailSender();
DirectorySearch directorySearch();

}  // namespace vantra::formula
