// Rich-text import and export filters: the file names of filter libraries, their loading, and
// the settings entries "EDITIMPn" / "EDITEXPn" that describe them. An entry's value is
//   display name,number,first library,second library,extensions,
// where the extensions run to the end of the value and the value ends with a comma.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantra/vtypes.h"
#include "zksess/session.h"

// A parsed filter entry. Every text is NUL-terminated within its field; a library name keeps
// room for the ".DLL" the Windows build appends.
struct ZKIFILTERENTRY {
    char displayName[151];
    char firstLibrary[16];   // the filter library to load
    char secondLibrary[16];  // handed to the filter
    uint16_t number;         // for export filters the bit with value 2 must be set
};

// Room of the display-name and extension outputs of the filter listings: a whole settings value
// of 256 characters and a NUL.
inline constexpr std::size_t ZKI_FILTER_TEXT_SIZE = 257;
// Room of a filter library's file name.
inline constexpr std::size_t ZKI_FILTER_FILE_SIZE = 64;

// How a build forms filter library names.
enum class ZKIFilterNaming {
    Unix,     // "zudur_" + short name without its first character (two when that is no letter)
              // + ".so"
    Windows,  // "N" + short name (which ends in ".DLL") without its first character when that is
              // no letter
};

// The naming of this build.
#if defined(_WIN32)
inline constexpr ZKIFilterNaming ZKI_FILTER_NAMING = ZKIFilterNaming::Windows;
#else
inline constexpr ZKIFilterNaming ZKI_FILTER_NAMING = ZKIFilterNaming::Unix;
#endif

// Forms the file name of the library `shortName` under `naming` into `fileName` (`size` bytes).
// False, with an empty name, when it does not fit or an argument is null.
bool ZKIFilterFileName(ZKIFilterNaming naming, char *fileName, std::size_t size,
                       const char *shortName);

// Completes a library name of `used` characters taken from a settings entry, in a field of
// `size` bytes: the Windows naming appends ".DLL", the UNIX naming only ends the text. False
// when the completed name does not fit.
bool ZKIFilterCompleteName(ZKIFilterNaming naming, char *name, std::size_t used, std::size_t size);

extern "C" {

// ZKIFilterFileName with this build's naming; nothing happens when an argument is null.
bool ZKIVantraLibBuildName(char *fileName, std::size_t size, const char *shortName);

// ZKIFilterCompleteName with this build's naming.
bool ZKIVantraLibGetExt(char *name, std::size_t used, std::size_t size);

// Loads the filter library `shortName`: clears the outputs, forms the file name and loads it.
// Gives the module handle and the library's entry point (null when it has none); returns the
// platform's status.
VSTATUS ZKIVantraLibLoad(const char *shortName, VHMODULE *module, void **entry);

// Reads the settings entry `variable` and parses it: the display name into `displayName`
// (`displayNameSize` bytes), and when asked the extensions (`extensions`, `extensionsSize`
// bytes; the value's rest after the fourth comma without its final comma) and the entry
// (number and both library names). Without `extensions` and `entry` only the display name is
// read. Returns 0, or ZKFAIL_INVALID_IMPEXP when the variable is missing or a field does not fit
// its output; the outputs are then untouched. Reports nothing.
uint32_t _GetImpExpEntry(SESSION *session, const char *variable, char *displayName,
                         std::size_t displayNameSize, char *extensions, std::size_t extensionsSize,
                         ZKIFILTERENTRY *entry);

}  // extern "C"
