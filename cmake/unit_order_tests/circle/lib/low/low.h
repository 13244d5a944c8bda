// The lower unit, which reaches up: a circle.
#pragma once

#include "high/high.h"

int low_value(void);
