// Writing compound-document records into a growing byte buffer, and cutting a run of records
// into items that end between two records.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vantra/vcompound.h"
#include "vantra/vtypes.h"

namespace vantra::compound {

class RecordWriter {
  public:
    // A paragraph start (0x81).
    void paragraph();
    // A paragraph reference (0x83) to the style id.
    void paragraphReference(uint16_t styleId);
    // A paragraph definition (0xFF82) of the style.
    void paragraphDefinition(uint16_t styleId, const VCOMPOUNDSTYLE &style);
    // The text as text runs (0xFF85) in the font, each cut on a character boundary.
    void text(uint32_t fontId, std::string_view text);
    // Text in which every delimiter starts a new paragraph; `atParagraphStart` follows whether
    // the last record written ends a paragraph.
    void paragraphs(uint32_t fontId, std::string_view text, std::string_view delimiter,
                    bool &atParagraphStart);

    std::vector<unsigned char> &bytes() { return bytes_; }

  private:
    void put16(uint16_t value);
    void put32(uint32_t value);
    void pad();
    std::vector<unsigned char> bytes_;
};

// The length of the longest run of whole records from the start of `records` that is at most
// `limit` bytes (pads included); 0 when the first record alone is longer or a header is damaged.
uint32_t wholeRecordsWithin(std::span<const unsigned char> records, uint32_t limit);

}  // namespace vantra::compound
