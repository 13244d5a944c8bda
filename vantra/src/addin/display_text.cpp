#include "addin/display_text.h"

#include "kmbcs/kmbcs.h"

namespace vantra::addin {

std::string displayText(std::string_view text, bool keepTab) {
    std::string shown = toNative(text);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        if ((byte < 0x20 && !(byte == '\t' && keepTab)) || byte == 0x7F) {
            shown[i] = ' ';
        } else if (byte == 0xC2 && i + 1 < shown.size() &&
                   static_cast<unsigned char>(shown[i + 1]) <= 0x9F) {
            // U+0080..U+009F (C1 controls; a terminal may read U+009B as an escape sequence).
            // Valid UTF-8 from the translation, so the next byte is a continuation byte.
            shown.replace(i, 2, " ");
        }
    }
    return shown;
}

}  // namespace vantra::addin
