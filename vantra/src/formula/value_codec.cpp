/*
 * Translates between stored item values and formula values. Reading tries plain text and
 * eight-byte numbers directly and leaves the rest to the general reader, with lists gathered
 * through a builder tied to the evaluation context. Writing collects the elements by type and
 * hands them to the item value encoders, whose result it returns.
 */
#include "formula/value_codec.h"

#include "formula/builtin.h"
#include "formula/item_value.h"

namespace vantra::formula {

Value valueOfItem(Context &ctx, const ItemRef &item) {
    // The common single values first, without the general reader.
    if (item.type == itemvalue::kText)
        return Value::text({static_cast<const char *>(item.data), item.length});
    // A number item of any other length goes on to the reader, which decides whether it is well
    // formed.
    if (item.type == itemvalue::kNumber && item.length == 8)
        return Value::number(itemvalue::readDouble(item.data));
    itemvalue::Reader r;
    if (!r.open(item.type, item.data, item.length)) {
        // The low byte of the type is masked off, so 0x0700 to 0x07FF all read as text over the
        // item's own bytes.
        if ((item.type & 0xFF00) == 0x0700)
            return Value::text({static_cast<const char *>(item.data), item.length});
        return Value();
    }
    switch (r.type()) {
        case itemvalue::kNumber:
            return Value::number(r.number(0));
        case itemvalue::kTime:
            return Value::time(r.time(0));
        case itemvalue::kText:
            return Value::text(r.text(0));
        default:
            break;
    }
    // The single types have returned by now, so only lists remain; what is neither a text nor a
    // number list is read as times.
    const uint32_t n = static_cast<uint32_t>(r.count());
    if (r.type() == itemvalue::kTextList) {
        // Only text lists get this replacement; empty number and time lists keep their type.
        if (n == 0) return Value();
        ListBuilder out(ctx, ValueType::Text, n);
        for (uint32_t i = 0; i < n; ++i) out.pushText(r.text(i));
        return out.finish();
    }
    if (r.type() == itemvalue::kNumberList) {
        ListBuilder out(ctx, ValueType::Number, n);
        for (uint32_t i = 0; i < n; ++i) out.pushNumber(r.number(i));
        return out.finish();
    }
    ListBuilder out(ctx, ValueType::Time, n);
    for (uint32_t i = 0; i < n; ++i) out.pushTime(r.time(i));
    return out.finish();
}

bool encodeValue(const Value &v, std::vector<uint8_t> &out) {
    // Cleared first, so an error value leaves no bytes from an earlier use.
    out.clear();
    const uint32_t n = v.count();
    switch (v.type()) {
        case ValueType::Number: {
            std::vector<double> numbers(n);
            for (uint32_t i = 0; i < n; ++i) numbers[i] = v.numberAt(i);
            return itemvalue::encodeNumbers(numbers, out);
        }
        case ValueType::Time: {
            std::vector<TIMEDATE> times(n);
            for (uint32_t i = 0; i < n; ++i) times[i] = v.timeAt(i);
            return itemvalue::encodeTimes(times, out);
        }
        case ValueType::Text: {
            // A single text is passed as a span over a local view, which avoids allocating a
            // vector.
            if (n == 1) {
                const std::string_view t = v.textAt(0);
                return itemvalue::encodeTexts(std::span<const std::string_view>(&t, 1), out);
            }
            std::vector<std::string_view> texts(n);
            for (uint32_t i = 0; i < n; ++i) texts[i] = v.textAt(i);
            return itemvalue::encodeTexts(texts, out);
        }
        case ValueType::Error:
            return false;
    }
    return false;
}

}  // namespace vantra::formula
