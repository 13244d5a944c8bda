// The record a new agent starts from.
#include "avzapi.h"

extern "C" {

const ZKAGENT ZKAGENT_DEFAULT = {
    0,                                             // flags
    1,                                             // trigger: when asked
    {0, 0, 0, 0, 0, {{0, 0}}, {{0, 0}}, nullptr},  // no schedule
    3,                                             // search: an index's view
    1,                                             // code type: formula
    1,                                             // formula operation: modify
    nullptr,                                       // code text
    nullptr,                                       // comment
    nullptr,                                       // query
    "",                                            // name
    "",                                            // menu name
    "",                                            // cascade name
};

}  // extern "C"
