// Character-boundary cuts of KMBCS texts.
#include "avutil/text_cut.h"

namespace {

std::size_t kmbcsCharacterLength(unsigned char lead) {
    if (lead >= 0x01 && lead <= 0x0F && lead != '\t' && lead != '\n' && lead != '\r') return 2;
    if (lead >= 0x10 && lead <= 0x17) return 3;
    return 1;
}

}  // namespace

std::string CutOnCharacter(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t end = 0;
    // Walks from the start because only the lead byte tells where a character ends. With limit 2,
    // 'a' 0x0F 0x41 is cut to "a", as the second character would end at 3.
    while (end < text.size()) {
        const std::size_t next = end + kmbcsCharacterLength(static_cast<unsigned char>(text[end]));
        if (next > limit) break;
        end = next;
    }
    return std::string(text.substr(0, end));
}
