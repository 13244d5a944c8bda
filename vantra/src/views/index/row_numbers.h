// Small helpers shared by the snapshot builders: the numbers behind totals, the values of rows
// that show none, and universal ids as hash keys.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "vantra/vtypes.h"
#include "views/index/entry_compute.h"

namespace vantra::views {

// A bare type word: what category and total rows show in columns without a value.
Value noValue();

// The sum of a value's numbers (0 for a value that holds none).
double numberIn(std::span<const unsigned char> value);

// A number value (type word and canonical data).
Value numberValue(double n);

// The views of an entry's values.
std::vector<std::span<const unsigned char>> valueSpans(const RowValues &values);

struct UnidHash {
    std::size_t operator()(const UNID &u) const;
};
struct UnidEqual {
    bool operator()(const UNID &a, const UNID &b) const;
};

}  // namespace vantra::views
