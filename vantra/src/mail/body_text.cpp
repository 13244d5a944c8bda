/*
 * Builds display text from the Body items of a note. bodyText visits the items in order and
 * appends to one string: rich text goes through compositeText, which walks the binary records and
 * keeps paragraph breaks and text, while other values are split into entries and joined by line
 * breaks. An item's pool block stays locked while its bytes are read, and NULs are replaced at the
 * end, over the text of all items together.
 */
#include "mail/body_text.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "note/text_list.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::mail {

namespace {

constexpr uint16_t kParagraphStart = 0x81;
constexpr uint16_t kTextRecord = 0xFF85;
// Counts the record's own header too, so the text of a record is its length less 8.
constexpr uint32_t kTextFixedPart = 8;

uint16_t word(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Walks the compound-document records of a rich-text value (after its type word).
void compositeText(const unsigned char *data, uint32_t size, std::string &out) {
    uint32_t at = 0;
    // Paragraph starts stand between paragraphs; some writers also put one before the first.
    bool anyParagraph = false;
    bool anyText = false;
    while (at + 2 <= size) {
        // The second byte picks the header form: 0xFF has a 16-bit length after the signature,
        // 0x00 a 32-bit one, and otherwise this byte is itself the length. So 85 FF 0D 00 opens
        // record 0xFF85 of 13 bytes, 5 of them text, and the next record starts 14 bytes on.
        const unsigned char form = data[at + 1];
        uint16_t signature = 0;
        uint32_t length = 0;
        if (form == 0xFF) {
            if (at + 4 > size) break;
            signature = word(data + at);
            length = word(data + at + 2);
        } else if (form == 0x00) {
            if (at + 6 > size) break;
            signature = word(data + at);
            length = word(data + at + 2) | static_cast<uint32_t>(word(data + at + 4)) << 16;
        } else {
            signature = data[at];
            length = data[at + 1];
        }
        if (length == 0 || at + length > size) break;  // a length of 0 ends the walk
        if (signature == kParagraphStart) {
            // Start, "a", start, "b" and "a", start, "b" both give "a\nb".
            if (anyParagraph || anyText) out += '\n';
            anyParagraph = true;
        } else if (signature == kTextRecord && length >= kTextFixedPart) {
            anyText = true;
            out.append(reinterpret_cast<const char *>(data + at + kTextFixedPart),
                       length - kTextFixedPart);
        }
        at += length + (length & 1);  // records start at even offsets
    }
}

}  // namespace

std::string bodyText(VHANDLE note) {
    std::string out;
    VBLOCKID item{}, value{};
    uint16_t type = 0;
    uint32_t length = 0;
    for (VSTATUS st = VSFItemInfo(note, "Body", 4, &item, &type, &value, &length); st == VNOERROR;
         st = VSFItemInfoNext(note, item, "Body", 4, &item, &type, &value, &length)) {
        const auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool));
        if (base == nullptr) continue;
        const unsigned char *bytes = base + value.offset;
        if (type == VTYPE_COMPOSITE) {
            // The value begins with its 2-byte type word, which is no record.
            compositeText(bytes + 2, length - 2, out);
        } else {
            std::vector<std::string_view> entries;
            if (note::textEntries({bytes, length}, entries))
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    if (i != 0) out += '\n';
                    out += entries[i];
                }
        }
        OSUnlockObject(value.pool);
    }
    for (char &c : out)
        if (c == '\0') c = '\n';
    return out;
}

}  // namespace vantra::mail
