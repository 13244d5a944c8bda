// Record files: a 16-bit type word followed by compound-document records exactly as they stand
// in a rich-text item value. Reading one makes a composite's segments; writing one stores a
// composite's records.
#include <cstdio>

#include "vantra/vmem.h"
#include "zkcomp/compconvert.h"
#include "zkcomp/composite_records.h"
#include "zkcomp/import_export.h"
#include "zksys/files.h"

namespace {

// A piece holds its type word and at most this many bytes read from the file.
constexpr uint32_t kReadSize = ZKI_RECORD_FILE_PIECE + 2;

// The file closed on every path.
class OpenFile {
  public:
    OpenFile(const char *path, uint16_t mode) : file_(ZKIFileOpen(path, mode)) {}
    ~OpenFile() { ZKIFileClose(file_); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    FILE *get() const { return file_; }

  private:
    FILE *file_;
};

// True when `bytes` bytes at `records` are whole records (pads counted).
bool wholeRecords(const unsigned char *records, uint32_t bytes) {
    uint32_t offset = 0;
    while (offset < bytes) {
        uint32_t length = 0;
        if (!ZKICDCheckedHeader(records + offset, bytes - offset, nullptr, &length)) return false;
        offset += length + (length & 1u);
    }
    return offset == bytes;
}

// Reads one piece at the file offset into a new memory block. Gives the block (0 for an empty
// last piece), the record bytes kept, and whether this was the last piece.
uint32_t readPiece(FILE *file, uint32_t offset, VHANDLE *block, uint32_t *kept, bool *last) {
    *block = 0;
    *kept = 0;
    VHANDLE made = 0;
    const VSTATUS st = OSMemAlloc(0, kReadSize + 2, &made);
    if (st != VNOERROR) return st;
    auto *memory = static_cast<unsigned char *>(OSLockObject(made));
    memory[0] = static_cast<unsigned char>(ZKI_RECORD_FILE_TYPE);
    memory[1] = static_cast<unsigned char>(ZKI_RECORD_FILE_TYPE >> 8);
    uint32_t status = ZKSUCCESS;
    uint32_t read = 0;
    if (ZKIFileSeek(file, static_cast<int32_t>(offset), 0) != static_cast<int32_t>(offset)) {
        status = ZKFAIL_BAD_FORMAT;
    } else {
        read = ZKIFileRead(file, memory + 2, kReadSize);
        if (read == 0 && ZKIFileEOF(file) == 0) status = ZKFAIL_BAD_FORMAT;
    }
    uint32_t records = read;
    if (status == ZKSUCCESS && read + 2 >= ZKI_RECORD_FILE_PIECE) {
        // The longest run of whole records that stays below a piece with its type word.
        records = CompSplitBuffer(memory + 2, ZKI_RECORD_FILE_PIECE - 3);
        if (records == 0) status = ZKFAIL_BAD_FORMAT;  // a record that fits no piece
        *last = false;
    } else if (status == ZKSUCCESS) {
        if (!wholeRecords(memory + 2, read)) status = ZKFAIL_BAD_FORMAT;
        *last = true;
    }
    OSUnlockObject(made);
    if (status == ZKSUCCESS && records > 0) {
        const VSTATUS shrunk = OSMemRealloc(made, records + 2);
        if (shrunk != VNOERROR) status = shrunk;
    }
    if (status != ZKSUCCESS || records == 0) {
        OSMemFree(made);
        return status;
    }
    *block = made;
    *kept = records;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t CompAppendFile(COMPOSITE *composite, const char *path) {
    OpenFile file(path, ZKIFILE_READ | ZKIFILE_BINARY);
    if (file.get() == nullptr) return ZKFAIL_BAD_FORMAT;
    uint32_t offset = 2;  // past the file's type word
    COMPSEGMENT **tail = &composite->segments;
    uint32_t status = ZKSUCCESS;
    for (bool last = false; !last && status == ZKSUCCESS;) {
        VHANDLE block = 0;
        uint32_t kept = 0;
        status = readPiece(file.get(), offset, &block, &kept, &last);
        if (status != ZKSUCCESS || block == 0) break;
        COMPSEGMENT *segment = ZKICompNewSegment();
        if (segment == nullptr) {
            OSMemFree(block);
            status = ZKFAIL_OUT_OF_MEMORY;
            break;
        }
        segment->block = VBLOCKID{block, 0};
        segment->firstOffset = 2;
        segment->bytesUsed = kept;
        segment->ownsMemory = 1;
        *tail = segment;
        tail = &segment->next;
        offset += kept;
    }
    if (status != ZKSUCCESS) {
        ZKICompFreeSegments(composite->segments);
        composite->segments = nullptr;
    }
    return status;
}

uint32_t ZKICompWriteRecordFile(COMPOSITE *composite, FILE *opened) {
    // Closed on every path; a file that cannot be flushed was not written.
    struct Closer {
        FILE *file;
        ~Closer() {
            if (file != nullptr) std::fclose(file);
        }
    } closer{opened};
    const unsigned char type[2] = {static_cast<unsigned char>(ZKI_RECORD_FILE_TYPE),
                                   static_cast<unsigned char>(ZKI_RECORD_FILE_TYPE >> 8)};
    bool written = ZKIFileWrite(opened, type, sizeof type) == sizeof type;
    for (COMPSEGMENT *segment = composite->segments; written && segment != nullptr;
         segment = segment->next) {
        const bool wasLocked = segment->locked != 0;
        const unsigned char *records = ZKICompSegmentRecords(segment);
        if (records == nullptr) return ZKFAIL_PROGRAM;
        // The file layer moves less than 64 KB at a time.
        for (uint32_t done = 0; written && done < segment->bytesUsed;) {
            uint32_t chunk = segment->bytesUsed - done;
            if (chunk >= ZKI_FILE_MAX_TRANSFER) chunk = ZKI_FILE_MAX_TRANSFER - 1;
            written = ZKIFileWrite(opened, records + done, chunk) == chunk;
            done += chunk;
        }
        if (!wasLocked) ZKICompSegmentUnlock(segment);
    }
    closer.file = nullptr;
    if (std::fclose(opened) != 0) written = false;
    return written ? ZKSUCCESS : ZKFAIL_PROGRAM;
}

}  // extern "C"
