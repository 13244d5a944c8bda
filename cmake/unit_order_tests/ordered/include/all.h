/* Gathers the public headers. */
#pragma once
#include "base.h"
