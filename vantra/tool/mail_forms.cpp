// The forms of a mail file: "Memo", "Reply" and "NonDelivery Report", each declaring the items the
// mail calls and the router write. A program that opens documents bound to their form (the
// Zelkon API's default) finds the form a delivered message names, so mail opens as it comes.
#include <cstring>
#include <string>
#include <vector>

#include "mail_file.h"
#include "tool_common.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

using MailFormBytes = std::vector<unsigned char>;

struct MailField {
    const char *name;
    uint16_t type;
};

// A field record for an editable field; its name follows the fixed part.
MailFormBytes mailFieldRecord(const MailField &field) {
    const std::size_t nameLength = std::strlen(field.name);
    VCDFIELD record{};
    record.signature = VCD_SIG_FIELD;
    record.length = static_cast<uint16_t>(ODSLength(ODS_CDFIELD) + nameLength);
    record.flags = 0x0002;  // editable
    record.dataType = field.type;
    record.listSeparator = 0x200E;
    record.fontId = 0x0100000A;
    record.nameLength = static_cast<uint16_t>(nameLength);
    MailFormBytes bytes(ODSLength(ODS_CDFIELD));
    void *to = bytes.data();
    ODSWriteMemory(&to, ODS_CDFIELD, &record, 1);
    bytes.insert(bytes.end(), field.name, field.name + nameLength);
    if (bytes.size() % 2 != 0) bytes.push_back(0);
    return bytes;
}

MailFormBytes mailFormRecord() {
    VCDFORM form{};
    form.signature = VCD_SIG_FORM;
    form.length = static_cast<uint8_t>(ODSLength(ODS_CDFORM));
    form.paperColor = 1;
    form.flags = 0x80;
    MailFormBytes bytes(ODSLength(ODS_CDFORM));
    void *to = bytes.data();
    ODSWriteMemory(&to, ODS_CDFORM, &form, 1);
    return bytes;
}

VSTATUS appendMailFormItem(VHANDLE note, const char *name, const MailFormBytes &value) {
    return VSFItemAppend(note, 0, name, static_cast<uint16_t>(std::strlen(name)),
                         VTYPE_COMPOSITE, value.data(), static_cast<uint32_t>(value.size()));
}

VSTATUS storeMailForm(VHANDLE db, const char *title, const std::vector<MailField> &fields) {
    NoteHandle note;
    VSTATUS st = VSFNoteCreate(db, &note.handle);
    const uint16_t formClass = VNOTE_CLASS_FORM;
    if (st == VNOERROR) st = VSFNoteSetInfo(note.handle, VNOTE_INFO_CLASS, &formClass);
    if (st == VNOERROR) st = VSFItemSetText(note.handle, "$TITLE", title, 0xFFFF);
    if (st == VNOERROR) st = appendMailFormItem(note.handle, "$Info", mailFormRecord());
    MailFormBytes body;
    for (const MailField &field : fields) {
        const MailFormBytes record = mailFieldRecord(field);
        body.insert(body.end(), record.begin(), record.end());
    }
    if (st == VNOERROR) st = appendMailFormItem(note.handle, "$Body", body);
    if (st == VNOERROR) st = VSFNoteUpdate(note.handle, 0);
    return st;
}

}  // namespace

VSTATUS storeMailForms(VHANDLE db) {
    std::vector<MailField> message = {
        {"From", VTYPE_TEXT},          {"SendTo", VTYPE_TEXT},        {"CopyTo", VTYPE_TEXT},
        {"BlindCopyTo", VTYPE_TEXT},   {"Subject", VTYPE_TEXT},       {"Body", VTYPE_COMPOSITE},
        {"ComposedDate", VTYPE_TIME},  {"PostedDate", VTYPE_TIME},    {"DeliveredDate", VTYPE_TIME},
        {"Categories", VTYPE_TEXT},    {"DeliveryPriority", VTYPE_TEXT},
        {"DeliveryReport", VTYPE_TEXT}, {"ReturnReceipt", VTYPE_TEXT}, {"Principal", VTYPE_TEXT},
        {"Recipients", VTYPE_TEXT},
    };
    VSTATUS st = storeMailForm(db, "Memo", message);
    if (st == VNOERROR) st = storeMailForm(db, "Reply", message);
    message.push_back({"FailedRecipients", VTYPE_TEXT});
    message.push_back({"FailureReasons", VTYPE_TEXT});
    if (st == VNOERROR) st = storeMailForm(db, "NonDelivery Report", message);
    return st;
}

}  // namespace vtool
