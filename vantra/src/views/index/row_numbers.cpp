/*
 * Turns stored values into the doubles that totals add up and back again, and hashes and compares
 * universal ids by their bytes.
 */
#include "views/index/row_numbers.h"

#include <span>

#include "formula/item_value.h"
#include "store/stamps.h"

namespace vantra::views {

Value noValue() {
    return Value{0, 0};
}

double numberIn(std::span<const unsigned char> value) {
    itemvalue::Reader reader;
    // The size check comes first, because the type word takes two bytes.
    if (value.size() < 2 ||
        !reader.open(itemvalue::readU16(value.data()), value.data() + 2, value.size() - 2))
        return 0;
    if (reader.elementType() != itemvalue::kNumber) return 0;
    double sum = 0;
    // A list counts with the sum of its elements: 2 and 3 give 5.
    for (std::size_t i = 0; i < reader.count(); ++i) sum += reader.number(i);
    return sum;
}

Value numberValue(double n) {
    std::vector<uint8_t> bytes;
    itemvalue::encodeNumbers(std::span<const double>(&n, 1), bytes);
    return Value(bytes.begin(), bytes.end());
}

std::vector<std::span<const unsigned char>> valueSpans(const RowValues &values) {
    std::vector<std::span<const unsigned char>> spans;
    spans.reserve(values.size());
    for (const Value &v : values) spans.emplace_back(v.data(), v.size());
    return spans;
}

std::size_t UnidHash::operator()(const UNID &u) const {
    // Hash and equality both go through unidBytes, so ids that compare equal also hash alike.
    const auto b = store::unidBytes(u);
    uint64_t h = 1469598103934665603ull;  // 64-bit FNV-1a, folded on 32-bit hosts
    for (unsigned char c : b) h = (h ^ c) * 1099511628211ull;
    // Mixes the upper half into the lower, so a 32-bit size_t does not simply lose it.
    return static_cast<std::size_t>(h ^ (h >> 32));
}

bool UnidEqual::operator()(const UNID &a, const UNID &b) const {
    return store::unidBytes(a) == store::unidBytes(b);
}

}  // namespace vantra::views
