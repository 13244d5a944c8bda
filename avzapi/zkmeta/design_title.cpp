// Design titles: splitting a stored "$TITLE" into name, menu name, cascade name and hidden mark,
// and building and writing one from those parts.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkmeta/design.h"
#include "zktext/kmbcs_split.h"

namespace {

constexpr char kTitle[] = "$TITLE";
// The length leaves out the terminating zero, because the item calls take the name with an
// explicit length.
constexpr uint16_t kTitleLength = sizeof kTitle - 1;

// A part is a pointer and a length into bytes owned elsewhere, without a terminator. The cast
// keeps only the low 16 bits, so callers pass at most 0xFFFF.
ZKITITLEPART part(const char *text, std::size_t length) {
    return {text, static_cast<uint16_t>(length)};
}

const char *find(ZKITITLEPART in, char c) {
    return static_cast<const char *>(std::memchr(in.text, c, in.length));
}

// A first element "Menu\Cascade" split at its first backslash; false without one.
bool splitMenu(ZKITITLEPART first, ZKITITLE *title) {
    // Only the first backslash splits: "A\B\C" gives menu "A" and cascade "B\C".
    const char *slash = find(first, '\\');
    if (slash == nullptr) return false;
    title->menu = part(first.text, slash - first.text);
    title->cascade = part(slash + 1, first.text + first.length - slash - 1);
    return true;
}

void trimBlanks(ZKITITLEPART &in) {
    while (in.length > 0 && in.text[0] == ' ') {
        ++in.text;
        --in.length;
    }
    while (in.length > 0 && in.text[in.length - 1] == ' ') --in.length;
}

uint16_t readWord(const unsigned char *bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The entries of a canonical text list; false when the layout does not fit its length.
bool listEntries(const unsigned char *value, uint32_t length, ZKITITLEPART *first,
                 ZKITITLEPART *last, uint16_t *count) {
    if (length < 2) return false;
    *count = readWord(value);
    // The layout is a count word, one length word for each entry, then the texts back to back.
    // With 65535 entries the header alone is 131072 bytes, which is why it is held in 32 bits.
    const uint32_t header = 2u + 2u * *count;
    if (header > length) return false;
    uint32_t offset = header;
    for (uint16_t i = 0; i < *count; ++i) {
        const uint16_t entry = readWord(value + 2 + 2 * i);
        // Here offset is at most length, so the subtraction cannot wrap. For {"Memo", "M"}, 11
        // bytes with a header of 6, "Memo" takes 4 of the 5 bytes left and "M" the last one.
        if (entry > length - offset) return false;
        const ZKITITLEPART text = part(reinterpret_cast<const char *>(value) + offset, entry);
        if (i == 0) *first = text;
        *last = text;
        offset += entry;
    }
    return true;
}

bool holdsAny(const char *text, const char *characters) {
    return text != nullptr && std::strpbrk(text, characters) != nullptr;
}

const char *noneIfEmpty(const char *text) {
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

bool isWhite(char c) {
    return c == ' ' || c == '\t';
}

char *copyPart(ZKITITLEPART in) {
    char *copy = static_cast<char *>(std::malloc(in.length + 1u));
    if (copy == nullptr) return nullptr;
    if (in.length > 0) std::memcpy(copy, in.text, in.length);
    copy[in.length] = '\0';
    return copy;
}

// Appends `length` bytes to the title being built, refusing what would reach the limit.
bool append(char *out, std::size_t &used, const char *text, std::size_t length) {
    // The length must stay below the room left so that the terminator fits too: on an empty buffer
    // 129 bytes are accepted and 130 refused. A refusal leaves out and used as they were.
    if (length >= ZKMAXLEN_DESIGN_NAME - used) return false;
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
    return true;
}

// The built title as "$TITLE": one text, or a text list of its '|' parts (white space after each
// '|' skipped).
VSTATUS writeTitle(VHANDLE note, const char *title, bool oneText) {
    if (oneText || std::strchr(title, '|') == nullptr)
        return VSFItemSetText(note, kTitle, title, static_cast<uint16_t>(std::strlen(title)));
    // Repeats until a delete fails, so several items of this name would all be gone before the
    // first part is appended.
    while (VSFItemDelete(note, kTitle, kTitleLength) == VNOERROR) {
    }
    const char *start = title;
    for (;;) {
        const char *bar = std::strchr(start, '|');
        const std::size_t length = bar != nullptr ? bar - start : std::strlen(start);
        const VSTATUS status =
            VSFItemAppendTextList(note, kTitle, start, static_cast<uint16_t>(length), VTRUE);
        if (status != VNOERROR || bar == nullptr) return status;
        start = bar + 1;
        while (isWhite(*start)) ++start;
    }
}

}  // namespace

extern "C" {

// Finds the first element and the name according to the value's type, takes menu and cascade from
// the first element, then strips the hidden mark and the outer blanks. The resulting parts point
// into value, so they can be used only as long as it stays in place.
uint32_t ParseTitle(const void *value, uint32_t length, uint16_t type, ZKITITLE *title) {
    *title = ZKITITLE{};
    const char *text = static_cast<const char *>(value);
    title->name = title->menu = title->cascade = part(text, 0);
    if (length == 0) return ZKSUCCESS;
    bool menuFound = false;
    if (type == VTYPE_TEXT) {
        // Part lengths are 16 bits wide, so a longer text is cut at 65535 bytes instead of
        // wrapping round to a small length.
        const ZKITITLEPART whole = part(text, length > 0xFFFF ? 0xFFFF : length);
        const char *firstBar = find(whole, '|');
        const ZKITITLEPART first = firstBar != nullptr ? part(text, firstBar - text) : whole;
        menuFound = splitMenu(first, title);
        if (!menuFound && firstBar != nullptr) {
            title->menu = first;
            menuFound = true;
        }
        const char *lastBar = firstBar;
        // Walks on to the last bar, since the name is what follows it: in "a|b|c" the menu is "a",
        // the name is "c", and "b" is passed over.
        for (const char *bar = firstBar; bar != nullptr;
             bar = find(part(bar + 1, whole.text + whole.length - bar - 1), '|'))
            lastBar = bar;
        title->name =
            lastBar != nullptr ? part(lastBar + 1, whole.text + whole.length - lastBar - 1) : whole;
    } else if (type == VTYPE_TEXT_LIST) {
        ZKITITLEPART first = part(text, 0);
        ZKITITLEPART last = part(text, 0);
        uint16_t count = 0;
        if (!listEntries(static_cast<const unsigned char *>(value), length, &first, &last, &count))
            return ZKFAIL_BAD_FORMAT;
        // A list of one entry is a bare name and is not split: {"A\B"} gives name and menu "A\B",
        // where the same text stored as VTYPE_TEXT gives menu "A" and cascade "B".
        if (count >= 2) {
            menuFound = splitMenu(first, title);
            if (!menuFound) {
                title->menu = first;
                menuFound = true;
            }
        }
        title->name = last;
    } else {
        return ZKFAIL_BAD_FORMAT;
    }
    // This has to come before the parentheses are stripped, so that "(Hidden)" alone yields menu
    // "Hidden" and the hidden mark.
    if (!menuFound) title->menu = title->name;

    // "(Menu)" marks a hidden note; the name keeps its parentheses.
    if (title->menu.length > 0 && title->menu.text[0] == '(') {
        title->hidden = 1;
        ++title->menu.text;
        --title->menu.length;
        // The closing parenthesis ends the cascade when there is one: "(Reports\Monthly)" has been
        // split into "(Reports" and "Monthly)". The length test covers a menu of "(" alone, which
        // is empty by now.
        ZKITITLEPART &closed = title->cascade.length > 0 ? title->cascade : title->menu;
        if (closed.length > 0 && closed.text[closed.length - 1] == ')') --closed.length;
    }
    trimBlanks(title->name);
    trimBlanks(title->menu);
    trimBlanks(title->cascade);
    return ZKSUCCESS;
}

uint32_t ZKIDesignNoteGetNames(VHANDLE note, char **name, char **menu, char **cascade,
                               uint32_t *hidden) {
    *name = *menu = *cascade = nullptr;
    if (hidden != nullptr) *hidden = 0;
    uint16_t type = 0;
    VBLOCKID value{};
    uint32_t valueLength = 0;
    if (const VSTATUS status =
            VSFItemInfo(note, kTitle, kTitleLength, nullptr, &type, &value, &valueLength);
        status != VNOERROR)
        return VERR(status);
    if (type != VTYPE_TEXT && type != VTYPE_TEXT_LIST) return ZKFAIL_BAD_FORMAT;
    const auto *bytes = static_cast<const char *>(OSLockObject(value.pool));
    if (bytes == nullptr) return ZKFAIL_PROGRAM;
    ZKITITLE title{};
    // The two bytes skipped are the value's type word. The parts point into the locked pool, so
    // they are copied before OSUnlockObject.
    uint32_t status = ParseTitle(bytes + value.offset + 2, valueLength - 2, type, &title);
    if (status == ZKSUCCESS) {
        *name = copyPart(title.name);
        *menu = copyPart(title.menu);
        if (title.cascade.length > 0) *cascade = copyPart(title.cascade);
        // A null cascade counts as a failure only if there was one to copy; otherwise null is the
        // normal answer. All three are freed and reset together, so the caller gets either the
        // full set or nothing to free.
        if (*name == nullptr || *menu == nullptr ||
            (title.cascade.length > 0 && *cascade == nullptr)) {
            std::free(*name);
            std::free(*menu);
            std::free(*cascade);
            *name = *menu = *cascade = nullptr;
            status = ZKFAIL_OUT_OF_MEMORY;
        } else if (hidden != nullptr) {
            *hidden = title.hidden;
        }
    }
    OSUnlockObject(value.pool);
    return status;
}

uint32_t ZKIDesignNoteMakeName(const char *name, const char *menu, const char *cascade, char *out) {
    name = noneIfEmpty(name);
    menu = noneIfEmpty(menu);
    cascade = noneIfEmpty(cascade);
    out[0] = '\0';
    if (name == nullptr || (cascade != nullptr && menu == nullptr)) return ZKFAIL_BAD_FORMAT;
    for (const char *piece : {menu, cascade}) {
        if (holdsAny(piece, "()\\|")) return ZKFAIL_BAD_FORMAT;
        if (piece != nullptr && std::strlen(piece) > ZKI_MENU_NAME_MAX) return ZKFAIL_OVERFLOW;
    }
    const std::size_t nameLength = std::strlen(name);
    const bool hidden = name[0] == '(';
    if (hidden && name[nameLength - 1] != ')') return ZKFAIL_BAD_FORMAT;

    std::size_t used = 0;
    // Without a menu the name is the whole title and may hold bars itself: ParseTitle reads "X|Y"
    // as menu "X" and name "Y".
    if (menu == nullptr) {
        if (!append(out, used, name, nameLength)) return ZKFAIL_OVERFLOW;
        return ZKSUCCESS;
    }
    // Menu and cascade hold at most 64 bytes each: "(menu\cascade)" always fits.
    if (hidden) append(out, used, "(", 1);
    append(out, used, menu, std::strlen(menu));
    if (cascade != nullptr) {
        append(out, used, "\\", 1);
        append(out, used, cascade, std::strlen(cascade));
    }
    if (hidden) append(out, used, ")", 1);
    // Equality is tested before the backslash: name "Reports\Monthly" with menu "Reports" and
    // cascade "Monthly" is accepted as that one text, while other names with a backslash are
    // refused beside a menu.
    if (std::strcmp(name, out) == 0) return ZKSUCCESS;
    if (std::strchr(name, '\\') != nullptr) {
        out[0] = '\0';
        return ZKFAIL_BAD_FORMAT;
    }
    const char *rest = name;
    while (isWhite(*rest)) ++rest;
    if (*rest == '\0') return ZKSUCCESS;
    // A menu and a cascade of 64 bytes make 129 with the backslash, so even the bar is refused.
    // The text built so far is then cleared.
    if (!append(out, used, "|", 1) || !append(out, used, rest, std::strlen(rest))) {
        out[0] = '\0';
        return ZKFAIL_OVERFLOW;
    }
    return ZKSUCCESS;
}

uint32_t _ZKIDesignNoteSetTitle(SESSION *session, VHANDLE note, const char *name, const char *menu,
                                const char *cascade, uint32_t oneText) {
    // The title is built in the session's scratch buffer before the note is touched, so a refused
    // one changes nothing in the note.
    char *title = session->scratch;
    if (const uint32_t status = ZKIDesignNoteMakeName(name, menu, cascade, title);
        status != ZKSUCCESS)
        return status;
    if (note == 0) return ZKSUCCESS;
    const VSTATUS status = writeTitle(note, title, oneText != 0);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t ZKIDesignNoteGetVIFName(VHANDLE note, char *out, uint32_t *length) {
    // The caller's buffer must hold ZKMAXLEN_FULL_DESIGN_NAME bytes; clearing it first makes out
    // an empty string when the call fails.
    std::memset(out, 0, ZKMAXLEN_FULL_DESIGN_NAME);
    if (length != nullptr) *length = 0;
    uint16_t type = 0;
    if (VSFItemInfo(note, kTitle, kTitleLength, nullptr, &type, nullptr, nullptr) != VNOERROR)
        return ZKFAIL_NOT_FOUND;
    uint32_t copied = 0;
    if (type == VTYPE_TEXT)
        copied = VSFItemGetText(note, kTitle, out, ZKMAXLEN_FULL_DESIGN_NAME);
    else if (type == VTYPE_TEXT_LIST)
        copied = VSFItemGetTextListEntry(note, kTitle, 0, out, ZKMAXLEN_FULL_DESIGN_NAME - 1);
    else
        return ZKFAIL_BAD_FORMAT;
    // A name cut at the limit keeps whole characters.
    ReviseSplitCharacter(&copied, out, 0);
    out[copied] = '\0';
    if (length != nullptr) *length = copied;
    return ZKSUCCESS;
}

}  // extern "C"
