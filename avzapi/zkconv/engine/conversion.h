// The pieces shared by the engine's routines: the resolved source, the state of one conversion,
// the output that a rule writes (or only counts), and the rules themselves.
//
// Every rule runs in one of two ways: into an output, or counting only (no output memory). The
// sizes that _DataLength reports come from the counting run of the very rule that converts, so
// a size and the bytes written never differ.
#pragma once

#include <cstdint>
#include <cstring>

#include "zkconv/engine/engine.h"

// A source value with its length resolved: the text's bytes, a list's or formula's own size, 8
// for a number or date-time.
struct ZKISOURCE {
    uint16_t type;
    const unsigned char *data;
    uint32_t length;
};

// One conversion: whose session, under which format and mode.
struct ZKICONVERSION {
    SESSION *session;
    const ZKIVALUEFORMAT *format;
    uint32_t mode;
    // Counting for a size: a formatter failure gives ZKFAIL_BAD_FORMAT and nothing is reported;
    // converting, it is reported with ZKError at once and its status is the result.
    bool sizing;
};

// Where a rule's result goes. Without memory it only counts. A text is appended; a list's parts
// are placed at their offsets. With `cut` (a text in truncation mode) bytes beyond the capacity
// are dropped; otherwise reaching beyond it marks the output overrun, a fault of the engine's
// sizing that the caller turns into ZKFAIL_PROGRAM instead of writing past the buffer.
class ZKIOutput {
  public:
    static constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

    ZKIOutput() = default;
    ZKIOutput(unsigned char *base, uint32_t capacity, bool cut)
        : base_(base), capacity_(capacity), cut_(cut) {}

    bool counting() const { return base_ == nullptr; }
    // A cut text has reached its capacity: nothing more can be added.
    bool full() const { return cut_ && end_ >= capacity_; }
    bool overran() const { return overran_; }
    bool wrote() const { return wrote_; }
    uint32_t size() const { return end_; }
    unsigned char *base() const { return base_; }

    void append(const void *bytes, uint32_t count) {
        if (cut_ && count > capacity_ - end_) count = capacity_ - end_;
        place(end_, bytes, count);
    }
    void append(char c) { append(&c, 1); }

    void place(uint32_t offset, const void *bytes, uint32_t count) {
        if (count == 0) return;
        if (static_cast<uint64_t>(offset) + count > capacity_) {
            overran_ = true;
            return;
        }
        // Counting runs pass no bytes: they only measure.
        if (base_ != nullptr && bytes != nullptr) {
            std::memcpy(base_ + offset, bytes, count);
            wrote_ = true;
        }
        if (offset + count > end_) end_ = offset + count;
    }
    void placeWord(uint32_t offset, uint16_t word) { place(offset, &word, sizeof word); }

  private:
    unsigned char *base_ = nullptr;
    uint32_t capacity_ = kUnlimited;
    bool cut_ = false;
    uint32_t end_ = 0;
    bool overran_ = false;
    bool wrote_ = false;
};

// One element of a number or date-time list text: a single value or a pair.
struct ZKIRANGEELEMENT {
    bool pair;
    unsigned char low[8];
    unsigned char high[8];
};

// Formatted values need at most this much room (79 characters and a NUL).
inline constexpr uint32_t ZKI_FORMATTED_ROOM = 80;

// The white space that list entries lose: space, tab, CR, LF, vertical tab, form feed.
inline bool ZKIIsListSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

extern "C" {

// Resolves a source: a text of length 0 is measured with CONVF_NUL_TERMINATED and empty without;
// a list or formula is measured from its own layout and must fit in a non-zero given length
// (ZKFAIL_BAD_FORMAT otherwise).
uint32_t ZKIResolveSource(uint16_t type, uint32_t length, const void *value, uint32_t mode,
                          ZKISOURCE *source);

// Applies the rule of the pair; *singles (may be null) receives the single values of a
// number-list or date-time-list result.
uint32_t ZKIConvertValue(const ZKICONVERSION &conversion, const ZKISOURCE &source,
                         uint16_t targetType, ZKIOutput &output, uint16_t *singles);

// The quick upper bound of CONVF_ESTIMATE for the pairs that have one; false for the others,
// whose exact size is counted instead.
bool ZKIEstimateSize(const ZKICONVERSION &conversion, const ZKISOURCE &source, uint16_t targetType,
                     uint32_t *size);

// The size of a conversion: the estimate when the mode asks for one and the pair has one, else
// the counting run of the rule.
uint32_t ZKISizeOf(const ZKICONVERSION &conversion, const ZKISOURCE &source, uint16_t targetType,
                   uint16_t *singles, uint32_t *size);

// ---- Rules by target (called through ZKIConvertValue) ----
uint32_t ZKIToNumberOrDatetime(const ZKICONVERSION &conversion, const ZKISOURCE &source,
                               uint16_t targetType, ZKIOutput &output);
uint32_t ZKIToText(const ZKICONVERSION &conversion, const ZKISOURCE &source, ZKIOutput &output);
uint32_t ZKIToTextList(const ZKICONVERSION &conversion, const ZKISOURCE &source, ZKIOutput &output);
uint32_t ZKIToRangeList(const ZKICONVERSION &conversion, const ZKISOURCE &source,
                        uint16_t targetType, ZKIOutput &output, uint16_t *singles);
uint32_t ZKIToFormula(const ZKICONVERSION &conversion, const ZKISOURCE &source, ZKIOutput &output);

// ---- Helpers of the rules ----

// Formats a number (ZKTYPE_NUMBER or ZKTYPE_NUMBER_LIST) or a date-time (ZKTYPE_DATETIME or
// ZKTYPE_DATETIME_LIST) at `value` (any alignment) into `text` (ZKI_FORMATTED_ROOM bytes, not
// terminated) under the conversion's format: at most 39 or 79 characters.
uint32_t ZKIFormatValue(const ZKICONVERSION &conversion, uint16_t type, const void *value,
                        char *text, uint16_t *length);

// Scans one element of a list text from *position: a value, and a pair when '-' follows it.
// *atEnd is set (and 0 returned) when nothing but white space is left. An element that cannot be
// read gives ZKFAIL_BAD_FORMAT (ZKFAIL_OVERFLOW for a number beyond a double); *position then
// stands after the element.
uint32_t ZKIScanElement(const ZKICONVERSION &conversion, const char *text, uint32_t length,
                        uint16_t targetType, uint32_t *position, ZKIRANGEELEMENT *element,
                        bool *atEnd);

// Entry `index` (0-based) of a resolved text-list source.
const char *ZKITextListEntry(const ZKISOURCE &source, uint32_t index, uint32_t *length);

}  // extern "C"
