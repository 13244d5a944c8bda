/*
 * Compresses a buffer in memory into one zlib stream, and expands such a stream piece by piece
 * into a sink. Both loops set zlib's pointers and counts afresh in each round and keep their own
 * totals, because zlib's counts are too narrow for large buffers.
 */
#include "attach/zlib_codec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "vantra/vstatus.h"

namespace vantra::attach {

namespace {

// zlib counts in unsigned int: larger inputs are fed in slices.
constexpr std::size_t kSlice = std::numeric_limits<uInt>::max() / 2;

}  // namespace

VSTATUS zlibCompress(std::span<const unsigned char> in, std::vector<unsigned char> &out) {
    out.clear();
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return VERR_MEMORY;
    try {
        out.resize(deflateBound(&stream, static_cast<uLong>(in.size())));
    } catch (const std::bad_alloc &) {
        deflateEnd(&stream);
        return VERR_MEMORY;
    }
    std::size_t fed = 0, made = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Growing may move the buffer, which is why next_out is worked out again from `made`
        // below. A full buffer of 100 bytes grows to 100 + 50 + 64 = 214.
        if (out.size() - made < 64) out.resize(out.size() + out.size() / 2 + 64);
        std::size_t slice = std::min(kSlice, in.size() - fed);
        stream.next_in = const_cast<Bytef *>(in.data() + fed);
        stream.avail_in = static_cast<uInt>(slice);
        stream.next_out = out.data() + made;
        stream.avail_out = static_cast<uInt>(std::min(kSlice, out.size() - made));
        uInt inBefore = stream.avail_in, outBefore = stream.avail_out;
        // Z_FINISH may go only with the final slice, and zlib then needs it repeated until
        // Z_STREAM_END. That holds here: once the rest fits in a slice, fed + slice equals the
        // input size in the following rounds too.
        bool last = fed + slice == in.size();
        rc = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        fed += inBefore - stream.avail_in;
        made += outBefore - stream.avail_out;
        if (rc == Z_BUF_ERROR) rc = Z_OK;  // no progress possible this round: more room follows
    }
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) return VERR_MEMORY;
    out.resize(made);
    return VNOERROR;
}

VSTATUS zlibDecompress(std::span<const unsigned char> in, uint64_t expected, const DataSink &sink) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return VERR_MEMORY;
    std::array<unsigned char, 65536> buffer;
    std::size_t fed = 0;
    uint64_t produced = 0;
    int rc = Z_OK;
    VSTATUS st = VNOERROR;
    while (rc == Z_OK && st == VNOERROR) {
        std::size_t slice = std::min(kSlice, in.size() - fed);
        stream.next_in = const_cast<Bytef *>(in.data() + fed);
        stream.avail_in = static_cast<uInt>(slice);
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        fed += slice - stream.avail_in;
        std::size_t got = buffer.size() - stream.avail_out;
        produced += got;
        // Checked before the sink is called, so the sink gets at most `expected` bytes: with 10
        // expected and a first piece of 12, nothing is passed on.
        if (produced > expected)
            st = VERR_ATTACH_DAMAGED;
        else if (got > 0)
            st = sink(buffer.data(), got);
        // No progress with all input used: the stream stops short of its end.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && got == 0 && fed == in.size())) rc = Z_DATA_ERROR;
    }
    inflateEnd(&stream);
    // The sink's own failure takes precedence over the state of the stream. Damage may show up
    // after pieces have reached the sink, so a caller must not rely on them until VNOERROR is
    // returned.
    if (st != VNOERROR) return st;
    if (rc != Z_STREAM_END || fed != in.size() || produced != expected) return VERR_ATTACH_DAMAGED;
    return VNOERROR;
}

}  // namespace vantra::attach
