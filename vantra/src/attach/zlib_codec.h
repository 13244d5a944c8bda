// Attachment data compression: a zlib stream (deflate with header and checksum), so damaged data
// is found when it is read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::attach {

// Compresses `in` into `out`.
VSTATUS zlibCompress(std::span<const unsigned char> in, std::vector<unsigned char> &out);

// Receives decompressed data in pieces; a failure stops the decompression and is returned.
using DataSink = std::function<VSTATUS(const unsigned char *data, std::size_t length)>;

// Decompresses a whole zlib stream that must give exactly `expected` bytes. VERR_ATTACH_DAMAGED
// when the stream is damaged, ends early, has bytes after its end or gives a different size.
VSTATUS zlibDecompress(std::span<const unsigned char> in, uint64_t expected, const DataSink &sink);

}  // namespace vantra::attach
