// The values a formula computes: numbers, texts (KMBCS bytes) and time stamps, each a list of
// zero or more elements of one type; a single value is a list of one. An error value carries its
// message as one text element and propagates through operators. Values are small handles: the
// bytes of texts and the element arrays live either in the compiled formula, in a note's item
// values or in the evaluation's arena, all of which outlive the evaluation.
#pragma once

#include <cstdint>
#include <string_view>

#include "formula/arena.h"
#include "vantra/vtypes.h"

namespace vantra::formula {

enum class ValueType : uint8_t { Number, Text, Time, Error };

struct TextRef {
    const char *data;
    uint32_t size;
    std::string_view view() const { return {data, size}; }
};

union Element {
    double number;
    TIMEDATE time;
    TextRef text;
};

class Value {
  public:
    Value() : type_(ValueType::Text), failure_(false), count_(1) { one_.text = {"", 0}; }

    static Value number(double n) {
        Value v(ValueType::Number, 1);
        v.one_.number = n;
        return v;
    }
    static Value boolean(bool b) { return number(b ? 1.0 : 0.0); }
    static Value time(const TIMEDATE &t) {
        Value v(ValueType::Time, 1);
        v.one_.time = t;
        return v;
    }
    // The text must outlive the evaluation (a constant, an item value or arena bytes).
    static Value text(std::string_view s) {
        Value v(ValueType::Text, 1);
        v.one_.text = {s.data(), static_cast<uint32_t>(s.size())};
        return v;
    }
    static Value error(std::string_view message) {
        Value v = text(message);
        v.type_ = ValueType::Error;
        return v;
    }
    // A list over `elements` (arena memory, or null for an empty list).
    static Value list(ValueType type, const Element *elements, uint32_t count) {
        Value v(type, count);
        if (count == 1)
            v.one_ = elements[0];
        else
            v.many_ = elements;
        return v;
    }
    static Value emptyList(ValueType type) { return list(type, nullptr, 0); }

    ValueType type() const { return type_; }
    bool isError() const { return type_ == ValueType::Error; }
    uint32_t count() const { return count_; }
    const Element &at(uint32_t i) const { return count_ == 1 ? one_ : many_[i]; }
    // Element i of a list padded by repeating its last element (pairwise list operators).
    const Element &padded(uint32_t i) const { return at(i < count_ ? i : count_ - 1); }
    const Element *elements() const { return count_ == 1 ? &one_ : many_; }

    double numberAt(uint32_t i) const { return at(i).number; }
    std::string_view textAt(uint32_t i) const { return at(i).text.view(); }
    const TIMEDATE &timeAt(uint32_t i) const { return at(i).time; }

    // The message of an error value.
    std::string_view message() const { return one_.text.view(); }

    // @Failure marks a text as a validation failure: the formula then does not match.
    bool isFailure() const { return failure_; }
    void setFailure() { failure_ = true; }

    // A single empty text: what a missing field gives.
    bool isEmptyText() const {
        return type_ == ValueType::Text && count_ == 1 && one_.text.size == 0;
    }

  private:
    Value(ValueType type, uint32_t count) : type_(type), failure_(false), count_(count) {}

    ValueType type_;
    bool failure_;
    uint32_t count_;
    union {
        Element one_;
        const Element *many_;
    };
};

// Copies `s` into the arena and gives a text view of the copy.
std::string_view arenaText(Arena &arena, std::string_view s);

// A writable element array of `count` elements in the arena.
inline Element *arenaElements(Arena &arena, uint32_t count) {
    return arena.allocateArray<Element>(count == 0 ? 1 : count);
}

}  // namespace vantra::formula
