// The default paragraph definition, field and button records.
#include "avzapi.h"

extern "C" {

// Lengths are in twips: layout entries 3 and 5 start at one inch. Only the first tab is given, at
// half an inch, and the language zeroes the rest of the array.
const ZKCDPABDEF ZKCDPABDEF_DEFAULT = {0,
                                       0,
                                       0,
                                       0,
                                       {0, 0, 0, ZKPAB_TWIPS_PER_INCH, 0, ZKPAB_TWIPS_PER_INCH},
                                       0,
                                       {ZKPAB_TWIPS_PER_INCH / 2}};

// Not encodable as it stands: encodeField refuses a zero name length or a null buffer, so a caller
// must fill in both.
const ZKCDFIELD ZKCDFIELD_DEFAULT = {ZKTYPE_TEXT,
                                     ZKFIELDF_EDITABLE,
                                     0,
                                     ZKFONTSTYLEDEFAULT,
                                     {1, 0, 0, 0, 0, 0, 2, 2, 14},
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     nullptr};

// Null text with length zero passes encodeButton.
const ZKCDBUTTON ZKCDBUTTON_DEFAULT = {ZKPAB_TWIPS_PER_INCH, 1, ZKFONTSTYLEDEFAULT, 0, nullptr};

}  // extern "C"
