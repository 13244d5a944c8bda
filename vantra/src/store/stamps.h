// Time stamps and identities as the store keeps them: TIMEDATEs in canonical 8-byte form, an
// orderable integer key per stamp, and new universal, replica and database ids.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vantra/vdb.h"
#include "vantra/vtypes.h"

namespace vantra::store {

using StampBytes = std::array<unsigned char, 8>;
using UnidBytes = std::array<unsigned char, 16>;

StampBytes stampBytes(const TIMEDATE &t);
// Reads a canonical stamp; fewer than 8 bytes give the zero stamp.
TIMEDATE stampFrom(std::span<const unsigned char> bytes);

UnidBytes unidBytes(const UNID &unid);
UNID unidFrom(std::span<const unsigned char> bytes);

// Orders stamps as time does: hundredths since the start of the Julian calendar; 0 for the
// wildcard and for stamps without a date.
int64_t stampKey(const TIMEDATE &t);
// The full GMT stamp of a key.
TIMEDATE stampOfKey(int64_t key);

// The current time, later than the stamp of `lastKey` (one hundredth later when the clock has
// not moved on), so every stamp a database hands out is new.
TIMEDATE nextStamp(int64_t lastKey);

// A new universal id: random file part, the creation stamp as note part.
UNID newUnid(const TIMEDATE &created);
// A new replica id: a valid stamp chosen at random, so two databases created at the same moment
// never pass for replicas of each other.
TIMEDATE newReplicaId();
// A new database id: the creation stamp, never the same twice in one process.
TIMEDATE newDatabaseId();

// Random bytes from the system's generator.
void randomBytes(void *buffer, std::size_t size);

bool sameStamp(const TIMEDATE &a, const TIMEDATE &b);
bool isWildcard(const TIMEDATE &t);

}  // namespace vantra::store
