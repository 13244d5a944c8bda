// The functions the evaluator calls with evaluated arguments, and what they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formula/context.h"
#include "formula/function_table.h"
#include "formula/value.h"

namespace vantra::formula {

using Builtin = Value (*)(Context &ctx, const Value *args, uint32_t count);
using BuiltinTable = Builtin[256];

// The function of that code, or null for the functions the evaluator runs itself (control,
// @IsAvailable and the other functions whose arguments are not evaluated first).
Builtin builtinFor(Fn code);

// Each family fills its entries of the table.
void addConstantBuiltins(BuiltinTable &table);
void addTextBuiltins(BuiltinTable &table);
void addConversionBuiltins(BuiltinTable &table);
void addListBuiltins(BuiltinTable &table);
void addNumberBuiltins(BuiltinTable &table);
void addTimeBuiltins(BuiltinTable &table);
void addDocumentBuiltins(BuiltinTable &table);
void addNameBuiltins(BuiltinTable &table);
void addEnvironmentBuiltins(BuiltinTable &table);

// The most elements a list value holds (a stored text list has a 16-bit count).
inline constexpr uint32_t kMaxListElements = 65535;

// Stops the evaluation (as the arena does) before a function builds a working text of `bytes`
// that the evaluation's memory could not hold anyway.
inline void ensureRoom(Context &ctx, std::size_t bytes) {
    if (bytes > ctx.arena().limit() - ctx.arena().used()) throw ArenaExhausted{};
}

// The error value of an argument of the wrong type.
inline Value typeError() {
    return Value::error("Incorrect data type for operator or @function");
}

// Builds a list in the arena. Pushing more than kMaxListElements makes finish() an error value.
class ListBuilder {
  public:
    // `expected` 0 allocates nothing until the first push.
    ListBuilder(Context &ctx, ValueType type, uint32_t expected = 4)
        : arena_(ctx.arena()), type_(type) {
        if (expected != 0) reserve(expected);
    }
    void push(const Element &e) {
        if (count_ == capacity_) {
            if (count_ >= kMaxListElements) {
                overflow_ = true;
                return;
            }
            reserve(capacity_ * 2);
        }
        elements_[count_++] = e;
    }
    void pushNumber(double n) {
        Element e;
        e.number = n;
        push(e);
    }
    void pushText(std::string_view s) {
        Element e;
        e.text = {s.data(), static_cast<uint32_t>(s.size())};
        push(e);
    }
    void pushTime(const TIMEDATE &t) {
        Element e;
        e.time = t;
        push(e);
    }
    // Appends every element of `v` (which must have this builder's type).
    void pushAll(const Value &v) {
        for (uint32_t i = 0; i < v.count(); ++i) push(v.at(i));
    }
    uint32_t count() const { return count_; }
    Value finish() const {
        if (overflow_) return Value::error("List is too long");
        return Value::list(type_, elements_, count_);
    }

  private:
    void reserve(uint32_t capacity) {
        if (capacity < 4) capacity = 4;
        if (capacity > kMaxListElements) capacity = kMaxListElements;
        if (capacity <= capacity_) return;
        Element *grown = arenaElements(arena_, capacity);
        for (uint32_t i = 0; i < count_; ++i) grown[i] = elements_[i];
        elements_ = grown;
        capacity_ = capacity;
    }

    Arena &arena_;
    ValueType type_;
    Element *elements_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    bool overflow_ = false;
};

// Whether any element of a number value is non-zero (true); sets `ok` false for a value that is
// not a number.
bool anyTrue(const Value &v, bool &ok);

// A number argument's first element as a whole count, limited to +/- 2^31.
int64_t wholeNumber(double d);

// KMBCS text in characters.
std::size_t characterCount(std::string_view text);
// The byte offset of character `n` (the text's size when it has fewer characters).
std::size_t characterOffset(std::string_view text, std::size_t n);

// ASCII case mapping (other characters are left as they are).
std::string lowerCase(std::string_view text);
std::string upperCase(std::string_view text);

// 8 upper-case hexadecimal digits.
void appendHex8(std::string &out, uint32_t v);

}  // namespace vantra::formula
