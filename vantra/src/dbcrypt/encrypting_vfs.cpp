#include "dbcrypt/encrypting_vfs.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "dbcrypt/database_key.h"
#include "dbcrypt/page_cipher.h"
#include "identity/crypto_ready.h"
#include "vantra/vstatus.h"

namespace vantra::dbcrypt {

namespace {

using identity::SecretBytes;

constexpr const char *kVfsName = "vantra";

// The write-ahead log's layout: a header, then frames of a header and one page.
constexpr int64_t kLogHeaderBytes = 32;
constexpr int64_t kFrameHeaderBytes = 24;

thread_local const NewEncryptedFile *tPendingNew = nullptr;
thread_local VSTATUS tOpenRefusal = VNOERROR;
// A page of the file or a frame of its log failed its check on this thread (the engine reports
// it only as an I/O error).
thread_local bool tFailedCheck = false;

int failedCheck() {
    tFailedCheck = true;
    return SQLITE_IOERR_DATA;
}

struct PageKeys {
    SecretBytes pageKey;
    uint32_t pageBytes = kPageBytes;
};

// What the layer keeps behind the system's file, for the files it encrypts.
struct Layer {
    enum Kind { Database, Log, Scratch };
    Kind kind = Scratch;
    const sqlite3_io_methods *real = nullptr;
    std::shared_ptr<const PageKeys> keys;  // Database and Log
    FixedHead head;                        // Database
    std::vector<unsigned char> buffer;     // working room, grown as needed
    unsigned char streamKey[crypto_stream_xchacha20_KEYBYTES] = {};
    unsigned char streamNonce[crypto_stream_xchacha20_NONCEBYTES] = {};

    ~Layer() { sodium_memzero(streamKey, sizeof streamKey); }

    // At least `size` bytes of working room; false when the memory cannot be had.
    bool room(size_t size) {
        try {
            if (buffer.size() < size) buffer.resize(size);
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
};

sqlite3_vfs *systemVfs = nullptr;
sqlite3_vfs layerVfs;
size_t layerOffset = 0;  // where the Layer starts behind the system's file

Layer *layerOf(sqlite3_file *file) {
    return reinterpret_cast<Layer *>(reinterpret_cast<char *>(file) + layerOffset);
}

extern const sqlite3_io_methods kLayerMethods;

bool isLayered(sqlite3_file *file) {
    return file != nullptr && file->pMethods == &kLayerMethods;
}

// ---- Temporary files: a keystream at the file offset ----

void applyStream(const Layer &layer, unsigned char *data, size_t size, int64_t offset) {
    constexpr uint64_t kBlock = 64;
    uint64_t block = static_cast<uint64_t>(offset) / kBlock;
    const size_t skip = static_cast<size_t>(static_cast<uint64_t>(offset) % kBlock);
    if (skip != 0) {
        unsigned char stream[kBlock] = {};
        crypto_stream_xchacha20_xor_ic(stream, stream, kBlock, layer.streamNonce, block,
                                       layer.streamKey);
        const size_t n = std::min(size, static_cast<size_t>(kBlock) - skip);
        for (size_t i = 0; i < n; ++i) data[i] ^= stream[skip + i];
        data += n;
        size -= n;
        ++block;
    }
    if (size > 0)
        crypto_stream_xchacha20_xor_ic(data, data, size, layer.streamNonce, block, layer.streamKey);
}

// The number of bytes a short read really gave (the system's layer fills the rest with zeros).
int64_t bytesPresent(sqlite3_file *file, const Layer &layer, int amount, int64_t offset,
                     int64_t shift = 0) {
    sqlite3_int64 size = 0;
    if (layer.real->xFileSize(file, &size) != SQLITE_OK) return 0;
    return std::clamp<int64_t>(size - shift - offset, 0, amount);
}

int readScratch(sqlite3_file *file, Layer &layer, unsigned char *out, int amount, int64_t offset) {
    const int rc = layer.real->xRead(file, out, amount, offset);
    if (rc == SQLITE_OK) {
        applyStream(layer, out, static_cast<size_t>(amount), offset);
    } else if (rc == SQLITE_IOERR_SHORT_READ) {
        applyStream(layer, out, static_cast<size_t>(bytesPresent(file, layer, amount, offset)),
                    offset);
    }
    return rc;
}

int writeScratch(sqlite3_file *file, Layer &layer, const unsigned char *in, int amount,
                 int64_t offset) {
    if (!layer.room(static_cast<size_t>(amount))) return SQLITE_NOMEM;
    std::memcpy(layer.buffer.data(), in, static_cast<size_t>(amount));
    applyStream(layer, layer.buffer.data(), static_cast<size_t>(amount), offset);
    return layer.real->xWrite(file, layer.buffer.data(), amount, offset);
}

// ---- The database file: whole pages behind the head ----

// Reads and opens page `index` (0-based) into `page`; a page past the end reads as zeros.
int readDatabasePage(sqlite3_file *file, Layer &layer, int64_t index, unsigned char *page,
                     bool &pastEnd) {
    const uint32_t p = layer.keys->pageBytes;
    const int rc = layer.real->xRead(file, page, static_cast<int>(p), kHeadBytes + index * p);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        std::memset(page, 0, p);  // a partial page is no page
        pastEnd = true;
        return SQLITE_OK;
    }
    if (rc != SQLITE_OK) return rc;
    if (!openPage(layer.keys->pageKey, PagePlace::Database, static_cast<uint32_t>(index + 1), page,
                  p))
        return failedCheck();
    return SQLITE_OK;
}

int readDatabase(sqlite3_file *file, Layer &layer, unsigned char *out, int amount, int64_t offset) {
    const int64_t p = layer.keys->pageBytes;
    bool pastEnd = false;
    if (offset % p == 0 && amount % p == 0) {  // whole pages: opened where they land
        for (int64_t done = 0; done < amount; done += p) {
            const int rc = readDatabasePage(file, layer, (offset + done) / p, out + done, pastEnd);
            if (rc != SQLITE_OK) return rc;
        }
        return pastEnd ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
    }
    if (!layer.room(static_cast<size_t>(p))) return SQLITE_NOMEM;
    for (int64_t at = offset; at < offset + amount;) {
        const int64_t index = at / p;
        const int rc = readDatabasePage(file, layer, index, layer.buffer.data(), pastEnd);
        if (rc != SQLITE_OK) return rc;
        const int64_t from = at - index * p;
        const int64_t n = std::min(p - from, offset + amount - at);
        std::memcpy(out + (at - offset), layer.buffer.data() + from, static_cast<size_t>(n));
        at += n;
    }
    return pastEnd ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int writeDatabase(sqlite3_file *file, Layer &layer, const unsigned char *in, int amount,
                  int64_t offset) {
    const int64_t p = layer.keys->pageBytes;
    if (!layer.room(static_cast<size_t>(2 * p))) return SQLITE_NOMEM;
    unsigned char *plain = layer.buffer.data();
    unsigned char *sealed = plain + p;
    for (int64_t at = offset; at < offset + amount;) {
        const int64_t index = at / p;
        const int64_t from = at - index * p;
        const int64_t n = std::min(p - from, offset + amount - at);
        const unsigned char *page = in + (at - offset);
        if (n != p) {  // part of a page: the rest of it is kept
            bool pastEnd = false;
            const int rc = readDatabasePage(file, layer, index, plain, pastEnd);
            if (rc != SQLITE_OK) return rc;
            std::memcpy(plain + from, page, static_cast<size_t>(n));
            page = plain;
        }
        sealPage(layer.keys->pageKey, PagePlace::Database, static_cast<uint32_t>(index + 1), page,
                 sealed, static_cast<size_t>(p));
        const int rc =
            layer.real->xWrite(file, sealed, static_cast<int>(p), kHeadBytes + index * p);
        if (rc != SQLITE_OK) return rc;
        at += n;
    }
    return SQLITE_OK;
}

// ---- The write-ahead log: the page of every frame ----

struct FramePages {
    int64_t frameBytes;
    int64_t first, last;  // frames whose page meets the range; first > last for none
};

FramePages framePagesIn(int64_t pageBytes, int64_t offset, int64_t amount) {
    const int64_t frame = kFrameHeaderBytes + pageBytes;
    const int64_t pagesStart = kLogHeaderBytes + kFrameHeaderBytes;  // page of frame 0
    FramePages range{frame, 0, -1};
    if (offset + amount <= pagesStart) return range;
    // A frame's page lies at [pagesStart + k * frame, + pageBytes).
    range.first = offset <= pagesStart ? 0 : (offset - pagesStart) / frame;
    if (offset > pagesStart + range.first * frame + pageBytes - 1) ++range.first;
    range.last = (offset + amount - 1 - pagesStart) / frame;
    return range;
}

int64_t framePageOffset(int64_t frameBytes, int64_t frame) {
    return kLogHeaderBytes + frame * frameBytes + kFrameHeaderBytes;
}

uint32_t loadBigEndian32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Whether the frame `bad` of the log, whose page does not open, is damage rather than the torn
// tail a crash leaves. The log's recovery scan stops at the first frame that fails and drops
// every later one, so a damaged frame in the middle would lose committed transactions in
// silence. A frame that fails is damage when the log goes on past it with a whole transaction
// of the same log (frames whose salts are the log header's and whose pages open): a commit
// frame and then a further frame. A commit is on the disk before the next transaction writes
// its first frame (the store commits with a full sync), so the transaction the bad frame belongs
// to had reached the disk whole: a crash does not tear it. Frames after a stale salt are left
// over from an earlier use of the log file and end the look.
bool logFrameIsDamage(sqlite3_file *file, Layer &layer, int64_t bad) {
    unsigned char head[kLogHeaderBytes];
    if (layer.real->xRead(file, head, sizeof head, 0) != SQLITE_OK) return false;
    sqlite3_int64 size = 0;
    if (layer.real->xFileSize(file, &size) != SQLITE_OK) return false;
    const int64_t p = layer.keys->pageBytes;
    const int64_t frameBytes = kFrameHeaderBytes + p;
    std::vector<unsigned char> frame;
    try {
        frame.resize(static_cast<size_t>(frameBytes));
    } catch (const std::bad_alloc &) {
        return false;
    }
    bool committed = false;
    for (int64_t k = bad + 1; kLogHeaderBytes + (k + 1) * frameBytes <= size; ++k) {
        if (layer.real->xRead(file, frame.data(), static_cast<int>(frameBytes),
                              kLogHeaderBytes + k * frameBytes) != SQLITE_OK)
            return false;
        if (std::memcmp(frame.data() + 8, head + 16, 8) != 0) return false;  // another use
        if (!openPage(layer.keys->pageKey, PagePlace::Log, static_cast<uint32_t>(k),
                      frame.data() + kFrameHeaderBytes, static_cast<size_t>(p)))
            continue;
        if (committed) return true;
        committed = loadBigEndian32(frame.data() + 4) != 0;
    }
    return false;
}

int readLog(sqlite3_file *file, Layer &layer, unsigned char *out, int amount, int64_t offset) {
    int rc = layer.real->xRead(file, out, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
    const int64_t present = rc == SQLITE_OK ? amount : bytesPresent(file, layer, amount, offset);
    const int64_t p = layer.keys->pageBytes;
    const FramePages frames = framePagesIn(p, offset, amount);
    // A read of exactly one page is a read of committed data: a page that does not open is
    // damage. Wider reads are the log's recovery scan, which must see a torn last frame as
    // garbage (its checksum then fails and the frame is dropped), not as an error; a frame that
    // fails before whole later transactions is damage there too (logFrameIsDamage).
    const bool pageRead = amount == p;
    for (int64_t k = frames.first; k <= frames.last; ++k) {
        const int64_t start = framePageOffset(frames.frameBytes, k);
        const auto number = static_cast<uint32_t>(k);
        if (start >= offset && start + p <= offset + amount) {
            unsigned char *page = out + (start - offset);
            if (start + p <= offset + present) {
                if (openPage(layer.keys->pageKey, PagePlace::Log, number, page,
                             static_cast<size_t>(p)))
                    continue;
                if (pageRead || logFrameIsDamage(file, layer, k)) return failedCheck();
            }
            std::memset(page, 0, static_cast<size_t>(p));
            continue;
        }
        // The read takes only part of this page: open the whole page aside.
        if (!layer.room(static_cast<size_t>(p))) return SQLITE_NOMEM;
        unsigned char *page = layer.buffer.data();
        const int got = layer.real->xRead(file, page, static_cast<int>(p), start);
        const bool opened = got == SQLITE_OK && openPage(layer.keys->pageKey, PagePlace::Log,
                                                         number, page, static_cast<size_t>(p));
        if (got != SQLITE_OK && got != SQLITE_IOERR_SHORT_READ) return got;
        if (!opened && got == SQLITE_OK && logFrameIsDamage(file, layer, k))
            return failedCheck();
        if (!opened) std::memset(page, 0, static_cast<size_t>(p));
        const int64_t from = std::max(start, offset);
        const int64_t to = std::min(start + p, offset + amount);
        std::memcpy(out + (from - offset), page + (from - start), static_cast<size_t>(to - from));
    }
    return rc;
}

int writeLog(sqlite3_file *file, Layer &layer, const unsigned char *in, int amount,
             int64_t offset) {
    const int64_t p = layer.keys->pageBytes;
    const FramePages frames = framePagesIn(p, offset, amount);
    if (frames.first > frames.last) return layer.real->xWrite(file, in, amount, offset);
    // SQLite writes a frame's header and its page separately and never splits a page (the layer
    // reports power-safe overwrites, so the log is not padded to sectors). A write that takes
    // part of a page would leave clear text; it is refused.
    for (int64_t k = frames.first; k <= frames.last; ++k) {
        const int64_t start = framePageOffset(frames.frameBytes, k);
        if (start < offset || start + p > offset + amount) return SQLITE_IOERR_WRITE;
    }
    if (!layer.room(static_cast<size_t>(amount))) return SQLITE_NOMEM;
    unsigned char *copy = layer.buffer.data();
    std::memcpy(copy, in, static_cast<size_t>(amount));
    for (int64_t k = frames.first; k <= frames.last; ++k) {
        unsigned char *page = copy + (framePageOffset(frames.frameBytes, k) - offset);
        sealPage(layer.keys->pageKey, PagePlace::Log, static_cast<uint32_t>(k), page, page,
                 static_cast<size_t>(p));
    }
    return layer.real->xWrite(file, copy, amount, offset);
}

// ---- The head of the database file ----

int readRaw(sqlite3_file *file, const Layer &layer, std::vector<unsigned char> &out, uint32_t size,
            uint32_t offset) {
    try {
        out.assign(size, 0);
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    }
    return layer.real->xRead(file, out.data(), static_cast<int>(size), offset);
}

// Both key slots as they are on disk now.
int readSlots(sqlite3_file *file, const Layer &layer, std::optional<KeySlot> slots[2]) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 2; ++i) {
        const int rc = readRaw(file, layer, bytes, kSlotBytes, slotOffset(i));
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
        slots[i] = rc == SQLITE_OK ? decodeSlot(bytes) : std::nullopt;
    }
    return SQLITE_OK;
}

int refuse(VSTATUS status) {
    tOpenRefusal = status;
    return SQLITE_CANTOPEN;
}

// Reads the head of an encrypted file and opens its key with the ID in use.
int openEncryptedHead(sqlite3_file *file, Layer &layer) {
    std::vector<unsigned char> fixed;
    int rc = readRaw(file, layer, fixed, kFixedBytes, 0);
    if (rc == SQLITE_IOERR_SHORT_READ) return refuse(VERR_DB_DAMAGED);
    if (rc != SQLITE_OK) return rc;
    if (VSTATUS st = decodeFixedHead(fixed, layer.head); st != VNOERROR) return refuse(st);
    std::optional<KeySlot> slots[2];
    if ((rc = readSlots(file, layer, slots)) != SQLITE_OK) return rc;
    const std::optional<int> inForce = slotInForce(slots[0], slots[1]);
    if (!inForce) return refuse(VERR_DB_DAMAGED);
    SecretBytes databaseKey;
    if (VSTATUS st = unsealDatabaseKey(slots[*inForce]->sealed, databaseKey); st != VNOERROR)
        return refuse(st);
    auto keys = std::make_shared<PageKeys>();
    keys->pageBytes = layer.head.pageBytes;
    if (VSTATUS st = derivePageKey(databaseKey, keys->pageKey); st != VNOERROR) return refuse(st);
    layer.keys = std::move(keys);
    return SQLITE_OK;
}

// Writes the head of a new encrypted file.
int writeNewHead(sqlite3_file *file, Layer &layer, const NewEncryptedFile &request) {
    layer.head = request.head;
    auto keys = std::make_shared<PageKeys>();
    keys->pageBytes = request.head.pageBytes;
    if (VSTATUS st = derivePageKey(request.databaseKey, keys->pageKey); st != VNOERROR)
        return refuse(st);
    std::vector<unsigned char> slot;
    if (VSTATUS st = encodeSlot(KeySlot{1, request.sealed}, slot); st != VNOERROR)
        return refuse(st);
    std::vector<unsigned char> head = encodeFixedHead(request.head);
    head.insert(head.end(), slot.begin(), slot.end());
    head.resize(kHeadBytes, 0);  // slot 1 stays empty until the IDs change
    const int rc = layer.real->xWrite(file, head.data(), static_cast<int>(head.size()), 0);
    if (rc != SQLITE_OK) return rc;
    layer.keys = std::move(keys);
    return SQLITE_OK;
}

// Decides what a newly opened main database file is; leaves a plain file to the system.
int openDatabaseFile(sqlite3_file *file, Layer &layer, bool &layered) {
    sqlite3_int64 size = 0;
    int rc = layer.real->xFileSize(file, &size);
    if (rc != SQLITE_OK) return rc;
    if (size == 0 && tPendingNew != nullptr) {
        rc = writeNewHead(file, layer, *tPendingNew);
        layered = rc == SQLITE_OK;
        return rc;
    }
    if (size < 16) return SQLITE_OK;
    unsigned char magic[16];
    if ((rc = layer.real->xRead(file, magic, sizeof magic, 0)) != SQLITE_OK) return rc;
    if (!hasMagic(magic)) return SQLITE_OK;
    if (size < kHeadBytes) return refuse(VERR_DB_DAMAGED);
    rc = openEncryptedHead(file, layer);
    layered = rc == SQLITE_OK;
    return rc;
}

int layerOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags) {
    int rc = systemVfs->xOpen(systemVfs, name, file, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    Layer *layer = nullptr;
    try {
        layer = new (layerOf(file)) Layer;
    } catch (const std::bad_alloc &) {
        file->pMethods->xClose(file);
        file->pMethods = nullptr;
        return SQLITE_NOMEM;
    }
    layer->real = file->pMethods;
    bool layered = false;
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0) {
        layer->kind = Layer::Database;
        rc = openDatabaseFile(file, *layer, layered);
    } else if ((flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0) {
        sqlite3_file *main = name != nullptr ? sqlite3_database_file_object(name) : nullptr;
        if (isLayered(main)) {
            if ((flags & SQLITE_OPEN_WAL) != 0) {
                layer->kind = Layer::Log;
                layer->keys = layerOf(main)->keys;
            }
            layered = true;
        }
    } else if ((flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL |
                         SQLITE_OPEN_TRANSIENT_DB)) != 0) {
        layered = true;
    }
    if (layered && layer->kind == Layer::Scratch) {
        // A rollback journal exists only while a new encrypted file is built under its
        // temporary name; like every temporary file it needs no key beyond its own life.
        randombytes_buf(layer->streamKey, sizeof layer->streamKey);
        randombytes_buf(layer->streamNonce, sizeof layer->streamNonce);
    }
    if (rc != SQLITE_OK || !layered) {
        const sqlite3_io_methods *real = layer->real;
        layer->~Layer();
        if (rc != SQLITE_OK) {
            real->xClose(file);
            file->pMethods = nullptr;
        }
        return rc;
    }
    file->pMethods = &kLayerMethods;
    return SQLITE_OK;
}

// ---- The methods of a layered file ----

int layerClose(sqlite3_file *file) {
    Layer *layer = layerOf(file);
    const sqlite3_io_methods *real = layer->real;
    layer->~Layer();
    return real->xClose(file);
}

int layerRead(sqlite3_file *file, void *out, int amount, sqlite3_int64 offset) {
    Layer &layer = *layerOf(file);
    auto *bytes = static_cast<unsigned char *>(out);
    switch (layer.kind) {
        case Layer::Database:
            return readDatabase(file, layer, bytes, amount, offset);
        case Layer::Log:
            return readLog(file, layer, bytes, amount, offset);
        case Layer::Scratch:
            break;
    }
    return readScratch(file, layer, bytes, amount, offset);
}

int layerWrite(sqlite3_file *file, const void *in, int amount, sqlite3_int64 offset) {
    Layer &layer = *layerOf(file);
    const auto *bytes = static_cast<const unsigned char *>(in);
    switch (layer.kind) {
        case Layer::Database:
            return writeDatabase(file, layer, bytes, amount, offset);
        case Layer::Log:
            return writeLog(file, layer, bytes, amount, offset);
        case Layer::Scratch:
            break;
    }
    return writeScratch(file, layer, bytes, amount, offset);
}

int64_t shiftOf(const Layer &layer) {
    return layer.kind == Layer::Database ? kHeadBytes : 0;
}

int layerTruncate(sqlite3_file *file, sqlite3_int64 size) {
    Layer &layer = *layerOf(file);
    return layer.real->xTruncate(file, size + shiftOf(layer));
}

int layerSync(sqlite3_file *file, int flags) {
    return layerOf(file)->real->xSync(file, flags);
}

int layerFileSize(sqlite3_file *file, sqlite3_int64 *size) {
    Layer &layer = *layerOf(file);
    const int rc = layer.real->xFileSize(file, size);
    if (rc == SQLITE_OK) *size = std::max<sqlite3_int64>(0, *size - shiftOf(layer));
    return rc;
}

int layerLock(sqlite3_file *file, int level) {
    return layerOf(file)->real->xLock(file, level);
}

int layerUnlock(sqlite3_file *file, int level) {
    return layerOf(file)->real->xUnlock(file, level);
}

int layerCheckReservedLock(sqlite3_file *file, int *reserved) {
    return layerOf(file)->real->xCheckReservedLock(file, reserved);
}

int controlKeyInfo(sqlite3_file *file, Layer &layer, KeyInfo &info) {
    std::optional<KeySlot> slots[2];
    const int rc = readSlots(file, layer, slots);
    if (rc != SQLITE_OK) return rc;
    const std::optional<int> inForce = slotInForce(slots[0], slots[1]);
    if (!inForce) return SQLITE_CORRUPT;
    info.encrypted = true;
    info.head = layer.head;
    info.slot = std::move(*slots[*inForce]);
    return SQLITE_OK;
}

int controlWriteSlot(sqlite3_file *file, Layer &layer, const std::vector<unsigned char> &sealed) {
    std::optional<KeySlot> slots[2];
    int rc = readSlots(file, layer, slots);
    if (rc != SQLITE_OK) return rc;
    const std::optional<int> inForce = slotInForce(slots[0], slots[1]);
    if (!inForce) return SQLITE_CORRUPT;
    std::vector<unsigned char> bytes;
    try {
        if (encodeSlot(KeySlot{slots[*inForce]->generation + 1, sealed}, bytes) != VNOERROR)
            return SQLITE_TOOBIG;
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    }
    const int other = 1 - *inForce;
    rc = layer.real->xWrite(file, bytes.data(), static_cast<int>(bytes.size()), slotOffset(other));
    if (rc == SQLITE_OK) rc = layer.real->xSync(file, SQLITE_SYNC_FULL);
    return rc;
}

int layerFileControl(sqlite3_file *file, int op, void *argument) {
    Layer &layer = *layerOf(file);
    if (layer.kind == Layer::Database && op == SQLITE_FCNTL_SIZE_HINT) {
        sqlite3_int64 hint = *static_cast<sqlite3_int64 *>(argument) + kHeadBytes;
        return layer.real->xFileControl(file, op, &hint);
    }
    return layer.real->xFileControl(file, op, argument);
}

int layerSectorSize(sqlite3_file *file) {
    return layerOf(file)->real->xSectorSize(file);
}

int layerDeviceCharacteristics(sqlite3_file *file) {
    // Writes are never taken as atomic (a page is sealed as a whole but written like any other
    // bytes), and overwrites as power-safe, so SQLite never pads or splits a log frame.
    constexpr int kAtomic = SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_ATOMIC512 | SQLITE_IOCAP_ATOMIC1K |
                            SQLITE_IOCAP_ATOMIC2K | SQLITE_IOCAP_ATOMIC4K | SQLITE_IOCAP_ATOMIC8K |
                            SQLITE_IOCAP_ATOMIC16K | SQLITE_IOCAP_ATOMIC32K |
                            SQLITE_IOCAP_ATOMIC64K | SQLITE_IOCAP_SAFE_APPEND |
                            SQLITE_IOCAP_BATCH_ATOMIC;
    Layer &layer = *layerOf(file);
    return (layer.real->xDeviceCharacteristics(file) & ~kAtomic) | SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

int layerShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out) {
    return layerOf(file)->real->xShmMap(file, region, size, extend, out);
}

int layerShmLock(sqlite3_file *file, int offset, int n, int flags) {
    return layerOf(file)->real->xShmLock(file, offset, n, flags);
}

void layerShmBarrier(sqlite3_file *file) {
    layerOf(file)->real->xShmBarrier(file);
}

int layerShmUnmap(sqlite3_file *file, int deleteFlag) {
    return layerOf(file)->real->xShmUnmap(file, deleteFlag);
}

// Version 2: no memory-mapped reads, so every page passes through the cipher.
const sqlite3_io_methods kLayerMethods = {
    2,
    layerClose,
    layerRead,
    layerWrite,
    layerTruncate,
    layerSync,
    layerFileSize,
    layerLock,
    layerUnlock,
    layerCheckReservedLock,
    layerFileControl,
    layerSectorSize,
    layerDeviceCharacteristics,
    layerShmMap,
    layerShmLock,
    layerShmBarrier,
    layerShmUnmap,
    nullptr,
    nullptr,
};

void registerLayer() {
    systemVfs = sqlite3_vfs_find(nullptr);
    if (systemVfs == nullptr || !identity::cryptoReady()) return;
    layerOffset = (static_cast<size_t>(systemVfs->szOsFile) + alignof(Layer) - 1) / alignof(Layer) *
                  alignof(Layer);
    layerVfs = *systemVfs;  // every call but opening goes to the system's own
    layerVfs.szOsFile = static_cast<int>(layerOffset + sizeof(Layer));
    layerVfs.pNext = nullptr;
    layerVfs.zName = kVfsName;
    layerVfs.xOpen = layerOpen;
    sqlite3_vfs_register(&layerVfs, 0);
}

sqlite3_file *mainFile(sqlite3 *db) {
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK)
        return nullptr;
    return file;
}

}  // namespace

const char *vfsName() {
    static std::once_flag once;
    std::call_once(once, registerLayer);
    return kVfsName;
}

NewEncryptedFile::NewEncryptedFile(const FixedHead &head, const std::vector<unsigned char> &sealed,
                                   const SecretBytes &databaseKey)
    : head(head), sealed(sealed), databaseKey(databaseKey) {
    tPendingNew = this;
}

NewEncryptedFile::~NewEncryptedFile() {
    tPendingNew = nullptr;
}

VSTATUS takeOpenRefusal() {
    const VSTATUS status = tOpenRefusal;
    tOpenRefusal = VNOERROR;
    return status;
}

bool takeFailedCheck() {
    const bool failed = tFailedCheck;
    tFailedCheck = false;
    return failed;
}

VSTATUS readKeyInfo(sqlite3 *db, KeyInfo &out) {
    out = KeyInfo();
    sqlite3_file *file = mainFile(db);
    if (!isLayered(file)) return VNOERROR;
    const int rc = controlKeyInfo(file, *layerOf(file), out);
    if (rc == SQLITE_NOMEM) return VERR_MEMORY;
    if (rc == SQLITE_CORRUPT) return VERR_DB_DAMAGED;
    return rc == SQLITE_OK ? VNOERROR : VERR_IO;
}

VSTATUS writeKeySlot(sqlite3 *db, const std::vector<unsigned char> &sealed) {
    sqlite3_file *file = mainFile(db);
    if (!isLayered(file)) return VERR_DB_NOT_ENCRYPTED;
    const int rc = controlWriteSlot(file, *layerOf(file), sealed);
    switch (rc) {
        case SQLITE_OK:
            return VNOERROR;
        case SQLITE_NOMEM:
            return VERR_MEMORY;
        case SQLITE_CORRUPT:
            return VERR_DB_DAMAGED;
        case SQLITE_TOOBIG:
            return VERR_DB_KEY_SLOT_FULL;
        default:
            return VERR_IO;
    }
}

VSTATUS checkPageLayout(sqlite3 *db) {
    sqlite3_file *file = mainFile(db);
    if (!isLayered(file)) return VNOERROR;
    int reserve = -1;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK)
        return VERR_DB_DAMAGED;
    sqlite3_stmt *stmt = nullptr;
    int pageSize = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        pageSize = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    const Layer &layer = *layerOf(file);
    if (reserve < static_cast<int>(kReserveBytes) ||
        pageSize != static_cast<int>(layer.keys->pageBytes))
        return VERR_DB_DAMAGED;
    return VNOERROR;
}

}  // namespace vantra::dbcrypt
