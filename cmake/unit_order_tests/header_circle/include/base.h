/* The root of the public headers, which includes the gathering header back: a circle. */
#pragma once
#include "all.h"
