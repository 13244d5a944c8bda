/* Mail messages, mail files and the router. Every call is thread-safe.

   A message is an ordinary document note. Its header items are named by number (VMAIL_ITEM_);
   each number stands for one item name and one value type: the two dates are time values
   (VTYPE_TIME, one 8-byte TIMEDATE), every other header item is text (VTYPE_TEXT) or, written
   through MailAddHeaderItemByHandle, a text list. An item number without a name gives
   VERR_MAIL_ITEM_NUMBER.

   Messages travel through "mail.box", a database of this platform in a server's data directory
   (its name has no ".vsf" ending, so a file search lists it under VSEARCH_CLASS_OTHER_DATABASE).
   Whoever sends deposits a copy there; the router of that server takes each message, finds every
   recipient in the address book "names.vsf" and stores a copy in the recipient's mail file. How
   the router resolves, delivers and reports is described in docs/platform.md ("Mail and
   routing"). */
#ifndef VANTRA_VMAIL_H
#define VANTRA_VMAIL_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Header item numbers and the items they name. */
#define VMAIL_ITEM_SENDTO 0             /* "SendTo" */
#define VMAIL_ITEM_COPYTO 1             /* "CopyTo" */
#define VMAIL_ITEM_FROM 2               /* "From" */
#define VMAIL_ITEM_SUBJECT 3            /* "Subject" */
#define VMAIL_ITEM_COMPOSED_DATE 4      /* "ComposedDate" (time) */
#define VMAIL_ITEM_POSTED_DATE 5        /* "PostedDate" (time) */
#define VMAIL_ITEM_BODY 6               /* "Body" */
#define VMAIL_ITEM_RECIPIENTS 9         /* "Recipients" */
#define VMAIL_ITEM_FORM 11              /* "Form": "Memo", "Reply" */
#define VMAIL_ITEM_BLINDCOPYTO 13       /* "BlindCopyTo" */
#define VMAIL_ITEM_DELIVERY_PRIORITY 14 /* "DeliveryPriority": "N", "L", "H" */
#define VMAIL_ITEM_DELIVERY_REPORT 15   /* "DeliveryReport": "B", "N", "C", "T" */
#define VMAIL_ITEM_CATEGORIES 18        /* "Categories" */
#define VMAIL_ITEM_RETURN_RECEIPT 23    /* "ReturnReceipt": "1" */

/* Items the router writes. */
#define VMAIL_DELIVERED_DATE "DeliveredDate"       /* time of delivery, in every delivered copy */
#define VMAIL_DEPOSITED_BY "$DepositedBy"          /* who really deposited the message */
#define VMAIL_FAILED_RECIPIENTS "FailedRecipients" /* in a failure report: the names */
#define VMAIL_FAILURE_REASONS "FailureReasons"     /* in a failure report: one reason per name */
#define VMAIL_ROUTING_STATE "RoutingState"         /* "Dead" for mail that cannot be delivered */

/* The router's database and the "Form" of a delivery failure report. */
#define VMAIL_MAILBOX_PATH "mail.box"
#define VMAIL_FAILURE_REPORT_FORM "NonDelivery Report"

/* ---- Messages ---- */

/* A new, unsaved document note in `db` (note id 0, a fresh originator id). */
VANTRA_API VSTATUS MailCreateMessage(VHANDLE db, VHANDLE *note);

/* Closes a message note without storing it (as VSFNoteClose). */
VANTRA_API VSTATUS MailCloseMessage(VHANDLE note);

/* Tells whether the header item is present (VERR_ITEM_NOT_FOUND, 0x222, when not) and, when
   `buffer` is not NULL, copies its value as text: a text as it is, the entries of a text list
   joined by ", ", a time in the form of ConvertTIMEDATEToText with its defaults. At most
   bufferSize - 1 bytes and a NUL are copied (a longer value is cut, never inside a character);
   `length` (may be NULL) receives the length copied. VERR_ITEM_TYPE for another value type. */
VANTRA_API VSTATUS MailGetMessageItem(VHANDLE note, uint16_t itemNumber, char *buffer,
                                      uint16_t bufferSize, uint16_t *length);

/* The first item of that number: its value's BLOCKID, type word and length (type word
   included), as VSFItemInfo gives them. Outputs may be NULL. VERR_ITEM_NOT_FOUND when absent. */
VANTRA_API VSTATUS MailGetMessageItemHandle(VHANDLE note, uint16_t itemNumber, VBLOCKID *value,
                                            uint16_t *type, uint32_t *length);

/* Appends the header item: `value` is the data after the type word, `length` bytes (a time item
   needs exactly 8: a TIMEDATE, words least significant byte first). Item flags: summary, plus
   names (VITEM_NAMES) for SendTo, CopyTo, From, Recipients and BlindCopyTo; "Body" is not a
   summary item. VERR_MAIL_BAD_VALUE for a time of another length or a NULL value with a length. */
VANTRA_API VSTATUS MailAddHeaderItem(VHANDLE note, uint16_t itemNumber, const void *value,
                                     uint16_t length);

/* Deletes every item of that number, then appends the new value as MailAddHeaderItem does. */
VANTRA_API VSTATUS MailReplaceHeaderItem(VHANDLE note, uint16_t itemNumber, const void *value,
                                         uint16_t length);

/* Appends a text-list item made with ListAllocate / ListAddEntry: `list` is the list's memory
   handle (with or without the type-word prefix), `length` its size in bytes (ListGetSize), and
   `flags` the item flags, kept as given (VITEM_SUMMARY, VITEM_SIGN, VITEM_NAMES). On success the
   note takes the list: the handle is freed and must not be used again. On failure the caller
   still owns it. VERR_MAIL_BAD_VALUE when the block does not hold a text list of that size, or
   for a time item. */
VANTRA_API VSTATUS MailAddHeaderItemByHandle(VHANDLE note, uint16_t itemNumber, VHANDLE list,
                                             uint16_t length, uint16_t flags);

/* ---- Mail files ---- */

/* Opens a mail file (any database) by local or network path, as VSFDbOpen. */
VANTRA_API VSTATUS MailOpenMessageFile(const char *path, VHANDLE *db);

/* Closes it, as VSFDbClose. */
VANTRA_API VSTATUS MailCloseMessageFile(VHANDLE db);

/* Local transfer: deposits a copy of the message (new originator id, "PostedDate" added when it
   has none) into this server's own "mail.box", created when missing; this server's router
   delivers it. The message itself is left open and unchanged. VERR_MAIL_NO_RECIPIENT when it
   names nobody in "Recipients", "SendTo", "CopyTo" or "BlindCopyTo". */
VANTRA_API VSTATUS MailTransferMessageLocal(VHANDLE note);

VANTRA_EXTERN_C_END

#endif
