// Filling in or dropping the special text codes of an item value.
#include "zkdoc/items/translate_item.h"

#include <cstring>

#include "vantra/vnote.h"
#include "zkconv/types/valuetypes.h"
#include "zksess/unit_hooks.h"

namespace {

constexpr unsigned char kCodeStart = 0x7F;
constexpr unsigned char kCodeEnd = 0xFF;

// Where the text of a text or text-list value starts, and its length.
bool textOf(const unsigned char *value, uint32_t length, uint32_t canonical,
            const unsigned char **text, uint32_t *textLength) {
    if (length < 2) return false;
    const uint16_t type = ZKI_KVDataTypeRead(value, canonical);
    if (type == VTYPE_TEXT) {
        *text = value + 2;
        *textLength = length - 2;
        return true;
    }
    if (type != VTYPE_TEXT_LIST || length < 4) return false;
    // The count and the lengths come before the entries' bytes.
    uint16_t count = 0;
    if (canonical != 0)
        count = static_cast<uint16_t>(value[2] | (value[3] << 8));
    else
        std::memcpy(&count, value + 2, sizeof count);
    const uint32_t skipped = 2 + 2 + 2u * count;
    if (skipped > length) return false;
    *text = value + skipped;
    *textLength = length - skipped;
    return true;
}

// The text with every code dropped, at most ZKI_TRANSLATE_ROOM bytes; returns the bytes kept.
uint16_t dropCodes(const unsigned char *text, uint32_t textLength, unsigned char *out) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < textLength && written < ZKI_TRANSLATE_ROOM; ++i) {
        if (text[i] != kCodeStart) {
            out[written++] = text[i];
            continue;
        }
        // A code runs to its end mark, or to the end of the text when it has none.
        while (i < textLength && text[i] != kCodeEnd) ++i;
    }
    out[written] = '\0';
    return static_cast<uint16_t>(std::strlen(reinterpret_cast<char *>(out)));
}

}  // namespace

extern "C" {

uint32_t _ItemTranslate(const void *value, uint32_t length, uint32_t canonical) {
    const unsigned char *text = nullptr;
    uint32_t textLength = 0;
    if (!textOf(static_cast<const unsigned char *>(value), length, canonical, &text, &textLength))
        return 0;
    return std::memchr(text, kCodeStart, textLength) != nullptr ? 1 : 0;
}

uint32_t ZKITranslateItemAs(SESSION *session, INDEX *index, DOCUMENT *document, const void *value,
                            uint16_t *length, uint32_t canonical) {
    auto *out = reinterpret_cast<unsigned char *>(session->scratch);
    const unsigned char *text = nullptr;
    uint32_t textLength = 0;
    if (!textOf(static_cast<const unsigned char *>(value), *length, canonical, &text, &textLength))
        textLength = 0;
    out[0] = static_cast<unsigned char>(VTYPE_TEXT & 0xFF);
    out[1] = static_cast<unsigned char>(VTYPE_TEXT >> 8);
    if (index != nullptr) {
        bool expanded = false;
        uint16_t produced = 0;
        const uint32_t status = ZKIHookIndexTranslate(
            session, index, document, reinterpret_cast<const char *>(text),
            static_cast<uint16_t>(textLength > 0xFFFF ? 0xFFFF : textLength),
            reinterpret_cast<char *>(out + 2), ZKI_TRANSLATE_ROOM + 1, &produced, &expanded);
        if (status != ZKSUCCESS) {
            out[2] = '\0';
            *length = 2;
            return status;
        }
        if (expanded) {
            *length = static_cast<uint16_t>(produced + 2);
            return ZKSUCCESS;
        }
    }
    *length = static_cast<uint16_t>(dropCodes(text, textLength, out + 2) + 2);
    return ZKSUCCESS;
}

uint32_t _TranslateItem(SESSION *session, INDEX *index, DOCUMENT *document, const void *value,
                        uint16_t *length) {
    return ZKITranslateItemAs(session, index, document, value, length, 1);
}

}  // extern "C"
