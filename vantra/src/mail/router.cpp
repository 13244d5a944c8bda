/*
 * Empties the server's mail box by delivering its messages to the recipients' mail files.
 * routeMailBox opens the box, checks access, loads the directory and hands the message ids one by
 * one to a MessageRouter. For a message the router resolves the names, prepares one clean copy,
 * stores it once per mail file and reports failures to the depositor. The message is deleted last,
 * so one that is interrupted or must wait is still there for the next run. What happened is added
 * up in the shared RouteReport.
 */
#include "mail/router.h"

#include <map>

#include "mail/address_directory.h"
#include "mail/delivery.h"
#include "mail/failure_report.h"
#include "mail/mail_box.h"
#include "mail/mail_notes.h"
#include "note/live_documents.h"
#include "note/updated_by.h"
#include "vantra/vacl.h"
#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vmail.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::mail {

namespace {

constexpr const char *kDead = "Dead";

// Lives for one pass over the mail box. The directory, the report and the mail box handle belong
// to the caller and must outlive it.
class MessageRouter {
  public:
    MessageRouter(VHANDLE mailBox, const AddressDirectory &directory, RouteReport &report)
        : mailBox_(mailBox), directory_(directory), report_(report), me_(note::updaterName()) {
        // Read once, so that delivery dates and message ages in a pass share one clock reading.
        OSCurrentTIMEDATE(&now_);
    }

    void route(NOTEID id) {
        NoteHandle message;
        // Set before the open, so that a message that cannot be opened is still named in the
        // report. The subject is added once it can be read.
        label_ = "message " + std::to_string(id);
        const VSTATUS opened = VSFNoteOpen(mailBox_, id, 0, &message.handle);
        if (opened == VERR_NOTE_NOT_FOUND) return;  // routed meanwhile by another router
        if (opened != VNOERROR) return wait(statusText(opened));
        // The router's own marks count only on a note the router saved last: a depositor cannot
        // hide its identity or park a message by writing them itself.
        const std::string saver = lastSaver(message.handle);
        const bool mine = sameText(saver, me_);
        if (mine && textOf(message.handle, VMAIL_ROUTING_STATE) == kDead) {
            ++report_.deadEarlier;
            return;
        }
        // markDead saves the note, after which the last saver is the router itself. The real
        // depositor is then found in the item markDead wrote.
        std::string depositor = mine ? textOf(message.handle, VMAIL_DEPOSITED_BY) : "";
        if (depositor.empty()) depositor = saver;
        label_ =
            "message " + std::to_string(id) + " (\"" + textOf(message.handle, "Subject") + "\")";

        Resolution resolution;
        const std::vector<std::string> names = recipientsOf(message.handle);
        // The names share one Resolution, so the people and failures of the whole message are
        // gathered before anything is stored.
        for (const std::string &name : names) directory_.resolve(name, resolution);
        if (names.empty())
            resolution.failures.push_back({"(no recipient)", "The message names no recipient"});

        NoteHandle prepared;
        VSTATUS st = prepare(message.handle, depositor, prepared);
        if (st != VNOERROR) return wait(statusText(st));
        // A copy, because targets and the loop below add failures of their own.
        std::vector<Failure> failures = resolution.failures;
        std::string passingTrouble;
        uint32_t stored = 0;
        for (const auto &[path, people] : targets(resolution, failures)) {
            const DeliveryResult result = storeOnce(prepared.handle, path);
            if (result.outcome == Outcome::Delivered) {
                // A copy that an earlier run already stored counts as delivered but is not counted
                // again.
                if (!result.earlier) ++stored;
                continue;
            }
            // Passing trouble holds the message back only while it is young enough. After that it
            // falls through and becomes a failure like the others.
            if (result.outcome == Outcome::Retry && !tooOld(message.handle)) {
                passingTrouble = result.reason;
                continue;
            }
            // One mail file may serve several people, and each of them is named in the report.
            for (const std::string &person : people) failures.push_back({person, result.reason});
        }
        report_.copies += stored;
        // Failures are not reported yet while a target can still succeed. The next run works them
        // out again, so the sender gets one report with the final state.
        if (!passingTrouble.empty()) return wait(passingTrouble);
        // On false, reportFailures has already noted that the message waits or is dead, and it
        // must stay in the mail box.
        if (!failures.empty() && !reportFailures(message.handle, depositor, failures)) return;
        // Deleted only after copies and report are stored. If the note is already gone, the work
        // is done just the same.
        if ((st = VSFNoteDelete(mailBox_, id, VNOTE_DELETE_NOSTUB)) != VNOERROR &&
            st != VERR_NOTE_NOT_FOUND)
            return wait("it cannot be removed from the mail box: " + statusText(st));
        ++report_.messages;
        report_.events.push_back(
            label_ + ": delivered to " + std::to_string(stored) + " mail file(s)" +
            (failures.empty() ? ""
                              : ", " + std::to_string(failures.size()) + " failure(s) reported"));
    }

  private:
    // The copy every recipient gets: who deposited it, when it was delivered, and nothing that
    // tells one recipient who else got a blind copy.
    VSTATUS prepare(VHANDLE message, const std::string &depositor, NoteHandle &prepared) {
        // The changes go into a copy, so the message in the mail box keeps its full recipient list
        // for a later run.
        VSTATUS st = VSFNoteCopy(message, &prepared.handle);
        if (st != VNOERROR) return st;
        for (const char *item : {"BlindCopyTo", "Recipients", VMAIL_ROUTING_STATE,
                                 VMAIL_DEPOSITED_BY, VMAIL_DELIVERED_DATE})
            deleteItems(prepared.handle, item);
        if (!depositor.empty()) {
            // A "From" the message already has is kept. The depositor is recorded beside it, so a
            // reader can compare the two.
            if (textEntriesOf(prepared.handle, "From").empty() &&
                (st = replaceText(prepared.handle, "From", depositor,
                                  VITEM_SUMMARY | VITEM_NAMES)) != VNOERROR)
                return st;
            if ((st = replaceText(prepared.handle, VMAIL_DEPOSITED_BY, depositor,
                                  VITEM_SUMMARY | VITEM_NAMES)) != VNOERROR)
                return st;
        }
        return replaceTime(prepared.handle, VMAIL_DELIVERED_DATE, now_, VITEM_SUMMARY);
    }

    // Mail file path -> the people whose mail file it is (one copy per mail file).
    std::map<std::string, std::vector<std::string>> targets(const Resolution &resolution,
                                                            std::vector<Failure> &failures) {
        // Keyed by path: if two people share a mail file, there is one entry with both names and
        // one copy is stored.
        std::map<std::string, std::vector<std::string>> out;
        for (const Person *person : resolution.people) {
            std::string path, reason;
            if (mailFilePath(*person, path, reason))
                out[path].push_back(person->fullName);
            else
                failures.push_back({person->fullName, reason});
        }
        return out;
    }

    bool tooOld(VHANDLE message) {
        TIMEDATE added;
        // If the age cannot be read, the message counts as young and goes on waiting instead of
        // failing.
        if (VSFNoteGetInfo(message, VNOTE_INFO_ADDED, &added) != VNOERROR) return false;
        return TimeDateDifference(&now_, &added) > kRetrySeconds;
    }

    // Stores the failure report in the sender's mail file; true when the message is done.
    bool reportFailures(VHANDLE message, const std::string &depositor,
                        const std::vector<Failure> &failures) {
        // The report goes to whoever really deposited the message, not to a name it claims.
        const std::string sender =
            !depositor.empty() ? depositor : canonicalName(textOf(message, "From"));
        std::string reason, path;
        // Checked first, so that a report that cannot be delivered does not produce another
        // report.
        if (sameText(textOf(message, "Form"), VMAIL_FAILURE_REPORT_FORM))
            return markDead(message, depositor, failures, "A failure report is not reported");
        if (sender.empty())
            return markDead(message, depositor, failures, "The sender is not known");
        // `reason` serves both lookups, and the second runs only when the first has found a
        // person.
        const Person *person = directory_.findPerson(sender, reason);
        if (person == nullptr || !mailFilePath(*person, path, reason))
            return markDead(message, depositor, failures,
                            "The sender \"" + sender + "\" cannot be reached: " + reason);
        NoteHandle report;
        VSTATUS st =
            composeFailureReport(message, mailBox_, person->fullName, me_, failures, report);
        if (st != VNOERROR) {
            wait(statusText(st));
            return false;
        }
        const DeliveryResult result = storeOnce(report.handle, path);
        // The same rule as for recipients: wait while the message is young. The copies already
        // stored are recognised by the next run and not stored twice.
        if (result.outcome == Outcome::Retry && !tooOld(message)) {
            wait(result.reason);
            return false;
        }
        // Reached by a final refusal and by passing trouble that has lasted too long.
        if (result.outcome != Outcome::Delivered)
            return markDead(message, depositor, failures,
                            "The failure report cannot be stored: " + result.reason);
        ++report_.reports;
        return true;
    }

    // Keeps the message in the mail box, marked dead with every reason; false (not done).
    bool markDead(VHANDLE message, const std::string &depositor, std::vector<Failure> failures,
                  const std::string &why) {
        // `failures` is passed by value, so this extra entry does not reach the caller's list.
        failures.push_back({"(sender)", why});
        // Two lists in step: the reason at a position belongs to the name at the same position.
        std::vector<std::string> names, reasons;
        for (const Failure &f : failures) {
            names.push_back(f.name);
            reasons.push_back(f.reason);
        }
        // Each step runs only if the one before succeeded, and nothing is saved until the update
        // at the end. A failure on the way therefore leaves the stored message unmarked.
        VSTATUS st = replaceText(message, VMAIL_ROUTING_STATE, kDead, VITEM_SUMMARY);
        if (st == VNOERROR && !depositor.empty())
            st = replaceText(message, VMAIL_DEPOSITED_BY, depositor, VITEM_SUMMARY | VITEM_NAMES);
        if (st == VNOERROR)
            st = replaceTextList(message, VMAIL_FAILED_RECIPIENTS, names, VITEM_SUMMARY);
        if (st == VNOERROR)
            st = replaceTextList(message, VMAIL_FAILURE_REASONS, reasons, VITEM_SUMMARY);
        // The save also makes the router the last saver, which route requires before it believes
        // the mark.
        if (st == VNOERROR) st = VSFNoteUpdate(message, 0);
        if (st != VNOERROR) {
            wait("it cannot be marked dead: " + statusText(st));
            return false;
        }
        ++report_.dead;
        report_.events.push_back(label_ + ": dead, kept in the mail box: " + why);
        return false;
    }

    // Changes nothing in the mail box: the message stays as it is, and the next run tries it
    // again.
    void wait(const std::string &reason) {
        ++report_.waiting;
        report_.events.push_back(label_ + ": waits: " + reason);
    }

    VHANDLE mailBox_;
    const AddressDirectory &directory_;
    RouteReport &report_;
    std::string me_;
    TIMEDATE now_{};
    std::string label_;
};

}  // namespace

VSTATUS routeMailBox(RouteReport &report) {
    DbHandle mailBox;
    // The handle closes itself on every return below, and it is declared before the router, which
    // uses it until the end.
    VSTATUS st = openMailBox(VMAIL_MAILBOX_PATH, mailBox);
    if (st != VNOERROR) return st;
    // Routing reads and removes every message: a sender would see none and route nothing.
    uint16_t level = ACL_LEVEL_NOACCESS;
    if ((st = VSFDbAccessGet(mailBox.handle, &level, nullptr)) != VNOERROR) return st;
    if (level < ACL_LEVEL_EDITOR) return VERR_ACL_NO_READ;
    // Loaded once and shared by the whole pass, so the messages are resolved against the same
    // directory.
    AddressDirectory directory;
    if ((st = directory.load()) != VNOERROR) return st;
    std::vector<NOTEID> ids;
    // The ids are collected before routing starts, because route deletes notes along the way. A
    // message deposited later is left for the next run.
    if ((st = note::liveDocumentIds(mailBox.handle, ids)) != VNOERROR) return st;
    MessageRouter router(mailBox.handle, directory, report);
    // route returns no status, so trouble with one message does not keep the others from being
    // routed.
    for (NOTEID message : ids) router.route(message);  // in deposit order
    return VNOERROR;
}

}  // namespace vantra::mail
