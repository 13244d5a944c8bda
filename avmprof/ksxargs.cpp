// Argument vectors.
#include "ksxargs.h"

#include <new>

#include "ksxcomm.h"

// Wraps the engine's value array, from a method call or a New, in an array of KSXValue that the
// object owns. Callers number arguments from 1, AdjustIndex turns that number into an element
// index according to the method type, and element() does the bounds check for the getters and
// setters. In a FUNCTION call element 0 is the result, which setRetVal fills.
KSXArgs::KSXArgs(KSADTMSGMETHOD *message, uint32_t methodType, KSsKsxInstance *instance)
    : methodType_(methodType), instance_(instance) {
    if (message != nullptr) bind(message->values, static_cast<int16_t>(message->count));
}

KSXArgs::KSXArgs(KSADTMSGCREATE *message, KSsKsxInstance *instance)
    : methodType_(KSX_NEW), instance_(instance) {
    if (message != nullptr) bind(message->values, message->count);
}

KSXArgs::~KSXArgs() {
    delete[] values_;
}

void KSXArgs::bind(KSsValue *values, int16_t count) {
    if (values == nullptr || count <= 0) return;
    values_ = new (std::nothrow) KSXValue[static_cast<std::size_t>(count)];
    // When the allocation fails count_ stays 0, so later accesses fall to unbound_ instead of a
    // null array.
    if (values_ == nullptr) return;
    count_ = count;
    for (int16_t i = 0; i < count; ++i) values_[i].Init(&values[i], instance_);
}

int16_t KSXArgs::AdjustIndex(int16_t number) const {
    KSX_ASSERT(number > 0);
    KSX_ASSERT(number <= count_);
    // Argument 1 is element 1 in a FUNCTION, behind the result, but element 0 in a New.
    return methodType_ == FUNCTION ? number : static_cast<int16_t>(number - 1);
}

KSXValue &KSXArgs::element(int16_t index) {
    // A vector of 3 elements has indexes 0 to 2; index 3 or -1 yields the shared unbound_, so
    // callers get a usable reference, never null.
    if (index < 0 || index >= count_) return unbound_;
    return values_[index];
}

KSXValue *KSXArgs::getArg(int16_t number) {
    return &element(AdjustIndex(number));
}

void KSXArgs::setArg(int16_t number, int16_t value) { element(AdjustIndex(number)).set(value); }
void KSXArgs::setArg(int16_t number, int32_t value) { element(AdjustIndex(number)).set(value); }
void KSXArgs::setArg(int16_t number, float value) { element(AdjustIndex(number)).set(value); }
void KSXArgs::setArg(int16_t number, double value) { element(AdjustIndex(number)).set(value); }
void KSXArgs::setArgCurrency(int16_t number, int64_t value) { element(AdjustIndex(number)).setCurrency(value); }
void KSXArgs::setArg(int16_t number, const KSCHAR *text) { element(AdjustIndex(number)).set(text); }
void KSXArgs::setArg(int16_t number, const char *text) { element(AdjustIndex(number)).set(text); }
void KSXArgs::setArg(int16_t number, void *object, int32_t classId) {
    element(AdjustIndex(number)).set(object, classId);
}

void KSXArgs::setRetVal(const char *text) {
    KSX_ASSERT(methodType_ == FUNCTION);
    element(0).set(text);
}

void KSXArgs::setRetVal(int16_t value) {
    KSX_ASSERT(methodType_ == FUNCTION);
    element(0).set(value);
}
