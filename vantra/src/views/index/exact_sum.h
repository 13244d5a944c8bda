// A sum of doubles kept exactly, so that taking a value out gives back precisely the sum of the
// others and the result never depends on the order of the additions: an index update that
// corrects a category's total by the changed documents alone gives the very total a rebuild adds
// up from every document.
#pragma once

#include <cstdint>
#include <vector>

namespace vantra::views {

class ExactSum {
  public:
    // Adds `value` (sign +1) or takes it out again (sign -1).
    void add(double value, int sign = 1);
    // Adds every value `other` holds (sign +1), or takes them out again (sign -1).
    void add(const ExactSum &other, int sign = 1);
    // The sum rounded to a double (infinite or NaN as the values make it).
    double value() const;

  private:
    void normalise();
    void cover(int32_t first, int32_t last);

    // The exact sum of the finite values: digits[i] counts units of 2^(32 * (low + i) - kBias).
    // Digits are base 2^32 held in 64 bits, so carries wait until normalise().
    std::vector<int64_t> digits_;
    int32_t low_ = 0;
    uint32_t pending_ = 0;  // additions since the carries were last settled
    int32_t nan_ = 0, positiveInfinity_ = 0, negativeInfinity_ = 0;
};

}  // namespace vantra::views
