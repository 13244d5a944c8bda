// Number functions.
#include <cmath>

#include "formula/builtin.h"
#include "formula/operators.h"

namespace vantra::formula {

namespace {

// Gives one result per element in the same order, so an empty number list gives an empty number
// list.
template <typename Op>
Value mapNumbers(Context &ctx, const Value &v, Op op) {
    if (v.type() != ValueType::Number) return typeError();
    ListBuilder out(ctx, ValueType::Number, v.count());
    for (uint32_t i = 0; i < v.count(); ++i) out.pushNumber(op(v.numberAt(i)));
    return out.finish();
}

// The smallest (or largest) element of all arguments; numbers or times, not mixed.
Value extreme(const Value *args, uint32_t count, bool largest) {
    // The first argument fixes the type for all others, so there must be at least one argument.
    const ValueType type = args[0].type();
    if (type != ValueType::Number && type != ValueType::Time) return typeError();
    // A null pointer stands for no element seen yet, which avoids a starting value that could win
    // over real elements.
    const Element *best = nullptr;
    for (uint32_t a = 0; a < count; ++a) {
        if (args[a].type() != type) return typeError();
        for (uint32_t i = 0; i < args[a].count(); ++i) {
            const Element &e = args[a].at(i);
            if (best == nullptr) {
                best = &e;
                continue;
            }
            const int c = compareElements(type, e, *best);
            // The strict test keeps the earliest of several equal elements.
            if (largest ? c > 0 : c < 0) best = &e;
        }
    }
    // Reached when every argument is an empty list; the result keeps their type.
    if (best == nullptr) return Value::emptyList(type);
    return type == ValueType::Number ? Value::number(best->number) : Value::time(best->time);
}

Value min(Context &, const Value *args, uint32_t count) {
    return extreme(args, count, false);
}
Value max(Context &, const Value *args, uint32_t count) {
    return extreme(args, count, true);
}

// Unlike min and max, empty lists give 0 here, because the total starts there. A wrong type in a
// later argument discards what was added so far.
Value sum(Context &, const Value *args, uint32_t count) {
    double total = 0;
    for (uint32_t a = 0; a < count; ++a) {
        if (args[a].type() != ValueType::Number) return typeError();
        for (uint32_t i = 0; i < args[a].count(); ++i) total += args[a].numberAt(i);
    }
    return Value::number(total);
}

Value abs(Context &ctx, const Value *args, uint32_t) {
    return mapNumbers(ctx, args[0], [](double d) { return std::fabs(d); });
}

// Cuts toward zero rather than down: -2.7 becomes -2, not -3.
Value integer(Context &ctx, const Value *args, uint32_t) {
    return mapNumbers(ctx, args[0], [](double d) { return std::trunc(d); });
}

// Halves round away from zero; with a factor, to the nearest multiple of it.
Value round(Context &ctx, const Value *args, uint32_t count) {
    double factor = 1;
    if (count >= 2) {
        if (args[1].type() != ValueType::Number || args[1].count() == 0) return typeError();
        factor = args[1].numberAt(0);
        // Written as a negated test so that NaN, which fails every comparison, is refused along
        // with zero and negative factors.
        if (!(factor > 0)) return Value::error("@Round needs a factor above 0");
    }
    // With factor 5, 12.5 / 5 is 2.5, which rounds to 3 and gives 15; with factor 1, -2.5 gives
    // -3.
    return mapNumbers(ctx, args[0], [factor](double d) { return std::round(d / factor) * factor; });
}

// Works position by position up to the longer list, with padded supplying the places the shorter
// one lacks. The result takes the sign of the dividend, as fmod does: -7 and 3 give -1.
Value modulo(Context &ctx, const Value *args, uint32_t) {
    const Value &a = args[0], &b = args[1];
    if (a.type() != ValueType::Number || b.type() != ValueType::Number) return typeError();
    // Must come before the loop, so that padded is not asked for an element of an empty list.
    if (a.count() == 0 || b.count() == 0) return Value::emptyList(ValueType::Number);
    const uint32_t n = a.count() > b.count() ? a.count() : b.count();
    ListBuilder out(ctx, ValueType::Number, n);
    for (uint32_t i = 0; i < n; ++i) {
        const double divisor = b.padded(i).number;
        // One zero divisor turns the whole result into an error, even when earlier positions were
        // already computed.
        if (divisor == 0) return Value::error("Division by zero");
        out.pushNumber(std::fmod(a.padded(i).number, divisor));
    }
    return out.finish();
}

}  // namespace

// The unqualified min, abs, round and the like are the functions above, which hide any global ones
// from <cmath>; library versions need std::.
void addNumberBuiltins(BuiltinTable &t) {
    t[static_cast<uint8_t>(Fn::Min)] = min;
    t[static_cast<uint8_t>(Fn::Max)] = max;
    t[static_cast<uint8_t>(Fn::Sum)] = sum;
    t[static_cast<uint8_t>(Fn::Abs)] = abs;
    t[static_cast<uint8_t>(Fn::Round)] = round;
    t[static_cast<uint8_t>(Fn::Integer)] = integer;
    t[static_cast<uint8_t>(Fn::Modulo)] = modulo;
}

}  // namespace vantra::formula
