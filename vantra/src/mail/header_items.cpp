/*
 * Maps mail header item numbers to the item's name, value kind and flags through a constant table
 * that headerItem searches from the top.
 */
#include "mail/header_items.h"

#include <array>

#include "vantra/vmail.h"
#include "vantra/vnote.h"

namespace vantra::mail {

namespace {

constexpr uint16_t kSummary = VITEM_SUMMARY;
// Items that hold names of people or servers carry the names flag besides the summary flag.
constexpr uint16_t kNames = VITEM_SUMMARY | VITEM_NAMES;

// One table row. The array size is written out: a row too many does not compile, while a size too
// large would add rows with number 0 and a null name.
struct Numbered {
    uint16_t number;
    HeaderItem item;
};

// Bodies can be long, so "Body" stays out of the summary that views and searches read.
constexpr std::array<Numbered, 14> kItems{{
    {VMAIL_ITEM_SENDTO, {"SendTo", false, kNames}},
    {VMAIL_ITEM_COPYTO, {"CopyTo", false, kNames}},
    {VMAIL_ITEM_FROM, {"From", false, kNames}},
    {VMAIL_ITEM_SUBJECT, {"Subject", false, kSummary}},
    {VMAIL_ITEM_COMPOSED_DATE, {"ComposedDate", true, kSummary}},
    {VMAIL_ITEM_POSTED_DATE, {"PostedDate", true, kSummary}},
    {VMAIL_ITEM_BODY, {"Body", false, 0}},
    {VMAIL_ITEM_RECIPIENTS, {"Recipients", false, kNames}},
    {VMAIL_ITEM_FORM, {"Form", false, kSummary}},
    {VMAIL_ITEM_BLINDCOPYTO, {"BlindCopyTo", false, kNames}},
    {VMAIL_ITEM_DELIVERY_PRIORITY, {"DeliveryPriority", false, kSummary}},
    {VMAIL_ITEM_DELIVERY_REPORT, {"DeliveryReport", false, kSummary}},
    {VMAIL_ITEM_CATEGORIES, {"Categories", false, kSummary}},
    {VMAIL_ITEM_RETURN_RECEIPT, {"ReturnReceipt", false, kSummary}},
}};

}  // namespace

// The pointer leads into the static table, so it stays valid for the whole run and is not the
// caller's to free.
const HeaderItem *headerItem(uint16_t number) {
    for (const Numbered &n : kItems)
        if (n.number == number) return &n.item;
    return nullptr;
}

}  // namespace vantra::mail
