// The forms of a mail file: "Memo", "Reply" and "NonDelivery Report", each declaring the items the
// mail calls and the router write. A program that opens documents bound to their form (the
// Zelkon API's default) finds the form a delivered message names, so mail opens as it comes.
#include <string>
#include <vector>

#include "form_note.h"
#include "mail_file.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

VSTATUS storeMailForm(VHANDLE db, const char *title, const std::vector<FormField> &fields) {
    NOTEID id = 0;
    std::string failedField;
    return writeForm(db, title, fields, id, failedField);
}

}  // namespace

VSTATUS storeMailForms(VHANDLE db) {
    std::vector<FormField> message;
    for (const auto &[name, type] : std::vector<std::pair<const char *, uint16_t>>{
             {"From", VTYPE_TEXT},
             {"SendTo", VTYPE_TEXT},
             {"CopyTo", VTYPE_TEXT},
             {"BlindCopyTo", VTYPE_TEXT},
             {"Subject", VTYPE_TEXT},
             {"Body", VTYPE_COMPOSITE},
             {"ComposedDate", VTYPE_TIME},
             {"PostedDate", VTYPE_TIME},
             {"DeliveredDate", VTYPE_TIME},
             {"Categories", VTYPE_TEXT},
             {"DeliveryPriority", VTYPE_TEXT},
             {"DeliveryReport", VTYPE_TEXT},
             {"ReturnReceipt", VTYPE_TEXT},
             {"Principal", VTYPE_TEXT},
             {"Recipients", VTYPE_TEXT},
         })
        message.push_back({name, type, kFieldEditable, {}});
    VSTATUS st = storeMailForm(db, "Memo", message);
    if (st == VNOERROR) st = storeMailForm(db, "Reply", message);
    message.push_back({"FailedRecipients", VTYPE_TEXT, kFieldEditable, {}});
    message.push_back({"FailureReasons", VTYPE_TEXT, kFieldEditable, {}});
    if (st == VNOERROR) st = storeMailForm(db, "NonDelivery Report", message);
    return st;
}

}  // namespace vtool
