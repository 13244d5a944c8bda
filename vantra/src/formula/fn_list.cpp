// List functions.
#include <algorithm>
#include <bit>
#include <numeric>
#include <vector>

#include "formula/builtin.h"
#include "formula/operators.h"

namespace vantra::formula {

namespace {

// Membership, position and duplicate tests share the comparison sortedOrder uses, so two elements
// count as duplicates exactly when sorting treats them as equal.
bool same(ValueType type, const Element &a, const Element &b) {
    return compareElements(type, a, b) == 0;
}

// The element is compared under the list's type, so the caller must first make sure both sides
// have the same type.
bool contained(const Value &list, const Element &e) {
    for (uint32_t i = 0; i < list.count(); ++i)
        if (same(list.type(), list.at(i), e)) return true;
    return false;
}

Value elements(Context &, const Value *args, uint32_t) {
    // A missing field ("") has no elements.
    return Value::number(args[0].isEmptyText() ? 0 : args[0].count());
}

// A positive count takes elements from the front, a negative one from the end, in list order
// either way. With five elements, -2 gives k = 2 and first = 3, so the elements at 3 and 4 are
// returned.
Value subset(Context &ctx, const Value *args, uint32_t) {
    const Value &list = args[0];
    if (args[1].type() != ValueType::Number || args[1].count() == 0) return typeError();
    const int64_t n = wholeNumber(args[1].numberAt(0));
    if (n == 0) return Value::error("@Subset needs a count other than 0");
    // The clamp is done in 64 bits before narrowing, so a count larger than the list yields the
    // whole list and first + k stays within it.
    const uint32_t k = static_cast<uint32_t>(std::min<int64_t>(n > 0 ? n : -n, list.count()));
    const uint32_t first = n > 0 ? 0 : list.count() - k;
    ListBuilder out(ctx, list.type(), k);
    for (uint32_t i = first; i < first + k; ++i) out.push(list.at(i));
    return out.finish();
}

// Comparing every element of one list with every element of another costs a step per pair.
void chargePairs(Context &ctx, const Value &a, const Value &b) {
    // Widening one factor first keeps the product of two 32-bit counts from wrapping to a small
    // charge.
    ctx.charge(uint64_t{a.count()} * b.count());
}

// True when every element of the first list occurs in the second, so an empty first list of the
// same type gives true.
Value isMember(Context &ctx, const Value *args, uint32_t) {
    if (args[0].type() != args[1].type()) return Value::boolean(false);
    chargePairs(ctx, args[0], args[1]);
    for (uint32_t i = 0; i < args[0].count(); ++i)
        if (!contained(args[1], args[0].at(i))) return Value::boolean(false);
    return Value::boolean(true);
}

// Not the negation of isMember: a single shared element is enough for false. For "a":"b" against
// "b":"c" both functions return false.
Value isNotMember(Context &ctx, const Value *args, uint32_t) {
    if (args[0].type() != args[1].type()) return Value::boolean(true);
    chargePairs(ctx, args[0], args[1]);
    for (uint32_t i = 0; i < args[0].count(); ++i)
        if (contained(args[1], args[0].at(i))) return Value::boolean(false);
    return Value::boolean(true);
}

// Looks up just the first element of args[0] and returns its 1-based position, which leaves 0 free
// to mean not found.
Value member(Context &, const Value *args, uint32_t) {
    const Value &v = args[0], &list = args[1];
    if (v.type() != list.type() || v.count() == 0) return Value::number(0);
    for (uint32_t i = 0; i < list.count(); ++i)
        if (same(list.type(), list.at(i), v.at(0))) return Value::number(i + 1);
    return Value::number(0);
}

// Element order by value, equal elements in list order; sorting costs a step per comparison.
std::vector<uint32_t> sortedOrder(Context &ctx, const Value &list, bool descending) {
    // For 1000 elements bit_width is 10, so the charge is 10000 steps; it is made before the sort
    // starts.
    ctx.charge(uint64_t{list.count()} * std::bit_width(list.count()));
    std::vector<uint32_t> order(list.count());
    std::iota(order.begin(), order.end(), 0u);
    // Descending order flips the test instead of reversing an ascending result, which would also
    // reverse equal elements.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = compareElements(list.type(), list.at(a), list.at(b));
        return descending ? c > 0 : c < 0;
    });
    return order;
}

// Sorting indices rather than elements lets duplicates be marked at their original places. For
// "b":"a":"b" the order is 1, 0, 2, so place 2 is dropped and the result is "b":"a".
Value unique(Context &ctx, const Value *args, uint32_t) {
    const Value &list = args[0];
    std::vector<uint32_t> order = sortedOrder(ctx, list, false);
    std::vector<bool> keep(list.count(), true);
    // In sorted order duplicates sit together; the first in list order (the first of the run, as
    // the sort is stable) stays.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (same(list.type(), list.at(order[i - 1]), list.at(order[i]))) keep[order[i]] = false;
    ListBuilder out(ctx, list.type(), list.count());
    for (uint32_t i = 0; i < list.count(); ++i)
        if (keep[i]) out.push(list.at(i));
    return out.finish();
}

Value sort(Context &ctx, const Value *args, uint32_t count) {
    bool descending = false;
    // Without the second argument the order is ascending; the word is matched in upper case, so
    // its case does not matter.
    if (count >= 2) {
        if (args[1].type() != ValueType::Text || args[1].count() == 0) return typeError();
        const std::string word = upperCase(args[1].textAt(0));
        if (word == "DESCENDING")
            descending = true;
        else if (word != "ASCENDING")
            return Value::error("@Sort takes [ASCENDING] or [DESCENDING]");
    }
    const Value &list = args[0];
    ListBuilder out(ctx, list.type(), list.count());
    for (uint32_t i : sortedOrder(ctx, list, descending)) out.push(list.at(i));
    return out.finish();
}

}  // namespace

// Apart from sort, which checks count for its optional argument, these functions index args
// without looking at count, so the number of arguments has to be settled before the call.
void addListBuiltins(BuiltinTable &t) {
    t[static_cast<uint8_t>(Fn::Elements)] = elements;
    t[static_cast<uint8_t>(Fn::Subset)] = subset;
    t[static_cast<uint8_t>(Fn::IsMember)] = isMember;
    t[static_cast<uint8_t>(Fn::IsNotMember)] = isNotMember;
    t[static_cast<uint8_t>(Fn::Member)] = member;
    t[static_cast<uint8_t>(Fn::Unique)] = unique;
    t[static_cast<uint8_t>(Fn::Sort)] = sort;
}

}  // namespace vantra::formula
