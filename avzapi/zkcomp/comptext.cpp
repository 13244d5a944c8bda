// The plain text of rich text: paragraphs and text runs, into a buffer, a count or a text item.
#include <cstdlib>
#include <cstring>

#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"
#include "zkcomp/compconvert.h"
#include "zkcomp/composite_records.h"
#include "zkconv/engine/engine.h"
#include "zkdbase/database.h"
#include "zktext/kmbcs_split.h"

namespace {

// Text extracted without a caller's capacity stops at this many bytes.
constexpr uint32_t kDefaultCapacity = 65500;
constexpr uint32_t kTabSpaces = 8;

// Where the text goes: a buffer of `capacity` bytes (plus the NUL), or nowhere (counting).
struct TextSink {
    // Null when counting; `size` still advances as if the bytes were stored.
    char *buffer;
    uint32_t capacity;
    uint32_t size = 0;
    bool cut = false;

    bool full() const { return size >= capacity; }
    // Stores as much as fits: with capacity 10 and size 7, eight spaces add three bytes. `size`
    // thus stays within `capacity`, and the subtraction cannot wrap.
    void put(const char *bytes, uint32_t count) {
        if (count > capacity - size) {
            count = capacity - size;
            cut = true;
        }
        if (buffer != nullptr) std::memcpy(buffer + size, bytes, count);
        size += count;
    }
};

// Appends the text of a run of records; a damaged record ends the run.
void extractRecords(SESSION *session, const unsigned char *records, uint32_t bytes, bool writeMode,
                    TextSink &sink) {
    static const char spaces[kTabSpaces + 1] = "        ";
    // The fixed part of a text record, after which its characters begin; a record shorter than
    // this is passed over.
    const uint32_t textFixed = ODSLength(ODS_CDTEXT);
    uint32_t offset = 0;
    while (offset < bytes && !sink.full()) {
        uint16_t signature = 0;
        uint32_t length = 0;
        // The header is checked against the bytes that remain, so a damaged length cannot lead
        // past the run. Text gathered before it is kept.
        if (!ZKICDCheckedHeader(records + offset, bytes - offset, &signature, &length)) return;
        const unsigned char *record = records + offset;
        if (signature == 0x81) {
            // In write mode a paragraph becomes a single NUL byte, taken from the terminator of
            // the empty literal; otherwise it becomes the session's newline delimiter.
            if (writeMode)
                sink.put("", 1);
            else
                sink.put(session->newlineDelimiter, session->newlineDelimiterLength);
        } else if (signature == 0xFF85 && length >= textFixed) {
            for (uint32_t i = textFixed; i < length && !sink.full(); ++i) {
                const char c = static_cast<char>(record[i]);
                // A tab becomes eight spaces wherever it stands, without aligning to a column.
                if (c == '\t')
                    sink.put(spaces, kTabSpaces);
                else if (c == '\0')
                    sink.put(session->newlineDelimiter, session->newlineDelimiterLength);
                else
                    sink.put(&c, 1);
            }
        }
        // Records start at even offsets: a length of 7 advances by 8. If the last record lacks its
        // pad, the offset ends one past `bytes`, which still ends the loop.
        offset += length + (length & 1u);
    }
}

// The text of the document's rich-text items of the name.
uint32_t extractItems(SESSION *session, VHANDLE note, const char *itemName, bool writeMode,
                      TextSink &sink) {
    const uint32_t status = ZKICompEachItem(note, itemName, [&](const ZKICOMPITEM &item) {
        // The length includes the two-byte type word, so 2 or less means there are no records.
        if (item.type != VTYPE_COMPOSITE || item.length <= 2) return true;
        const auto *base = static_cast<const unsigned char *>(OSLockObject(item.value.pool));
        if (base != nullptr) {
            extractRecords(session, base + item.value.offset + 2, item.length - 2, writeMode, sink);
            OSUnlockObject(item.value.pool);
        }
        // A full sink ends the walk early, and that counts as success.
        return !sink.full();
    });
    return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
}

}  // namespace

extern "C" {

// Works in four ways: appends a text item, returns a heap buffer, fills the caller's buffer, or
// just counts when there is no buffer. The first two extract into a buffer allocated here.
uint32_t _CompConvertToText(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                            uint16_t nameLength, COMPOSITE *composite, uint32_t *length,
                            void *buffer, uint32_t mode, uint16_t itemFlags) {
    const bool writeMode = (mode & CONVF_WRITE_ITEM) != 0;
    const bool allocate = writeMode || (mode & CONVF_ALLOCATE) != 0;
    uint32_t capacity = kDefaultCapacity;
    char *text = nullptr;
    if (allocate) {
        text = static_cast<char *>(std::malloc(capacity + 1));
        if (text == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    } else if (buffer != nullptr) {
        // The capacity excludes the closing NUL, so the caller's buffer needs one byte more than
        // *length. Zero selects the default capacity.
        if (length != nullptr && *length != 0) capacity = *length;
        text = static_cast<char *>(buffer);
    }
    // The same variable brings the capacity in and takes the size out, so it is cleared after
    // being read. Failures and write mode leave it at 0.
    if (length != nullptr) *length = 0;
    // With CONVF_ALLOCATE, `buffer` is where the new pointer goes, so it cannot be null.
    if (!writeMode && (mode & CONVF_ALLOCATE) != 0 && buffer == nullptr) {
        std::free(text);
        return ZKFAIL_PROGRAM;
    }

    TextSink sink{text, capacity};
    // A given composite takes precedence over the items of the name. With neither, the text is
    // empty.
    if (composite != nullptr) {
        for (COMPSEGMENT *segment = composite->segments; segment != nullptr && !sink.full();
             segment = segment->next) {
            // A segment that was locked on entry stays locked, since its user may still hold a
            // pointer into it.
            const bool wasLocked = segment->locked != 0;
            const unsigned char *records = ZKICompSegmentRecords(segment);
            if (records != nullptr)
                extractRecords(session, records, segment->bytesUsed, writeMode, sink);
            if (!wasLocked) ZKICompSegmentUnlock(segment);
        }
    } else if (document != nullptr && itemName != nullptr) {
        const uint32_t status = extractItems(session, document->note, itemName, writeMode, sink);
        if (status != ZKSUCCESS) {
            if (allocate) std::free(text);
            return status;
        }
    }
    if (sink.cut && text != nullptr) ReviseSplitCharacter(&sink.size, text, 0);
    if (text != nullptr) text[sink.size] = '\0';

    if (writeMode) {
        uint16_t flags = itemFlags;
        const uint32_t summaryLimit = document != nullptr && document->database != nullptr
                                          ? document->database->options.summaryLimit
                                          : ZKDEFAULT_SUMMARY_LIMIT;
        // Text within the database's limit, or the default limit without a database, is added as a
        // summary item.
        if (sink.size <= summaryLimit) flags |= ZKITEMF_SUMMARY;
        const VSTATUS st = document == nullptr
                               ? VERR_BAD_PARAM
                               : VSFItemAppend(document->note, flags, itemName, nameLength,
                                               VTYPE_TEXT, text, sink.size);
        // The buffer is released whether or not the append worked, and also when there was no
        // document to append to.
        std::free(text);
        return st == VNOERROR ? ZKSUCCESS : (st & 0x3FFFu);
    }
    if (length != nullptr) *length = sink.size;
    if ((mode & CONVF_ALLOCATE) != 0) {
        // Trims the block from the full default capacity to the text and its NUL. If that fails,
        // the old block is still valid and is handed over instead; either way it then belongs to
        // the caller.
        char *shrunk = static_cast<char *>(std::realloc(text, sink.size + 1));
        *static_cast<char **>(buffer) = shrunk != nullptr ? shrunk : text;
    }
    return ZKSUCCESS;
}

}  // extern "C"
