// The actions of "vtool agent" that change a database (agent_create.cpp).
#pragma once

#include "prologue.h"

namespace vtool {

int agentCreate(const Args &args);
int agentDelete(const Args &args);

}  // namespace vtool
