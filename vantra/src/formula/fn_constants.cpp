// Constants, errors and type tests.
#include "formula/builtin.h"

namespace vantra::formula {

namespace {

// Serves the four functions that the table below assigns to it.
Value one(Context &, const Value *, uint32_t) {
    return Value::number(1);
}
Value zero(Context &, const Value *, uint32_t) {
    return Value::number(0);
}
// An empty list still has a type, here text. Its count is 0, so code that reads element 0 must
// test the count first.
Value nothing(Context &, const Value *, uint32_t) {
    return Value::emptyList(ValueType::Text);
}
Value newLine(Context &, const Value *, uint32_t) {
    static constexpr char kLineBreak[1] = {'\0'};  // the line break of stored text
    // The length is given explicitly because the character is a zero byte, which a conversion from
    // a C string would take as the end.
    return Value::text({kLineBreak, 1});
}
Value error(Context &, const Value *, uint32_t) {
    return Value::error("@Error");
}
Value failure(Context &, const Value *args, uint32_t) {
    if (args[0].type() != ValueType::Text) return typeError();
    // The arguments are const, so the mark is set on a copy. runProgram() does not select a note
    // whose result carries it.
    Value v = args[0];
    v.setFailure();
    return v;
}
Value isError(Context &, const Value *args, uint32_t) {
    return Value::boolean(args[0].isError());
}
// An error argument arrives here and gives false, because call() does not return early for the
// type tests.
Value isNumber(Context &, const Value *args, uint32_t) {
    return Value::boolean(args[0].type() == ValueType::Number);
}
Value isText(Context &, const Value *args, uint32_t) {
    return Value::boolean(args[0].type() == ValueType::Text);
}
Value isTime(Context &, const Value *args, uint32_t) {
    return Value::boolean(args[0].type() == ValueType::Time);
}

}  // namespace

void addConstantBuiltins(BuiltinTable &t) {
    for (Fn f : {Fn::All, Fn::True, Fn::Yes, Fn::Success}) t[static_cast<uint8_t>(f)] = one;
    for (Fn f : {Fn::False, Fn::No}) t[static_cast<uint8_t>(f)] = zero;
    t[static_cast<uint8_t>(Fn::Nothing)] = nothing;
    t[static_cast<uint8_t>(Fn::NewLine)] = newLine;
    t[static_cast<uint8_t>(Fn::Error)] = error;
    t[static_cast<uint8_t>(Fn::Failure)] = failure;
    t[static_cast<uint8_t>(Fn::IsError)] = isError;
    t[static_cast<uint8_t>(Fn::IsNumber)] = isNumber;
    t[static_cast<uint8_t>(Fn::IsText)] = isText;
    t[static_cast<uint8_t>(Fn::IsTime)] = isTime;
}

}  // namespace vantra::formula
