// The records a new view and a new column start from.
#include "avzapi.h"

extern "C" {

const ZKVIEW ZKVIEW_DEFAULT = {
    ZKVIEWF_SHOW_CONFLICT,                                         // flags
    1,                                                             // open
    1,                                                             // refresh
    1,                                                             // heading
    1,                                                             // heading lines
    1,                                                             // row lines
    1,                                                             // spacing
    0,                                                             // unread
    ZKCOLOR_WHITE,                                                 // background colour
    ZKCOLOR_WHITE,                                                 // alternate-row colour
    {ZKFONTSTYLEDEFAULT, ZKFONTSTYLEDEFAULT, ZKFONTSTYLEDEFAULT},  // fonts
    0,                                                             // extended setting
    nullptr,                                                       // selection formula
    nullptr,                                                       // form formula
    "",                                                            // name
    "",                                                            // menu name
    "",                                                            // cascade name
};

const ZKCOLUMN ZKCOLUMN_DEFAULT = {
    0,                             // flags
    0,                             // sort
    0,                             // action
    0,                             // secondary sort column
    0,                             // secondary sort
    {},                            // target view
    0,                             // totals
    80,                            // width
    0,                             // heading alignment
    ZKFONTSTYLEDEFAULT,            // heading font
    0,                             // column alignment
    ZKFONTSTYLEDEFAULT,            // column font
    {1, 0, 0, 0, 0, 0, 2, 2, 14},  // format: one decimal place
    0,                             // value type
    nullptr,                       // formula
    "",                            // title
};

}  // extern "C"
