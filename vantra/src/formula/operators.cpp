/*
 * Evaluates the binary and unary operators of formulas on values that are lists of one element
 * type. applyBinary() passes error operands straight through and then sends the operator to
 * concatenation, arithmetic or comparison. The last two walk both lists in pairs up to the longer
 * count, with padded() supplying elements past the end of the shorter. Arithmetic yields a list of
 * results, comparison a single boolean. Joined text is placed in the context's arena, as elements
 * only point to their bytes.
 */
#include "formula/operators.h"

#include <climits>
#include <cstring>

#include "formula/builtin.h"
#include "vantra/vtime.h"

namespace vantra::formula {

// Both elements must be of the given type, since only the matching field is read. The result is
// brought to -1, 0 or 1; types other than Number and Time are compared as text.
int compareElements(ValueType type, const Element &a, const Element &b) {
    switch (type) {
        case ValueType::Number:
            return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
        case ValueType::Time: {
            const int c = TimeDateCompare(&a.time, &b.time);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        default: {
            const int c = a.text.view().compare(b.text.view());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
    }
}

namespace {

bool holds(BinaryOp op, int c) {
    switch (op) {
        case BinaryOp::Equal:
            return c == 0;
        case BinaryOp::Less:
            return c < 0;
        case BinaryOp::Greater:
            return c > 0;
        case BinaryOp::LessEqual:
            return c <= 0;
        case BinaryOp::GreaterEqual:
            return c >= 0;
        // NotEqual also lands here and would be false; compare() replaces it with Equal before
        // calling.
        default:
            return false;
    }
}

// True as soon as one pair satisfies the operator. NotEqual is the negation of Equal over the
// whole lists, not a test per pair: 1:5 = 4:5 is true through the second pair, so 1:5 != 4:5 is
// false although 1 and 4 differ.
Value compare(BinaryOp op, const Value &a, const Value &b) {
    const BinaryOp test = op == BinaryOp::NotEqual ? BinaryOp::Equal : op;
    bool any = false;
    if (a.type() != b.type()) {
        // A missing field reads as "": comparing it with a value of another type finds them
        // unequal instead of failing, so `Due = ""` tests for an empty date.
        if (!a.isEmptyText() && !b.isEmptyText()) return typeError();
    } else if (a.count() != 0 && b.count() != 0) {
        const uint32_t n = a.count() > b.count() ? a.count() : b.count();
        for (uint32_t i = 0; i < n && !any; ++i)
            any = holds(test, compareElements(a.type(), a.padded(i), b.padded(i)));
    }
    // With an empty list on either side no pair is tested and any stays false, so != gives true
    // and every other comparison false.
    return Value::boolean(op == BinaryOp::NotEqual ? !any : any);
}

// Limits the value to the range of int instead of letting the cast wrap: 3000000000 becomes
// 2147483647.
int clampToInt(double d) {
    const int64_t w = wholeNumber(d);
    return w > INT_MAX ? INT_MAX : w < INT_MIN ? INT_MIN : static_cast<int>(w);
}

// One pair of elements; false when the pair has no result (set as the error message).
bool arithmetic(Context &ctx, BinaryOp op, ValueType ta, const Element &a, ValueType tb,
                const Element &b, Element &out, const char *&error) {
    if (ta == ValueType::Number && tb == ValueType::Number) {
        double r = 0;
        switch (op) {
            case BinaryOp::Add:
                r = a.number + b.number;
                break;
            case BinaryOp::Subtract:
                r = a.number - b.number;
                break;
            case BinaryOp::Multiply:
                r = a.number * b.number;
                break;
            case BinaryOp::Divide:
                if (b.number == 0) {
                    error = "Division by zero";
                    return false;
                }
                r = a.number / b.number;
                break;
            default:
                break;
        }
        out.number = r;
        return true;
    }
    if (ta == ValueType::Text && tb == ValueType::Text && op == BinaryOp::Add) {
        const std::size_t n = a.text.size + static_cast<std::size_t>(b.text.size);
        // Asks for at least one byte, even when both texts are empty.
        char *p = static_cast<char *>(ctx.arena().allocate(n == 0 ? 1 : n));
        // The size tests keep memcpy from being given a null pointer for an empty text, which is
        // undefined even for zero bytes.
        if (a.text.size) std::memcpy(p, a.text.data, a.text.size);
        if (b.text.size) std::memcpy(p + a.text.size, b.text.data, b.text.size);
        out.text = {p, static_cast<uint32_t>(n)};
        return true;
    }
    if (ta == ValueType::Time && tb == ValueType::Time && op == BinaryOp::Subtract) {
        out.number = TimeDateDifference(&a.time, &b.time);
        return true;
    }
    const bool timePlusNumber = (op == BinaryOp::Add || op == BinaryOp::Subtract) &&
                                ta == ValueType::Time && tb == ValueType::Number;
    // Only addition works in both orders; a number minus a time falls through to the type error.
    const bool numberPlusTime =
        op == BinaryOp::Add && ta == ValueType::Number && tb == ValueType::Time;
    if (timePlusNumber || numberPlusTime) {
        // Works on a copy, so the operand keeps its time. The number counts as seconds and is
        // negated for a subtraction.
        TIMEDATE t = timePlusNumber ? a.time : b.time;
        double seconds = timePlusNumber ? b.number : a.number;
        if (op == BinaryOp::Subtract) seconds = -seconds;
        if (TimeDateAdjust(&t, clampToInt(seconds), 0, 0, 0, 0, 0) != 0) {
            error = "Time is out of range";
            return false;
        }
        out.time = t;
        return true;
    }
    error = nullptr;  // a type error
    return false;
}

// Names the type for the result list without judging whether the operands fit. Text minus text
// gives Number here, and the mismatch only shows when arithmetic() meets a pair of elements.
ValueType resultType(BinaryOp op, ValueType a, ValueType b) {
    if (a == ValueType::Time && b == ValueType::Time) return ValueType::Number;  // difference
    if (a == ValueType::Time || b == ValueType::Time) return ValueType::Time;
    return op == BinaryOp::Add && a == ValueType::Text ? ValueType::Text : ValueType::Number;
}

Value arithmetic(Context &ctx, BinaryOp op, const Value &a, const Value &b) {
    const ValueType type = resultType(op, a.type(), b.type());
    // Comes before any pair is looked at, so an empty operand gives an empty list even for types
    // that do not go together.
    if (a.count() == 0 || b.count() == 0) return Value::emptyList(type);
    const uint32_t n = a.count() > b.count() ? a.count() : b.count();
    // Single values (the usual case) need no element array.
    Element single;
    ListBuilder out(ctx, type, n == 1 ? 0 : n);
    for (uint32_t i = 0; i < n; ++i) {
        const char *error = nullptr;
        // One failing pair fails the whole operation: 6:8 / 2:0 works out 3 first, then returns
        // the division error and drops the 3.
        if (!arithmetic(ctx, op, a.type(), a.padded(i), b.type(), b.padded(i), single, error))
            return error != nullptr ? Value::error(error) : typeError();
        if (n == 1) return Value::list(type, &single, 1);
        out.push(single);
    }
    return out.finish();
}

Value concatenate(Context &ctx, const Value &a, const Value &b) {
    // An empty list gives back the other operand unchanged, whatever the two types are; the type
    // check matters only when both have elements.
    if (a.count() == 0) return b;
    if (b.count() == 0) return a;
    if (a.type() != b.type()) return typeError();
    ListBuilder out(ctx, a.type(), a.count() + b.count());
    out.pushAll(a);
    out.pushAll(b);
    return out.finish();
}

}  // namespace

Value applyBinary(Context &ctx, BinaryOp op, const Value &a, const Value &b) {
    // When both operands are errors the left one wins. The helpers above rely on never seeing an
    // error value.
    if (a.isError()) return a;
    if (b.isError()) return b;
    switch (op) {
        case BinaryOp::List:
            return concatenate(ctx, a, b);
        case BinaryOp::Add:
        case BinaryOp::Subtract:
        case BinaryOp::Multiply:
        case BinaryOp::Divide:
            return arithmetic(ctx, op, a, b);
        default:
            return compare(op, a, b);
    }
}

Value applyNegate(Context &ctx, const Value &v) {
    if (v.isError()) return v;
    // The type is checked even for an empty list, so negating an empty text is a type error, while
    // an empty number list stays empty.
    if (v.type() != ValueType::Number) return typeError();
    ListBuilder out(ctx, ValueType::Number, v.count());
    for (uint32_t i = 0; i < v.count(); ++i) out.pushNumber(-v.numberAt(i));
    return out.finish();
}

Value applyNot(const Value &v) {
    if (v.isError()) return v;
    bool ok;
    // The whole list counts as one condition: a single true element makes the result false. The
    // answer is not a list of negated elements.
    const bool t = anyTrue(v, ok);
    return ok ? Value::boolean(!t) : typeError();
}

}  // namespace vantra::formula
