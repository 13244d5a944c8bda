// vtool mail: send a memo, run one routing pass over this server's mail box, show a mail file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "identity/id_in_use.h"
#include "json_out.h"
#include "mail/body_text.h"
#include "mail/mail_box.h"
#include "mail/mail_notes.h"
#include "mail/router.h"
#include "note/live_documents.h"
#include "mail_file.h"
#include "prologue.h"
#include "tool_common.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

// Puts the mail library's sending, routing and mail box calls behind one command with five
// actions. Text from the command line goes through stored() on its way into a message, and item
// values go through shown() on their way out. A message that a routing pass gives up on stays in
// the mail box with a state, the failed recipients and the reasons; dead reads these items, and
// clearing them is what puts the message back in line for route. Exit status 1 can therefore mean
// that mail is stuck, not only that a call failed.
const char kUsage[] =
    "usage: vtool mail send TO SUBJECT BODY [--cc NAMES] [--bcc NAMES] [--id ID-FILE]\n"
    "       vtool mail route\n"
    "       vtool mail dead [--release NOTEID | --delete NOTEID]\n"
    "       vtool mail show MAILFILE [NOTEID]\n"
    "       vtool mail create-file MAILFILE --owner NAME [--title TEXT]\n"
    "send   deposits a memo from the ID in use into the mail box of the server named by the\n"
    "       setting MailServer (this server's own without it). TO, NAMES: names separated by\n"
    "       ',' or ';'. Line breaks in BODY are kept. --id sends as the ID in ID-FILE (below\n"
    "       the data directory; its password as for the settings' ID: the setting\n"
    "       KeyFilePasswordFile or the variable VANTRA_ID_PASSWORD) instead of the settings' ID.\n"
    "route  delivers every message in this server's mail.box to its recipients' mail files\n"
    "       (found in names.vsf) and prints what happened to each. Only an ID that may read\n"
    "       and remove every message routes (the server). Exit status 1 when a message is\n"
    "       dead or waits.\n"
    "dead   lists the messages the router gave up on (kept in mail.box, with the reasons);\n"
    "       --release lets the next pass try one again, --delete removes it.\n"
    "show   lists a mail file's messages (note id, date, from, subject), or shows one\n"
    "       message's headers and body (--json: one JSON value).\n"
    "create-file  creates the mail file MAILFILE for the person NAME: NAME and this server\n"
    "       are its managers, nobody else has access, and NAME's person document in names.vsf\n"
    "       gets it as MailFile (and this server as MailServer), so mail for NAME reaches it.\n";

int usage() {
    return usageError("mail", kUsage);
}

// Splits at ',' and ';', strips the spaces around each name and drops empty pieces: "Sales;
// Support,," gives "Sales" and "Support". Spaces within a name stay. A text of nothing but
// separators and spaces gives an empty list, which send checks for.
std::vector<std::string> splitNames(const char *text) {
    std::vector<std::string> names;
    std::string current;
    auto flush = [&] {
        // For " Sales " first is 1 and the last non-space is at 5, so 5 - 1 + 1 = 5 characters are
        // kept.
        const std::size_t first = current.find_first_not_of(' ');
        if (first != std::string::npos)
            names.push_back(
                stored(current.substr(first, current.find_last_not_of(' ') - first + 1)));
        current.clear();
    };
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == ',' || *p == ';')
            flush();
        else
            current += *p;
    }
    // The last name has no separator after it and would be lost without this call.
    flush();
    return names;
}

// Makes the ID file the one the process works as; it is opened with its password at once, so
// that only its holder sends as it.
int useIdFile(const char *file) {
    std::error_code ec;
    const std::string path = std::filesystem::absolute(file, ec).string();
    if (ec) return reportFailure("mail", file, VERR_ID_FILE_MISSING);
    // The order matters: the setting must name the new file before the ID in use is forgotten and
    // loaded again, or the load would go by the old setting. Loading here reports a wrong file or
    // password before any sending starts. The change holds for the rest of the process.
    VSTATUS st = OSSetEnvironmentVariable(vantra::identity::kServerKeyFileSetting, path.c_str());
    if (st != VNOERROR) return reportFailure("mail", file, st);
    vantra::identity::forgetIdInUse();
    std::shared_ptr<const vantra::identity::OpenedId> id;
    if ((st = vantra::identity::loadIdInUse(id)) != VNOERROR) return reportFailure("mail", file, st);
    return 0;
}

int send(const std::vector<char *> &args) {
    if (args.size() < 3) return usage();
    vantra::formula::MailRequest request;
    request.sendTo = splitNames(args[0]);
    const char *idFile = nullptr;
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (i + 1 >= args.size()) return usage();
        if (std::strcmp(args[i], "--cc") == 0)
            request.copyTo = splitNames(args[++i]);
        else if (std::strcmp(args[i], "--bcc") == 0)
            request.blindCopyTo = splitNames(args[++i]);
        else if (std::strcmp(args[i], "--id") == 0)
            idFile = args[++i];
        else
            return usage();
    }
    // Done only after all options have parsed, so that a usage mistake does not change the ID the
    // process works as.
    if (idFile != nullptr)
        if (int rc = useIdFile(idFile)) return rc;
    if (request.sendTo.empty()) {
        std::fputs("vtool mail: TO names nobody\n", stderr);
        return 2;
    }
    request.subject = stored(args[1]);
    request.body = stored(args[2]);
    // The string carries its own length, so a NUL inside does not cut the body short: two
    // one-letter lines stay 3 characters.
    for (char &c : request.body)  // stored text breaks lines with NUL
        if (c == '\n') c = '\0';
    VSTATUS st = vantra::mail::sendMessage(request);
    if (st != VNOERROR) return reportFailure("mail", "the message was not sent", st);
    std::printf("deposited in %s\n", vantra::mail::outgoingMailBoxPath().c_str());
    return 0;
}

int route() {
    vantra::mail::RouteReport report;
    VSTATUS st = vantra::mail::routeMailBox(report);
    // Singled out because the bare error would not tell the user that routing needs the server's
    // ID.
    if (VERR(st) == VERR_ACL_NO_READ) {
        reportFailure("mail", "routing", st);
        std::fputs("vtool mail: only an ID that may read and remove every message of mail.box "
                   "routes it (the server); a sender sees none of them\n",
                   stderr);
        return 1;
    }
    if (st != VNOERROR) return reportFailure("mail", "routing", st);
    for (const std::string &event : report.events) std::printf("%s\n", shown(event).c_str());
    std::printf("%u delivered, %u cop%s stored, %u failure report(s), %u dead, %u waiting\n",
                report.messages, report.copies, report.copies == 1 ? "y" : "ies", report.reports,
                report.dead, report.waiting);
    // Printed apart from this pass's dead, yet counted in the exit status: a pass that delivers 5
    // messages still ends with 1 while a message from an earlier pass stays dead.
    if (report.deadEarlier != 0)
        std::printf("%u dead from earlier passes (vtool mail dead)\n", report.deadEarlier);
    // Mail that did not go is a failure of the pass, whatever the reason.
    return report.dead + report.deadEarlier + report.waiting == 0 ? 0 : 1;
}

// A date item as shown: the platform's text, or ISO 8601 for --json.
std::string timeText(VHANDLE note, const char *item) {
    // A date that cannot be had gives an empty string, which the callers take as a sign to try
    // another item or to leave the header out.
    TIMEDATE t;
    if (!vantra::mail::timeOf(note, item, t)) return {};
    return jsonOutput() ? isoStampText(t) : stampText(t);
}

// The date a mail file shows for a message: delivered, else posted, else composed.
std::string messageDate(VHANDLE note) {
    for (const char *item : {VMAIL_DELIVERED_DATE, "PostedDate", "ComposedDate"}) {
        std::string text = timeText(note, item);
        if (!text.empty()) return text;
    }
    // The dash is a marker as well as display text: list compares with it to write null in JSON.
    return "-";
}

std::string shownItem(VHANDLE note, const char *item) {
    return shown(vantra::mail::textOf(note, item));
}

// Base 0 lets strtoull accept decimal, 0x hexadecimal and leading-0 octal: "26", "0x1A" and "032"
// all give 26. Zero, trailing characters and values above 32 bits are refused, and id is written
// only on success.
bool parseNoteId(const char *text, NOTEID &id) {
    // strtoull takes a minus sign and wraps the value around, so a leading one is refused up
    // front.
    if (*text == '\0' || *text == '-') return false;
    char *end = nullptr;
    // strtoull sets errno on overflow but does not clear it, so an older error would be taken for
    // this one.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFull) return false;
    id = static_cast<NOTEID>(value);
    return true;
}

int list(VHANDLE db) {
    TIMEDATE all;
    TimeConstant(2, &all);
    VHANDLE table = VNULLHANDLE;
    TIMEDATE until;
    VSTATUS st = VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, &until);
    // Having nothing to list is a normal answer: JSON readers still get a valid empty array, text
    // readers no lines.
    if (st == VERR_NO_MODIFIED) {
        if (jsonOutput()) std::printf("[]\n");
        return 0;
    }
    if (st != VNOERROR) return reportFailure("mail", "listing", st);
    NOTEID id = 0;
    Json json;
    json.array();
    // The flag is true for the first call, which starts the scan, and false from then on, so that
    // each further call goes on from the last id.
    for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE) {
        // The table can also carry ids flagged as deleted, which are not messages to show.
        if ((id & VNOTEID_DELETED) != 0) continue;
        vantra::mail::NoteHandle note;
        if (VSFNoteOpen(db, id, 0, &note.handle) != VNOERROR) continue;
        if (jsonOutput()) {
            const std::string date = messageDate(note.handle);
            json.object().fieldInt("noteId", id).key("date");
            if (date == "-")
                json.null();
            else
                json.text(date);
            json.field("from", shownItem(note.handle, "From"))
                .field("subject", shownItem(note.handle, "Subject"))
                .end();
        } else {
            std::printf("%u\t%s\t%s\t%s\n", id, messageDate(note.handle).c_str(),
                        shownItem(note.handle, "From").c_str(),
                        shownItem(note.handle, "Subject").c_str());
        }
    }
    // No guard object holds the table, so a return added inside the loop would have to free it as
    // well.
    IDDestroyTable(table);
    if (jsonOutput()) json.end().print();
    return 0;
}

int showOne(VHANDLE db, NOTEID id) {
    vantra::mail::NoteHandle note;
    VSTATUS st = VSFNoteOpen(db, id, 0, &note.handle);
    if (st != VNOERROR) return reportFailure("mail", "the message", st);
    const char *texts[] = {"Form",
                           "From",
                           "SendTo",
                           "CopyTo",
                           "BlindCopyTo",
                           "Subject",
                           "DeliveryPriority",
                           VMAIL_DEPOSITED_BY,
                           VMAIL_ROUTING_STATE};
    // Shared by both outputs, which therefore show the same items in the same order. Missing or
    // empty items are left out, so a JSON reader cannot count on a given name being there.
    std::vector<std::pair<std::string, std::string>> headers;
    for (const char *item : texts)
        if (std::string value = shownItem(note.handle, item); !value.empty())
            headers.emplace_back(item, std::move(value));
    for (const char *item : {"ComposedDate", "PostedDate", VMAIL_DELIVERED_DATE})
        if (std::string value = timeText(note.handle, item); !value.empty())
            headers.emplace_back(item, std::move(value));
    // The two lists pair up by position. A recipient without a matching reason is still shown:
    // with 2 names and 1 reason, the second gets an empty reason.
    const std::vector<std::string> failed =
        vantra::mail::textEntriesOf(note.handle, VMAIL_FAILED_RECIPIENTS);
    const std::vector<std::string> reasons =
        vantra::mail::textEntriesOf(note.handle, VMAIL_FAILURE_REASONS);
    const std::string body = shown(vantra::mail::bodyText(note.handle));
    if (jsonOutput()) {
        Json json;
        json.object();
        for (const auto &[name, value] : headers) json.field(name, value);
        json.key("failed").array();
        for (std::size_t i = 0; i < failed.size(); ++i)
            json.object()
                .field("name", shown(failed[i]))
                .field("reason", i < reasons.size() ? shown(reasons[i]) : "")
                .end();
        json.end().field("body", body).end().print();
        return 0;
    }
    for (const auto &[name, value] : headers) std::printf("%s: %s\n", name.c_str(), value.c_str());
    for (std::size_t i = 0; i < failed.size(); ++i)
        std::printf("Failed: %s: %s\n", shown(failed[i]).c_str(),
                    i < reasons.size() ? shown(reasons[i]).c_str() : "");
    std::printf("\n%s\n", body.c_str());
    return 0;
}

int show(const std::vector<char *> &args) {
    NOTEID id = 0;
    // Checked before the file is opened. Without a second argument id stays 0 and unused, as the
    // argument count decides between one message and the list.
    if (args.size() == 2 && !parseNoteId(args[1], id)) {
        std::fprintf(stderr, "vtool mail: \"%s\" is not a note id\n", args[1]);
        return 2;
    }
    vantra::mail::DbHandle db;
    VSTATUS st = MailOpenMessageFile(args[0], &db.handle);
    if (st != VNOERROR) return reportFailure("mail", args[0], st);
    return args.size() == 2 ? showOne(db.handle, id) : list(db.handle);
}

// The dead messages of the mail box: kept by the router, marked "Dead" by it.
int dead(const Args &args) {
    NOTEID id = 0;
    const bool release = args.size() == 2 && std::strcmp(args[0], "--release") == 0;
    const bool remove = args.size() == 2 && std::strcmp(args[0], "--delete") == 0;
    // The order of the tests matters: args[1] is parsed only once release or remove is true, and
    // both require two arguments. "dead --release" without an id thus ends in the usage text,
    // while no arguments at all lead to the listing below.
    if (!args.empty() && ((!release && !remove) || !parseNoteId(args[1], id))) return usage();
    vantra::mail::DbHandle box;
    VSTATUS st = vantra::mail::openMailBox(VMAIL_MAILBOX_PATH, box);
    if (st != VNOERROR) return reportFailure("mail", VMAIL_MAILBOX_PATH, st);
    if (remove) {
        if ((st = VSFNoteDelete(box.handle, id, VNOTE_DELETE_NOSTUB)) != VNOERROR)
            return reportFailure("mail", args[1], st);
        std::printf("deleted %u\n", id);
        return 0;
    }
    if (release) {
        vantra::mail::NoteHandle note;
        if ((st = VSFNoteOpen(box.handle, id, 0, &note.handle)) != VNOERROR)
            return reportFailure("mail", args[1], st);
        // Keeps messages that still wait for delivery out of this: only one the router has given
        // up on may lose its state.
        if (vantra::mail::textOf(note.handle, VMAIL_ROUTING_STATE) != "Dead") {
            std::fprintf(stderr, "vtool mail: message %u is not dead\n", id);
            return 1;
        }
        // The state marks the message as dead and the other two items describe the failed attempt,
        // so all three go together. This changes the open note alone; without the update below the
        // stored message would stay dead.
        for (const char *item : {VMAIL_ROUTING_STATE, VMAIL_FAILED_RECIPIENTS,
                                 VMAIL_FAILURE_REASONS})
            VSFItemDelete(note.handle, item, static_cast<uint16_t>(std::strlen(item)));
        if ((st = VSFNoteUpdate(note.handle, 0)) != VNOERROR)
            return reportFailure("mail", args[1], st);
        std::printf("released %u: the next routing pass tries it again\n", id);
        return 0;
    }
    std::vector<NOTEID> ids;
    if ((st = vantra::note::liveDocumentIds(box.handle, ids)) != VNOERROR)
        return reportFailure("mail", VMAIL_MAILBOX_PATH, st);
    // Messages in other states, and ones that do not open, are passed over without a word.
    for (NOTEID each : ids) {
        vantra::mail::NoteHandle note;
        if (VSFNoteOpen(box.handle, each, 0, &note.handle) != VNOERROR ||
            vantra::mail::textOf(note.handle, VMAIL_ROUTING_STATE) != "Dead")
            continue;
        std::printf("%u\t%s\t%s\n", each, shownItem(note.handle, "From").c_str(),
                    shownItem(note.handle, "Subject").c_str());
        const std::vector<std::string> failed =
            vantra::mail::textEntriesOf(note.handle, VMAIL_FAILED_RECIPIENTS);
        const std::vector<std::string> reasons =
            vantra::mail::textEntriesOf(note.handle, VMAIL_FAILURE_REASONS);
        for (std::size_t i = 0; i < failed.size(); ++i)
            std::printf("\t%s: %s\n", shown(failed[i]).c_str(),
                        i < reasons.size() ? shown(reasons[i]).c_str() : "");
    }
    return 0;
}

int routeAction(const Args &) {
    return route();
}

// Passes this command's usage text along, since mailCreateFile takes it as a parameter.
int createFile(const Args &args) {
    return mailCreateFile(kUsage, args);
}

// The numbers are the fewest and most arguments after the action's name. show reads args[0]
// unchecked and relies on its minimum of 1, as send does on its 3; the 5 of create-file are
// MAILFILE and two options with their values.
const Action kActions[] = {
    {"send", 3, 7, send},
    {"route", 0, 0, routeAction},
    {"dead", 0, 2, dead},
    {"show", 1, 2, show},
    {"create-file", 1, 5, createFile},
};

}  // namespace

int cmdMail(int argc, char **argv) {
    return runActions("mail", kUsage, kActions, argc, argv);
}

}  // namespace vtool
