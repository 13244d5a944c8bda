// The upper unit, built on the lower one.
#pragma once

#include "low/low.h"

inline int high_value(void) { return low_value() + 1; }
