/* Libraries loaded by name (filter libraries): module handles are small ids from the platform's
   table (16 bits, 0 = the platform itself). Every call is thread-safe. */
#ifndef VANTRA_VLOADER_H
#define VANTRA_VLOADER_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* The symbol a filter library exports as its entry point, given as the second output of
   OSLoadLibrary. Its arguments: the 104-byte name block or a temporary file name, a mode word, a
   reserved word (0), the second library name of the filter's settings entry, and the caller's
   file path; it returns 0 or a status of package 29 (import) or 30 (export). */
#define VLIB_FILTER_ENTRY "VantraFilterEntry"
typedef VSTATUS (*VFILTERENTRY)(void *nameBlock, uint16_t mode, uint32_t reserved,
                                const char *secondLibrary, const char *path);

/* The symbol through which a loaded library offers its string table to OSLoadString:
   const char *VantraModuleString(unsigned id) gives the text of `id` (masked with VERR_MASK), or
   null when it has none. */
#define VLIB_STRING_TABLE "VantraModuleString"

/* Loads the library `name`: a bare file name ("zudur_ABC.so") is looked up in the directory of
   the setting FilterDirectory (relative to the settings file's directory), else in the
   directory of the running program; an absolute path is loaded as it is. Other names holding
   '/' or '\\', "." and ".." are refused with VERR_LIB_BAD_NAME. `flags` must be 0. Gives the
   module handle and, when `entry` is not null, the address of VLIB_FILTER_ENTRY in the library
   (null when it has none). VERR_LIB_NOT_FOUND for a missing file, VERR_LIB_LOAD when the file
   cannot be loaded, VERR_HANDLES_FULL when every handle is in use; *module is then 0. */
VANTRA_API VSTATUS OSLoadLibrary(const char *name, uint32_t flags, VHMODULE *module, void **entry);

/* Unloads a library loaded with OSLoadLibrary. VERR_INVALID_HANDLE for an unknown handle. */
VANTRA_API VSTATUS OSFreeLibrary(VHMODULE module);

VANTRA_EXTERN_C_END

#endif
