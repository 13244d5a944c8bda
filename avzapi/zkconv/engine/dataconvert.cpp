// _DataConvert: a conversion into the caller's buffer, into a new buffer, or into an item.
#include <cstdlib>
#include <cstring>

#include "avzapi.h"
#include "zkconv/engine/conversion.h"
#include "zkconv/engine/item_writer.h"
#include "zkconv/engine/rich_text.h"

namespace {

// A result buffer of the engine's own: the session's scratch buffer, or allocated memory that it
// releases unless the result is handed over.
class ResultBuffer {
  public:
    ResultBuffer() = default;
    ResultBuffer(const ResultBuffer &) = delete;
    ResultBuffer &operator=(const ResultBuffer &) = delete;
    // allocated_ is null while the scratch buffer is in use and after release, so the session's
    // memory is never freed here.
    ~ResultBuffer() { std::free(allocated_); }

    // Room for `bytes`: the scratch buffer when allowed and large enough, else allocated memory.
    bool reserve(SESSION *session, uint32_t bytes, bool scratchAllowed) {
        // The size is checked against the scratch buffer even when the caller allows it, so a
        // request that does not fit falls through to allocation.
        if (scratchAllowed && bytes <= sizeof session->scratch) {
            data_ = reinterpret_cast<unsigned char *>(session->scratch);
            return true;
        }
        // malloc may answer a request for 0 bytes with null, which would be taken for a lack of
        // memory; an empty result therefore asks for 1 byte.
        allocated_ = static_cast<unsigned char *>(std::malloc(bytes == 0 ? 1 : bytes));
        data_ = allocated_;
        return data_ != nullptr;
    }
    unsigned char *data() const { return data_; }
    // Shrinks allocated memory to `bytes`; memory that cannot be shrunk is kept as it is.
    void shrink(uint32_t bytes) {
        // The scratch buffer has a fixed size, so there is nothing to shrink.
        if (allocated_ == nullptr) return;
        void *smaller = std::realloc(allocated_, bytes == 0 ? 1 : bytes);
        // A failed realloc leaves the old block valid, so both pointers change only on success.
        // The block may move: a pointer taken from data() earlier must not be used after this.
        if (smaller != nullptr) data_ = allocated_ = static_cast<unsigned char *>(smaller);
    }
    // Hands allocated memory over to the caller.
    unsigned char *release() {
        unsigned char *memory = allocated_;
        // Without this the destructor would free memory that now belongs to the caller.
        allocated_ = nullptr;
        return memory;
    }

  private:
    unsigned char *data_ = nullptr;
    unsigned char *allocated_ = nullptr;
};

// A source that lies in the session's scratch buffer must not be overwritten by its own result.
bool inScratch(const SESSION *session, const ZKISOURCE &source) {
    const auto *begin = reinterpret_cast<const unsigned char *>(session->scratch);
    const auto *end = begin + sizeof session->scratch;
    // Two half-open ranges overlap when each starts before the other ends. A source that begins
    // exactly at the end of the scratch buffer does not count, nor does an empty one at its very
    // start.
    return source.data < end && source.data + source.length > begin;
}

bool holdsLineBreak(const ZKISOURCE &source) {
    // The search goes by length and not by a terminator, so NUL bytes inside the text do not end
    // it early.
    return std::memchr(source.data, '\r', source.length) != nullptr ||
           std::memchr(source.data, '\n', source.length) != nullptr;
}

// Converts into an engine buffer of `room` bytes (a text's NUL not counted).
uint32_t convertInto(const ZKICONVERSION &conversion, const ZKISOURCE &source, uint16_t targetType,
                     unsigned char *buffer, uint32_t room, uint32_t *length) {
    // The output does not truncate: the room came from an estimate meant to be large enough, so
    // running over it is reported as a program failure and not as a short result.
    ZKIOutput output(buffer, room, false);
    const uint32_t status = ZKIConvertValue(conversion, source, targetType, output, nullptr);
    if (status != ZKSUCCESS) return status;
    if (output.overran()) return ZKFAIL_PROGRAM;
    // The NUL may land at buffer[room], one byte past the counted room. Both callers therefore
    // reserve room + 1 bytes for a text.
    if (targetType == ZKTYPE_TEXT) buffer[output.size()] = '\0';
    *length = output.size();
    return ZKSUCCESS;
}

// Writes the value as an item, converting only when needed. A source already of the target type
// goes to the writer from where it lies, without a copy, unless it is a text with line breaks,
// which has to pass through the conversion.
uint32_t convertToItem(const ZKICONVERSION &conversion, const ZKISOURCE &source,
                       uint16_t targetType, const ZKIITEMTARGET &target, const char *itemName) {
    SESSION *session = conversion.session;
    ResultBuffer buffer;
    const unsigned char *result = source.data;
    uint32_t length = source.length;
    const bool sameType = source.type == targetType;
    if (!sameType || (targetType == ZKTYPE_TEXT && holdsLineBreak(source))) {
        // A text whose line breaks change needs at most its own length; anything else the
        // estimate.
        uint32_t room = source.length;
        if (!sameType) {
            ZKICONVERSION estimating = conversion;
            // The estimate flag is set on a copy, so the conversion and the item write below still
            // see the caller's mode.
            estimating.mode |= CONVF_ESTIMATE;
            const uint32_t status = ZKISizeOf(estimating, source, targetType, nullptr, &room);
            if (status != ZKSUCCESS) return status;
        }
        const uint32_t bytes = room + (targetType == ZKTYPE_TEXT ? 1 : 0);
        // The scratch buffer is refused when the source overlaps it, since the result would
        // overwrite bytes still to be read. The limit applies to the room without the NUL, so a
        // text of 1024 bytes asks reserve for 1025.
        const bool scratchAllowed = room <= ZKI_SCRATCH_RESULT_MAX && !inScratch(session, source);
        if (!buffer.reserve(session, bytes, scratchAllowed)) return ZKFAIL_OUT_OF_MEMORY;
        const uint32_t status =
            convertInto(conversion, source, targetType, buffer.data(), room, &length);
        if (status != ZKSUCCESS) return status;
        result = buffer.data();
    }
    // The result may point into the local buffer, which is released on return, so the write has to
    // happen within this function.
    return ZKIWriteItem(session, target, itemName, conversion.mode, *conversion.format, targetType,
                        result, length);
}

// Estimates the room, converts into new memory and hands it over. *output is set only on success;
// on a failure the local buffer frees the memory and the caller has nothing to release.
uint32_t convertAllocated(const ZKICONVERSION &conversion, const ZKISOURCE &source,
                          uint16_t targetType, void *output, uint32_t *length) {
    ZKICONVERSION estimating = conversion;
    estimating.mode |= CONVF_ESTIMATE;
    uint32_t room = 0;
    uint32_t status = ZKISizeOf(estimating, source, targetType, nullptr, &room);
    if (status != ZKSUCCESS) return status;
    ResultBuffer buffer;
    // The scratch buffer is ruled out because the caller will free the result.
    if (!buffer.reserve(conversion.session, room + (targetType == ZKTYPE_TEXT ? 1 : 0), false))
        return ZKFAIL_OUT_OF_MEMORY;
    uint32_t produced = 0;
    status = convertInto(conversion, source, targetType, buffer.data(), room, &produced);
    if (status != ZKSUCCESS) return status;
    // The estimate for these targets can be far above the real size, so the surplus is given back.
    // The extra byte keeps a text's NUL: 12 bytes produced leave a block of 13.
    if (targetType == ZKTYPE_TEXT || targetType == ZKTYPE_TEXT_LIST) buffer.shrink(produced + 1);
    *static_cast<void **>(output) = buffer.release();
    if (length != nullptr) *length = produced;
    return ZKSUCCESS;
}

uint32_t convertIntoCallerBuffer(const ZKICONVERSION &conversion, const ZKISOURCE &source,
                                 uint16_t targetType, uint32_t limit, void *output,
                                 uint32_t *length) {
    // A limit of 0 means the caller vouches for the room, so neither a check nor a sizing pass
    // takes place.
    uint32_t room = ZKIOutput::kUnlimited;
    bool truncate = false;
    if (limit != 0) {
        // A limit below the type's minimum is refused before anything is written. For a
        // fixed-length target the minimum is the whole size, so no further check is needed.
        if (limit < min_length[targetType]) return ZKFAIL_OVERFLOW;
        // A truncated text cannot overflow, so it skips the sizing pass and is cut at the limit
        // while it is produced.
        if (targetType == ZKTYPE_TEXT && conversion.session->truncateText != 0) {
            truncate = true;
        } else if (fixed_length[targetType] == 0) {
            uint32_t size = 0;
            // The exact size is taken first, at the price of converting twice, so that a buffer
            // too small is refused with its contents untouched.
            const uint32_t status = ZKISizeOf(conversion, source, targetType, nullptr, &size);
            if (status != ZKSUCCESS) return status;
            if (limit < size) return ZKFAIL_OVERFLOW;
        }
        room = limit;
    }
    auto *buffer = static_cast<unsigned char *>(output);
    ZKIOutput result(buffer, room, truncate);
    uint32_t status = ZKIConvertValue(conversion, source, targetType, result, nullptr);
    if (status == ZKSUCCESS && result.overran()) status = ZKFAIL_PROGRAM;
    if (status != ZKSUCCESS) {
        // What was produced is cleared: a text becomes empty, a number zero, a list empty.
        if (result.wrote()) std::memset(buffer, 0, min_length[targetType]);
        return status;
    }
    // The NUL is not counted by the limit: a text of 10 bytes under a limit of 10 puts it at
    // buffer[10], so the caller's buffer must hold limit + 1 bytes.
    if (targetType == ZKTYPE_TEXT) buffer[result.size()] = '\0';
    if (length != nullptr) *length = result.size();
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t _DataConvert(SESSION *session, const ZKIITEMTARGET *target, uint16_t sourceType,
                      uint32_t sourceLength, const void *source, uint32_t mode,
                      const char *itemName, const ZKIVALUEFORMAT *format, uint16_t targetType,
                      uint32_t limit, void *output, uint32_t *length) {
    // Both types index the tables below, so their range has to be checked before the first lookup.
    if (sourceType >= ZKI_TYPE_COUNT || targetType >= ZKI_TYPE_COUNT) return ZKFAIL_ILLEGAL_ENUM;
    if (convert_length[targetType][sourceType] == 0) return ZKFAIL_INVALID_CONVERT;
    // Composite pairs leave before the format default and the null checks, so the composite engine
    // receives the caller's format, source and output as they came, null included.
    if (sourceType == ZKTYPE_COMPOSITE || targetType == ZKTYPE_COMPOSITE)
        return _CompConvert(session, target != nullptr ? target->document : nullptr, sourceType,
                            sourceLength, source, targetType, limit, output, length, itemName, mode,
                            format);
    if (format == nullptr) format = &session->format;
    const bool writeItem = (mode & CONVF_WRITE_ITEM) != 0;
    if (source == nullptr) return ZKFAIL_NULL_PARAMETER;
    // An item write needs a target and a name that is not empty; any other conversion needs an
    // output address instead.
    if (writeItem && (target == nullptr || itemName == nullptr || itemName[0] == '\0'))
        return ZKFAIL_NULL_PARAMETER;
    if (!writeItem && output == nullptr) return ZKFAIL_NULL_PARAMETER;

    ZKISOURCE resolved{};
    const uint32_t status = ZKIResolveSource(sourceType, sourceLength, source, mode, &resolved);
    if (status != ZKSUCCESS) return status;
    const ZKICONVERSION conversion{session, format, mode, false};
    // Tested before CONVF_ALLOCATE, so with both bits set the result goes into the item and no
    // buffer is handed out.
    if (writeItem) return convertToItem(conversion, resolved, targetType, *target, itemName);
    if ((mode & CONVF_ALLOCATE) != 0)
        return convertAllocated(conversion, resolved, targetType, output, length);
    return convertIntoCallerBuffer(conversion, resolved, targetType, limit, output, length);
}

}  // extern "C"
