// Header and body items of messages.
#include "zkmail/mail_items.h"

#include <cstring>
#include <initializer_list>

#include "vantra/vlist.h"
#include "vantra/vmail.h"
#include "vantra/vmem.h"
#include "vantra/vnames.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkcomp/compconvert.h"
#include "zkconv/engine/engine.h"
#include "zkconv/types/format.h"

namespace {

// Success becomes ZKSUCCESS and a failure its VERR code, so callers can compare results with one
// success value.
uint32_t itemStatus(VSTATUS status) {
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// The item name of a header item number the mail calls write by name.
const char *itemName(uint16_t itemNumber) {
    switch (itemNumber) {
        case VMAIL_ITEM_SENDTO:
            return "SendTo";
        case VMAIL_ITEM_COPYTO:
            return "CopyTo";
        case VMAIL_ITEM_FROM:
            return "From";
        case VMAIL_ITEM_SUBJECT:
            return "Subject";
        case VMAIL_ITEM_BODY:
            return "Body";
        case VMAIL_ITEM_RECIPIENTS:
            return "Recipients";
        case VMAIL_ITEM_BLINDCOPYTO:
            return "BlindCopyTo";
        // Every number not listed above ends here, not only categories. A new item number needs
        // its own case, or its value would be written to, or deleted from, "Categories".
        default:
            return "Categories";
    }
}

// Items holding people's names; _PutMailItem adds the names flag to them.
bool isAddress(uint16_t itemNumber) {
    return itemNumber == VMAIL_ITEM_SENDTO || itemNumber == VMAIL_ITEM_COPYTO ||
           itemNumber == VMAIL_ITEM_BLINDCOPYTO || itemNumber == VMAIL_ITEM_FROM ||
           itemNumber == VMAIL_ITEM_RECIPIENTS;
}

// 0 when the message holds the item, ZKFAIL_NOT_FOUND when not, else the platform's status.
uint32_t presence(VHANDLE note, uint16_t itemNumber) {
    // Asks without a buffer, as only the status matters.
    const VSTATUS status = MailGetMessageItem(note, itemNumber, nullptr, 0, nullptr);
    if (VERR(status) == VERR_ITEM_NOT_FOUND) return ZKFAIL_NOT_FOUND;
    return itemStatus(status);
}

// Deletes every item of the name, since one call removes one of them. "Not found" is the normal
// end, so a note without the item also gives ZKSUCCESS.
uint32_t deleteAll(VHANDLE note, const char *name) {
    const auto length = static_cast<uint16_t>(std::strlen(name));
    for (;;) {
        const VSTATUS status = VSFItemDelete(note, name, length);
        if (VERR(status) == VERR_ITEM_NOT_FOUND) return ZKSUCCESS;
        if (status != VNOERROR) return VERR(status);
    }
}

// Null and "" both count as no value given.
bool isEmpty(const char *text) {
    return text == nullptr || text[0] == '\0';
}

// Hands a filled text list to the note as the header item; the list is freed when it is not
// taken.
uint32_t addList(VHANDLE note, uint16_t itemNumber, VHANDLE list, uint16_t flags) {
    const void *locked = OSLockObject(list);
    const uint32_t size = locked != nullptr ? ListGetSize(locked, VFALSE) : 0;
    if (locked != nullptr) OSUnlockObject(list);
    // The size is passed as 16 bits, so a larger list is refused instead of being cut to a wrong
    // size.
    VSTATUS status =
        size <= UINT16_MAX
            ? MailAddHeaderItemByHandle(note, itemNumber, list, static_cast<uint16_t>(size), flags)
            : VERR_LIST_TOO_BIG;
    // A note that took the list owns it, so it is freed only on failure. Callers must not free it
    // after this call in either case.
    if (status != VNOERROR) OSMemFree(list);
    return itemStatus(status);
}

// The names of an address text, split at the accepted separators, leading blanks skipped.
uint32_t addressList(SESSION *session, const char *text, VHANDLE *list) {
    // On success the caller owns the list. The failures further down free it before returning.
    if (const VSTATUS status = ListAllocate(VFALSE, list); status != VNOERROR) return VERR(status);
    char separators[ZKI_LIST_ALLOW_DELIM_SIZE];
    // The accepted separators come from the session's format, so the same text can split
    // differently in another session.
    GetListAllowDelim(&session->format, separators);
    const char *p = text;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t') ++p;
        // The name runs to the next separator or to the end of the text. Blanks before a separator
        // stay part of the name.
        const std::size_t length = std::strcspn(p, separators);
        if (length > UINT16_MAX) {
            OSMemFree(*list);
            return ZKFAIL_OVERFLOW;
        }
        // Empty names are dropped. With a comma as separator, "Ann, ,Bob" gives "Ann" and "Bob":
        // the blank in the middle is skipped and leaves length 0.
        if (length > 0)
            if (const VSTATUS status =
                    ListAddEntry(*list, VFALSE, p, static_cast<uint16_t>(length));
                status != VNOERROR) {
                OSMemFree(*list);
                return VERR(status);
            }
        p += length;
        // Steps over the separator but not over the final NUL, which must still end the loop.
        if (*p != '\0') ++p;
    }
    return ZKSUCCESS;
}

// Writes "Body" by converting to a composite. A composite handle wins over text, so the text may
// be null when a handle is given.
uint32_t writeBody(SESSION *session, DOCUMENT *document, const char *text, ZKHANDLE composite,
                   uint16_t itemFlags) {
    // The item flags go into a copy of the format, so they do not stay set in the session for
    // later conversions.
    ZKIVALUEFORMAT format = session->format;
    format.itemFlags = itemFlags;
    if (composite != ZKNULLHANDLE)
        return ZKICompConvert(session, &document->comp, ZKTYPE_COMPOSITE, sizeof composite,
                              &composite, ZKTYPE_COMPOSITE, 0, nullptr, nullptr, "Body",
                              CONVF_WRITE_ITEM, &format);
    return ZKICompConvert(session, &document->comp, ZKTYPE_TEXT,
                          static_cast<uint32_t>(std::strlen(text)), text, ZKTYPE_COMPOSITE, 0,
                          nullptr, nullptr, "Body", CONVF_WRITE_ITEM, &format);
}

// The names of one address item of a message, in canonical form where they can be made so (a
// name that cannot is kept as it is), into the list; the first equal to `leaveOut` is passed over
// once.
class RecipientCollector {
  public:
    // Keeps both arguments as they are: the caller still owns the list, and leaveOut must outlive
    // the collector. It has to be canonical already, because names are compared after being made
    // canonical.
    RecipientCollector(VHANDLE list, const char *leaveOut) : list_(list), leaveOut_(leaveOut) {}

    uint32_t add(const char *name, uint32_t length) {
        if (length == 0) return ZKSUCCESS;
        char canonical[ZKMAXLEN_USER_NAME];
        const char *entry = name;
        uint32_t entryLength = length;
        // The stored name has no terminating NUL, so it is copied and terminated first. The strict
        // comparison keeps one byte free for the NUL; a longer name is listed as it is.
        if (length < sizeof canonical) {
            char plain[ZKMAXLEN_USER_NAME];
            std::memcpy(plain, name, length);
            plain[length] = '\0';
            if (DNCanonicalize(0, nullptr, plain, canonical, sizeof canonical, nullptr) ==
                VNOERROR) {
                entry = canonical;
                entryLength = static_cast<uint32_t>(std::strlen(canonical));
            }
        }
        // The comparison is byte for byte, case included. Only the first match is dropped, so a
        // user named twice in the source is still listed once.
        if (leaveOut_ != nullptr && !leftOut_ && entryLength == std::strlen(leaveOut_) &&
            std::memcmp(entry, leaveOut_, entryLength) == 0) {
            leftOut_ = true;
            return ZKSUCCESS;
        }
        // Counts the names kept, not the one left out, so a count of 0 means nobody remains to
        // write to.
        ++count_;
        return itemStatus(ListAddEntry(list_, VFALSE, entry, static_cast<uint16_t>(entryLength)));
    }

    // Every name of a stored text or text list (canonical little-endian layout, checked against
    // its end); other types name nobody.
    uint32_t addValue(uint16_t type, const unsigned char *data, uint32_t length) {
        // A plain text value is one name and is not split at separators.
        if (type == VTYPE_TEXT) return add(reinterpret_cast<const char *>(data), length);
        if (type != VTYPE_TEXT_LIST || length < 2) return ZKSUCCESS;
        // The list starts with a 16-bit entry count, then one 16-bit length per entry, then the
        // texts without gaps. The bytes are combined by hand, low byte first, so alignment and the
        // machine's byte order play no part.
        const uint32_t entries = data[0] | data[1] << 8;
        uint32_t offset = 2 + 2 * entries;
        // Checked before the length table is read. It also keeps the subtraction in the loop from
        // going below zero.
        if (offset > length) return ZKFAIL_BAD_FORMAT;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t entryLength = data[2 + 2 * i] | data[3 + 2 * i] << 8;
            // For "Ann" and "Bo" the value is 11 bytes and the texts start at 2 + 2 * 2 = 6. The
            // entry of 3 fits the 5 bytes left and moves the offset to 9; the entry of 2 fits
            // exactly.
            if (entryLength > length - offset) return ZKFAIL_BAD_FORMAT;
            if (const uint32_t status =
                    add(reinterpret_cast<const char *>(data + offset), entryLength);
                status != ZKSUCCESS)
                return status;
            offset += entryLength;
        }
        return ZKSUCCESS;
    }

    uint32_t count() const { return count_; }

  private:
    VHANDLE list_;
    const char *leaveOut_;
    bool leftOut_ = false;
    uint32_t count_ = 0;
};

// Feeds one address item of the source to the collector. An absent item adds nobody and is no
// error, since a message need not have all of them.
uint32_t collectItem(VHANDLE source, uint16_t itemNumber, RecipientCollector &collector) {
    VBLOCKID value{};
    uint16_t type = 0;
    uint32_t length = 0;
    const VSTATUS found = MailGetMessageItemHandle(source, itemNumber, &value, &type, &length);
    if (VERR(found) == VERR_ITEM_NOT_FOUND) return ZKSUCCESS;
    if (found != VNOERROR) return VERR(found);
    const auto *pool = static_cast<const unsigned char *>(OSLockObject(value.pool));
    if (pool == nullptr) return ZKFAIL_PROGRAM;
    // The first two bytes are the type word, which addValue gets separately. The names are read
    // from the locked pool, so the unlock follows the collecting, also when that failed.
    const uint32_t status =
        length >= 2 ? collector.addValue(type, pool + value.offset + 2, length - 2) : ZKSUCCESS;
    OSUnlockObject(value.pool);
    return status;
}

}  // namespace

extern "C" {

uint32_t ZKIMailPutValue(VHANDLE note, uint16_t itemNumber, const void *value, uint16_t length) {
    const uint32_t present = presence(note, itemNumber);
    if (present == ZKFAIL_NOT_FOUND)
        return itemStatus(MailAddHeaderItem(note, itemNumber, value, length));
    if (present != ZKSUCCESS) return present;
    // An empty value leaves a present item untouched, while the add above writes an empty one when
    // the item is absent.
    return length == 0 ? ZKSUCCESS
                       : itemStatus(MailReplaceHeaderItem(note, itemNumber, value, length));
}

// Unlike ZKIMailPutValue, an empty value is passed on here as well.
uint32_t ZKIMailReplaceValue(VHANDLE note, uint16_t itemNumber, const void *value,
                             uint16_t length) {
    return itemStatus(MailReplaceHeaderItem(note, itemNumber, value, length));
}

uint32_t _PutMailItem(SESSION *session, DOCUMENT *document, const ZKMAIL *mail, uint16_t itemNumber,
                      uint32_t flags) {
    const VHANDLE note = document->comp.note;
    const uint32_t present = presence(note, itemNumber);
    if (present != ZKSUCCESS && present != ZKFAIL_NOT_FOUND) return present;
    const char *text = nullptr;
    ZKHANDLE composite = ZKNULLHANDLE;
    // Picks the value for the item. Numbers without a case keep a null text and are handled below
    // as having no value.
    switch (itemNumber) {
        case VMAIL_ITEM_SENDTO:
            text = mail->sendTo;
            break;
        case VMAIL_ITEM_COPYTO:
            text = mail->copyTo;
            break;
        case VMAIL_ITEM_BLINDCOPYTO:
            text = mail->blindCopyTo;
            break;
        case VMAIL_ITEM_SUBJECT:
            text = mail->subject;
            break;
        case VMAIL_ITEM_BODY:
            composite = mail->bodyComposite;
            text = mail->body;
            break;
        default:
            break;
    }
    const char *name = itemName(itemNumber);
    // Header items are summary items. The body uses its own flags further down.
    uint16_t itemFlags = VITEM_SUMMARY;
    if ((flags & ZKI_MAILITEM_SIGN) != 0) itemFlags |= VITEM_SIGN;
    if (isAddress(itemNumber)) itemFlags |= VITEM_NAMES;
    // No value was given. A present item wins over the special cases below, which is how a copied
    // message keeps its send-to without a record, while a new one fails with ZKFAIL_NO_RECIPIENT.
    if (composite == ZKNULLHANDLE && isEmpty(text)) {
        if (present == ZKSUCCESS) return ZKSUCCESS;
        if (itemNumber == VMAIL_ITEM_SENDTO) return ZKFAIL_NO_RECIPIENT;
        if (itemNumber == VMAIL_ITEM_COPYTO || itemNumber == VMAIL_ITEM_CATEGORIES)
            return itemStatus(VSFItemAppend(note, itemFlags, name,
                                            static_cast<uint16_t>(std::strlen(name)), VTYPE_TEXT,
                                            "", 0));
        return ZKSUCCESS;
    }
    // The steps below add items and do not replace them, so the old ones have to go first or the
    // message would hold both.
    if (present == ZKSUCCESS)
        if (const uint32_t status = deleteAll(note, name); status != ZKSUCCESS) return status;
    switch (itemNumber) {
        case VMAIL_ITEM_FROM:
        case VMAIL_ITEM_SUBJECT:
            return itemStatus(VSFItemAppend(note, itemFlags, name,
                                            static_cast<uint16_t>(std::strlen(name)), VTYPE_TEXT,
                                            text, static_cast<uint32_t>(std::strlen(text))));
        case VMAIL_ITEM_BODY: {
            // The body is no summary item; it is signed and sealed as asked.
            uint16_t bodyFlags = 0;
            if ((flags & ZKI_MAILITEM_SIGN) != 0) bodyFlags |= VITEM_SIGN;
            if ((flags & ZKI_MAILITEM_SEAL) != 0) bodyFlags |= VITEM_SEAL;
            return writeBody(session, document, text, composite, bodyFlags);
        }
        // The address items come here and are stored as a list of names, even when there is just
        // one.
        default: {
            VHANDLE list = 0;
            if (const uint32_t status = addressList(session, text, &list); status != ZKSUCCESS)
                return status;
            return addList(note, itemNumber, list, itemFlags);
        }
    }
}

// Collects all names before touching the target, so a source that cannot be read or leaves no name
// does not cost the target its present item.
uint32_t _PutMailRecipients(VHANDLE source, VHANDLE target, uint16_t itemNumber,
                            const char *leaveOut, ZKIMailAddressees addressees) {
    char canonicalLeaveOut[ZKMAXLEN_USER_NAME];
    if (leaveOut != nullptr) {
        // The collector compares canonical names, so the name to leave out needs the same form.
        // Here a failure ends the call, unlike for a collected name, which is then kept as it is.
        if (const VSTATUS status = DNCanonicalize(0, nullptr, leaveOut, canonicalLeaveOut,
                                                  sizeof canonicalLeaveOut, nullptr);
            status != VNOERROR)
            return VERR(status);
        leaveOut = canonicalLeaveOut;
    }
    VHANDLE list = 0;
    if (const VSTATUS status = ListAllocate(VFALSE, &list); status != VNOERROR) return VERR(status);
    RecipientCollector collector(list, leaveOut);
    // The order sets the order of the names written, and also which occurrence of leaveOut is
    // dropped: one in send-to goes before one in copy-to.
    for (const uint16_t item : {VMAIL_ITEM_SENDTO, VMAIL_ITEM_COPYTO, VMAIL_ITEM_BLINDCOPYTO}) {
        // Blind copies stay unknown to everyone else, also to those answering everyone.
        if (item == VMAIL_ITEM_BLINDCOPYTO && addressees == ZKIMailAddressees::Visible) continue;
        // The list still belongs to this function, so each early return up to addList has to free
        // it.
        if (const uint32_t status = collectItem(source, item, collector); status != ZKSUCCESS) {
            OSMemFree(list);
            return status;
        }
    }
    if (collector.count() == 0) {
        OSMemFree(list);
        return ZKFAIL_NO_RECIPIENT;
    }
    if (const uint32_t status = deleteAll(target, itemName(itemNumber)); status != ZKSUCCESS) {
        OSMemFree(list);
        return status;
    }
    // addList takes over the list, freeing it itself on failure, so nothing is freed after this
    // call.
    return addList(target, itemNumber, list, 0);
}

}  // extern "C"
