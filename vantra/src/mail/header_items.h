// The mail header items by number: the item each number stands for and how it is written.
#pragma once

#include <cstdint>

namespace vantra::mail {

struct HeaderItem {
    const char *name;
    bool isTime;     // a TIMEDATE value; every other header item is text
    uint16_t flags;  // item flags MailAddHeaderItem writes
};

// The item of that number; null for a number that names no item.
const HeaderItem *headerItem(uint16_t number);

}  // namespace vantra::mail
