// The argument vector of a method call or of a script's New, numbered from 1.
#pragma once

#include <cstdint>

#include "ksxvalue.h"

// Method types: a call whose element 0 receives the result, or New.
constexpr uint32_t KSX_NEW = 0;
constexpr uint32_t FUNCTION = 2;

class KSXArgs {
public:
    KSXArgs(KSADTMSGMETHOD *message, uint32_t methodType, KSsKsxInstance *instance);
    KSXArgs(KSADTMSGCREATE *message, KSsKsxInstance *instance);
    ~KSXArgs();
    KSXArgs(const KSXArgs &) = delete;
    KSXArgs &operator=(const KSXArgs &) = delete;

    int16_t nArg() const { return count_; }
    int16_t AdjustIndex(int16_t number) const;
    KSXValue *getArg(int16_t number);

    void setArg(int16_t number, int16_t value);
    void setArg(int16_t number, int32_t value);
    void setArg(int16_t number, float value);
    void setArg(int16_t number, double value);
    void setArgCurrency(int16_t number, int64_t value);
    void setArg(int16_t number, const KSCHAR *text);
    void setArg(int16_t number, const char *text);
    void setArg(int16_t number, void *object, int32_t classId);
    void setRetVal(const char *text);
    void setRetVal(int16_t value);

private:
    void bind(KSsValue *values, int16_t count);
    KSXValue &element(int16_t index);

    KSXValue *values_ = nullptr;
    int16_t count_ = 0;
    uint32_t methodType_ = KSX_NEW;
    KSsKsxInstance *instance_ = nullptr;
    KSXValue unbound_;  // answers for an element the vector does not have
};
