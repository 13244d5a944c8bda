// The platform's registered canonical records (vantra/vviewformat.h, vantra/vcdrecords.h) are read
// and written by the library only through ODSReadMemory / ODSWriteMemory, one record at a place,
// so the platform alone knows where each field lies and how it is ordered on this host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantra/vods.h"
#include "vantra/vstatus.h"
#include "zkods/cd_bytes.h"

namespace zkods {

// Reads one canonical record of `type` at `at` into `host` and moves `at` past it; false (nothing
// read) when the value ends first.
template <class Record>
bool readRecord(const unsigned char *&at, const unsigned char *end, uint16_t type, Record &host) {
    const std::size_t size = ODSLength(type);
    if (size == 0 || at > end || static_cast<std::size_t>(end - at) < size) return false;
    const void *from = at;
    if (ODSReadMemory(&from, type, &host, 1) != VNOERROR) return false;
    at = static_cast<const unsigned char *>(from);
    return true;
}

// Reads the fixed part of a record of `length` bytes at `record`; false when the record is
// shorter than its fixed part.
template <class Record>
bool readFixed(const unsigned char *record, std::size_t length, uint16_t type, Record &host) {
    const unsigned char *at = record;
    return readRecord(at, record + length, type, host);
}

// Writes `host` in canonical form at `at` and moves `at` past it; the caller sized the buffer by
// ODSLength(type).
template <class Record>
void writeRecord(unsigned char *&at, uint16_t type, const Record &host) {
    void *to = at;
    ODSWriteMemory(&to, type, &host, 1);
    at = static_cast<unsigned char *>(to);
}

// Appends `host` in canonical form to a record being built (nothing after an allocation failure).
template <class Record>
void appendRecord(zkcomp::RecordBytes &out, uint16_t type, const Record &host) {
    if (unsigned char *at = out.grow(ODSLength(type))) writeRecord(at, type, host);
}

}  // namespace zkods
