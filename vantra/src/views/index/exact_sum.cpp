#include "views/index/exact_sum.h"

#include <cmath>
#include <limits>

namespace vantra::views {
namespace {

// Places every finite double's lowest bit at a non-negative bit position.
constexpr int kBias = 1152;
constexpr int64_t kDigit = int64_t{1} << 32;
constexpr uint64_t kMask = 0xFFFFFFFFu;
// Each addition moves a digit by less than 2^34: settle carries long before 64 bits overflow.
constexpr uint32_t kSettleEvery = 1u << 20;

}  // namespace

void ExactSum::cover(int32_t first, int32_t last) {
    if (digits_.empty()) {
        low_ = first;
        digits_.assign(static_cast<std::size_t>(last - first + 1), 0);
        return;
    }
    if (first < low_) {
        digits_.insert(digits_.begin(), static_cast<std::size_t>(low_ - first), 0);
        low_ = first;
    }
    const int32_t high = low_ + static_cast<int32_t>(digits_.size()) - 1;
    if (last > high) digits_.resize(digits_.size() + static_cast<std::size_t>(last - high), 0);
}

void ExactSum::add(double value, int sign) {
    if (value == 0) return;
    if (std::isnan(value)) {
        nan_ += sign;
        return;
    }
    if (std::isinf(value)) {
        (value > 0 ? positiveInfinity_ : negativeInfinity_) += sign;
        return;
    }
    if (value < 0) {
        value = -value;
        sign = -sign;
    }
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    // value = mantissa * 2^(exponent - 53), the mantissa a 53-bit integer.
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int bit = exponent - 53 + kBias;
    const int32_t digit = bit / 32;
    const int shift = bit % 32;
    const uint64_t low = (mantissa & kMask) << shift;
    const uint64_t high = (mantissa >> 32) << shift;
    cover(digit, digit + 2);
    int64_t *at = digits_.data() + (digit - low_);
    at[0] += sign * static_cast<int64_t>(low & kMask);
    at[1] += sign * static_cast<int64_t>((low >> 32) + (high & kMask));
    at[2] += sign * static_cast<int64_t>(high >> 32);
    if (++pending_ >= kSettleEvery) normalise();
}

void ExactSum::add(const ExactSum &other, int sign) {
    nan_ += sign * other.nan_;
    positiveInfinity_ += sign * other.positiveInfinity_;
    negativeInfinity_ += sign * other.negativeInfinity_;
    ExactSum part = other;
    part.normalise();  // digits below 2^32: adding them cannot overflow a settled digit
    if (part.digits_.empty()) return;
    normalise();
    cover(part.low_, part.low_ + static_cast<int32_t>(part.digits_.size()) - 1);
    int64_t *at = digits_.data() + (part.low_ - low_);
    for (std::size_t i = 0; i < part.digits_.size(); ++i) at[i] += sign * part.digits_[i];
    normalise();
}

// Every digit but the top one into [0, 2^32); the top one keeps the sign. Zero digits at either
// end are dropped.
void ExactSum::normalise() {
    pending_ = 0;
    int64_t carry = 0;
    for (std::size_t i = 0; i < digits_.size(); ++i) {
        int64_t &d = digits_[i];
        d += carry;
        carry = d >> 32;  // floor division (arithmetic shift)
        d -= carry * kDigit;
    }
    while (carry != 0 && carry != -1) {
        digits_.push_back(carry & static_cast<int64_t>(kMask));
        carry >>= 32;
    }
    if (carry == -1) digits_.push_back(-1);
    while (!digits_.empty() && digits_.back() == 0) digits_.pop_back();
    std::size_t zeros = 0;
    while (zeros < digits_.size() && digits_[zeros] == 0) ++zeros;
    digits_.erase(digits_.begin(), digits_.begin() + static_cast<std::ptrdiff_t>(zeros));
    low_ += static_cast<int32_t>(zeros);
    if (digits_.empty()) low_ = 0;
}

double ExactSum::value() const {
    if (nan_ != 0 || (positiveInfinity_ != 0 && negativeInfinity_ != 0))
        return std::numeric_limits<double>::quiet_NaN();
    if (positiveInfinity_ != 0) return std::numeric_limits<double>::infinity();
    if (negativeInfinity_ != 0) return -std::numeric_limits<double>::infinity();
    ExactSum magnitude = *this;
    magnitude.normalise();
    if (magnitude.digits_.empty()) return 0;
    double sign = 1;
    if (magnitude.digits_.back() < 0) {
        for (int64_t &d : magnitude.digits_) d = -d;
        magnitude.normalise();
        sign = -1;
    }
    // The three highest digits hold more bits than a double: the result depends only on the
    // exact sum, never on how it was reached.
    double result = 0;
    const auto count = static_cast<int32_t>(magnitude.digits_.size());
    for (int32_t i = count - 1; i >= 0 && i >= count - 3; --i)
        result += std::ldexp(static_cast<double>(magnitude.digits_[static_cast<std::size_t>(i)]),
                             32 * (magnitude.low_ + i) - kBias);
    return sign * result;
}

}  // namespace vantra::views
