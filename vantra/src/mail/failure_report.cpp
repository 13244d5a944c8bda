/*
 * Composes the note that tells a sender which recipients failed and why. composeFailureReport
 * creates the note, gives it an id computed from the message's by reportId, builds the body from
 * the failures and the message's own items, then writes the header items. It does not save the
 * note; the caller holds it through `report`, also when an error is returned halfway.
 */
#include "mail/failure_report.h"

#include "vantra/vdb.h"
#include "vantra/vformat.h"
#include "vantra/vmail.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::mail {

namespace {

// Turns a message's universal id into its report's: a fixed change of the file part, so the two
// never meet and every try yields the same id.
UNID reportId(UNID message) {
    // XOR with a nonzero constant changes the word whatever its value, and needs no stored state:
    // a word of 1 becomes 0x4E445230 on every try.
    message.file.w[0] ^= 0x4E445231u;
    message.file.w[1] ^= 0x52504F54u;
    return message;
}

std::string timeText(const TIMEDATE &time) {
    char buffer[80];
    uint16_t length = 0;
    // A time that cannot be converted gives an empty string, so the report then shows "Posted: "
    // with nothing after it.
    if (ConvertTIMEDATEToText(nullptr, nullptr, &time, buffer, sizeof buffer - 1, &length) !=
        VNOERROR)
        return {};
    return std::string(buffer, length);
}

}  // namespace

VSTATUS composeFailureReport(VHANDLE message, VHANDLE db, const std::string &sender,
                             const std::string &router, const std::vector<Failure> &failures,
                             NoteHandle &report) {
    OID messageId{};
    VSTATUS st = VSFNoteGetInfo(message, VNOTE_INFO_OID, &messageId);
    if (st != VNOERROR || (st = VSFNoteCreate(db, &report.handle)) != VNOERROR) return st;
    OID oid{};
    if ((st = VSFNoteGetInfo(report.handle, VNOTE_INFO_OID, &oid)) != VNOERROR) return st;
    // Just the universal id is replaced; the other fields of the originator id stay as the new
    // note got them.
    oid.unid = reportId(messageId.unid);
    if ((st = VSFNoteSetInfo(report.handle, VNOTE_INFO_OID, &oid)) != VNOERROR) return st;

    const std::string subject = textOf(message, "Subject");
    std::vector<std::string> names, reasons;
    // Body text: NUL is the line break of stored text.
    std::string body = "Your message could not be delivered to:";
    body += '\0';
    for (const Failure &f : failures) {
        // Both lists grow together, so entry i of the names belongs to entry i of the reasons.
        names.push_back(f.name);
        reasons.push_back(f.reason);
        body += f.name + ": " + f.reason;
        body += '\0';
    }
    // The last failure already ended its line, so this second NUL leaves a blank line before the
    // subject.
    body += '\0';
    body += "Subject: " + subject;
    TIMEDATE posted;
    if (timeOf(message, "PostedDate", posted)) {
        body += '\0';
        body += "Posted: " + timeText(posted);
    }
    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    const uint16_t summary = VITEM_SUMMARY;
    const uint16_t nameFlags = VITEM_SUMMARY | VITEM_NAMES;
    // The chain stops at the first write that fails, with its status in `st`. Names or reasons too
    // long for one list value end it with VERR_LIST_TOO_BIG. The body gets no flags, which keeps
    // it out of the summary.
    if ((st = replaceText(report.handle, "Form", VMAIL_FAILURE_REPORT_FORM, summary)) != VNOERROR ||
        (st = replaceText(report.handle, "SendTo", sender, nameFlags)) != VNOERROR ||
        (st = replaceText(report.handle, "From", router.empty() ? "Mail Router" : router,
                          nameFlags)) != VNOERROR ||
        (st = replaceText(report.handle, "Subject", "Delivery failure: " + subject, summary)) !=
            VNOERROR ||
        (st = replaceText(report.handle, "Body", body, 0)) != VNOERROR ||
        (st = replaceTextList(report.handle, VMAIL_FAILED_RECIPIENTS, names, summary)) !=
            VNOERROR ||
        (st = replaceTextList(report.handle, VMAIL_FAILURE_REASONS, reasons, summary)) !=
            VNOERROR ||
        (st = replaceTime(report.handle, "PostedDate", now, summary)) != VNOERROR ||
        (st = replaceTime(report.handle, VMAIL_DELIVERED_DATE, now, summary)) != VNOERROR)
        return st;
    return VNOERROR;
}

}  // namespace vantra::mail
