/*
 * Encodes paragraphs, style references, style definitions and text runs into a byte buffer, and
 * finds where a sequence of records can be split. Numbers are stored low byte first. Records start
 * at even offsets: text runs are padded when odd, and the other kinds have even lengths. The
 * splitter reads just the record headers, so it also steps over kinds that the writer does not
 * produce.
 */
#include "compound/cd_writer.h"

#include <algorithm>

#include "kmbcs/kmbcs.h"

namespace vantra::compound {
namespace {

// A text run holds at most this much text, so that its 16-bit length never overflows and an
// item always has room for whole runs.
constexpr std::size_t kMaxRunText = 32000;
constexpr uint16_t kSigParagraph = 0x81;
constexpr uint16_t kSigReference = 0x83;
constexpr uint16_t kSigDefinition = 0xFF82;
constexpr uint16_t kSigText = 0xFF85;
constexpr uint16_t kDefinitionLength = 70;

// The longest prefix of `text` within `limit` bytes that does not end inside a character.
std::size_t characterCut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t at = 0;
    // Steps from the start by whole characters, since their lengths are found from their first
    // bytes. With a limit of 5 and three characters of 2 bytes, the cut is 4.
    while (at < text.size()) {
        const std::size_t next = at + kmbcsCharLength(static_cast<unsigned char>(text[at]));
        if (next > limit) break;
        at = next;
    }
    return at;
}

}  // namespace

void RecordWriter::put16(uint16_t value) {
    bytes_.push_back(static_cast<unsigned char>(value));
    bytes_.push_back(static_cast<unsigned char>(value >> 8));
}

void RecordWriter::put32(uint32_t value) {
    put16(static_cast<uint16_t>(value));
    put16(static_cast<uint16_t>(value >> 16));
}

void RecordWriter::pad() {
    if (bytes_.size() % 2 != 0) bytes_.push_back(0);
}

void RecordWriter::paragraph() {
    bytes_.push_back(kSigParagraph);
    bytes_.push_back(2);
}

void RecordWriter::paragraphReference(uint16_t styleId) {
    bytes_.push_back(kSigReference);
    bytes_.push_back(4);
    put16(styleId);
}

void RecordWriter::paragraphDefinition(uint16_t styleId, const VCOMPOUNDSTYLE &style) {
    put16(kSigDefinition);
    // The fixed length holds with 20 tab slots: 22 bytes before the tabs, 40 for the tabs and 8
    // after them make 70. The slots are written in full whatever tabCount says.
    put16(kDefinitionLength);
    put16(styleId);
    put16(style.justification);
    for (uint16_t value : {style.lineSpacing, style.spaceBefore, style.spaceAfter, style.leftMargin,
                           style.firstLineIndent, style.rightMargin})
        put16(value);
    put16(style.tabCount);
    for (int16_t tab : style.tabs) put16(static_cast<uint16_t>(tab));
    put16(style.flags);
    put32(0);
    put16(0);
}

// The font id is byte-reversed and then stored low byte first, so 0x0A0B0C0D appears as 0A 0B 0C
// 0D. An empty text still writes one run, because the loop tests at its end.
void RecordWriter::text(uint32_t fontId, std::string_view text) {
    // Stored font bytes: size, colour, attributes, face.
    const uint32_t stored = ((fontId >> 24) & 0xFFu) | (((fontId >> 16) & 0xFFu) << 8) |
                            (((fontId >> 8) & 0xFFu) << 16) | ((fontId & 0xFFu) << 24);
    do {
        std::size_t take = characterCut(text, kMaxRunText);
        if (take == 0) take = std::min(text.size(), kMaxRunText);  // a damaged lead at the end
        put16(kSigText);
        // The length counts the 8 header bytes and the text but not the pad: 5 bytes of text give
        // length 13 and take 14 bytes in the buffer.
        put16(static_cast<uint16_t>(8 + take));
        put32(stored);
        bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(take));
        pad();
        text.remove_prefix(take);
    } while (!text.empty());
}

void RecordWriter::paragraphs(uint32_t fontId, std::string_view text, std::string_view delimiter,
                              bool &atParagraphStart) {
    while (true) {
        // An empty delimiter would be found at position 0 again and again without using up any
        // text, so it is treated as not found.
        const std::size_t cut = delimiter.empty() ? std::string_view::npos : text.find(delimiter);
        const std::string_view part = text.substr(0, cut);
        if (!part.empty()) {
            this->text(fontId, part);
            atParagraphStart = false;
        }
        if (cut == std::string_view::npos) return;
        paragraph();
        atParagraphStart = true;
        text.remove_prefix(cut + delimiter.size());
    }
}

uint32_t wholeRecordsWithin(std::span<const unsigned char> records, uint32_t limit) {
    const std::size_t end = std::min<std::size_t>(records.size(), limit);
    std::size_t taken = 0;
    while (taken + 2 <= records.size()) {
        const unsigned char *at = records.data() + taken;
        uint32_t length;
        uint32_t header;
        // The second byte selects the header form: 0xFF means a 16-bit length follows, 0x00 a
        // 32-bit length, and any other value is itself the length. A header cut short gets length
        // 0 and is refused below.
        if (at[1] == 0xFF) {
            header = 4;
            length = taken + 4 <= records.size() ? (at[2] | (at[3] << 8u)) : 0;
        } else if (at[1] == 0x00) {
            header = 6;
            length = taken + 6 <= records.size()
                         ? (at[2] | (at[3] << 8u) | (at[4] << 16u) | (uint32_t{at[5]} << 24u))
                         : 0;
        } else {
            header = 2;
            length = at[1];
        }
        // A length smaller than its header would stall or misalign the walk. Damage gives 0 even
        // when whole records came before it.
        if (length < header || length > records.size() - taken) return 0;
        // The pad belongs to the record before it, but may be missing at the very end. Records of
        // 13 and 4 bytes end at 14 and 18, so a limit of 16 returns 14.
        const std::size_t next =
            std::min<std::size_t>(taken + length + (length & 1u), records.size());
        if (next > end) break;
        taken = next;
    }
    return static_cast<uint32_t>(taken);
}

}  // namespace vantra::compound
