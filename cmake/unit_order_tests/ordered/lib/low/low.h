// The lower unit.
#pragma once

int low_value(void);
