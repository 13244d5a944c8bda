// What the library keeps in a database's icon note: the information text as "$TITLE", and in
// "$Flags" the letter "f" that forbids stored forms.
#include <cstdlib>
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "zkdbase/database.h"

namespace {

constexpr char kFlags[] = "$Flags";
constexpr char kNoStoredForms = 'f';

// The whole "$Flags" text of the note in a malloc'd buffer with room for one more letter and a
// NUL; *length is its length. Null when out of memory.
char *readFlags(VHANDLE note, uint32_t *length) {
    *length = 0;
    uint32_t valueLength = 0;
    if (VSFItemInfo(note, kFlags, sizeof kFlags - 1, nullptr, nullptr, nullptr, &valueLength) !=
        VNOERROR)
        valueLength = 0;
    // The value holds its type word and the text; a text list is read joined, never longer.
    const uint32_t size = valueLength + 2;
    char *text = static_cast<char *>(std::calloc(size, 1));
    if (text == nullptr) return nullptr;
    if (valueLength > 0)
        *length =
            VSFItemGetText(note, kFlags, text, static_cast<uint16_t>(size > 65535 ? 65535 : size));
    return text;
}

// Sets or clears the letter in the text.
void editFlags(char *text, uint32_t *length, bool storedFormsAllowed) {
    char *letter = static_cast<char *>(std::memchr(text, kNoStoredForms, *length));
    if (storedFormsAllowed && letter != nullptr) {
        std::memmove(letter, letter + 1, *length - static_cast<uint32_t>(letter - text));
        --*length;
        return;
    }
    if (!storedFormsAllowed && letter == nullptr) {
        // A single zero byte is the stored form of "no letters".
        if (*length == 1 && text[0] == '\0') *length = 0;
        text[(*length)++] = kNoStoredForms;
        text[*length] = '\0';
    }
}

}  // namespace

extern "C" {

uint32_t ZKIDbRefreshIconInfo(VHANDLE vantraHandle, const char *info) {
    VHANDLE note = 0;
    VSTATUS status = VSFNoteOpen(vantraHandle, VNOTEID_ICON, VNOTE_OPEN_SUMMARY, &note);
    if (status != VNOERROR) return VERR(status);
    status = VSFItemSetText(note, "$TITLE", info, 65535);
    if (status == VNOERROR) status = VSFNoteUpdate(note, VNOTE_UPDATE_FORCE);
    VSFNoteClose(note);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t ZKIDbTranslateStoredForm(uint32_t direction, uint32_t *value, VHANDLE vantraHandle) {
    VHANDLE note = 0;
    if (VSFNoteOpen(vantraHandle, VNOTEID_ICON, 0, &note) != VNOERROR) return ZKFAIL_PROGRAM;
    uint32_t length = 0;
    char *text = readFlags(note, &length);
    uint32_t status = ZKSUCCESS;
    if (text == nullptr) {
        status = ZKFAIL_OUT_OF_MEMORY;
    } else if (direction == 1) {
        *value = std::memchr(text, kNoStoredForms, length) != nullptr ? 0 : 1;
    } else {
        editFlags(text, &length, *value != 0);
        VSTATUS written = VSFItemSetText(note, kFlags, text, static_cast<uint16_t>(length));
        if (written == VNOERROR) written = VSFNoteUpdate(note, 0);
        if (written != VNOERROR) status = VERR(written);
    }
    std::free(text);
    VSFNoteClose(note);
    return status;
}

}  // extern "C"
