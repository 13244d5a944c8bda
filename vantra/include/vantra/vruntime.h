/* Starting and ending the platform, settings variables of VANTRA.INI, the data directory and the
   platform's string table. Every call is thread-safe. */
#ifndef VANTRA_VRUNTIME_H
#define VANTRA_VRUNTIME_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Size of a path buffer, NUL included. */
#ifndef VMAXPATH
#define VMAXPATH 256
#endif

/* The string-table id of the platform's release text (module 0). */
#define VSTR_RELEASE 1

/* Starts the platform for the process. Calls are counted: each needs one VantraTerm. The
   settings file is named by an argv entry "=PATH", else by the environment variable VANTRA_INI,
   else it is VANTRA.INI in the working directory. A missing file gives VERR_NO_INI (0x1A5). */
VANTRA_API VSTATUS VantraInitExtended(int argc, char **argv);

/* Starts the platform in a further thread (after VantraInitExtended in the process). */
VANTRA_API VSTATUS VantraInitThread(void);

/* Ends the platform in a thread started with VantraInitThread. */
VANTRA_API void VantraTermThread(void);

/* Ends one VantraInitExtended; the last one ends the platform (it may be started again). */
VANTRA_API void VantraTerm(void);

/* Reads the settings variable `name` (names compare without regard to ASCII case). When found,
   copies at most `maximum` characters of its value followed by a NUL (the buffer holds
   maximum + 1 bytes) and returns VTRUE; otherwise returns VFALSE and leaves the buffer alone. */
VANTRA_API VBOOL OSGetEnvironmentString(const char *name, char *buffer, uint16_t maximum);

/* Creates or replaces the settings variable `name`. Names that are empty or hold '=', CR, LF
   or NUL, and values holding CR or LF, are refused with VERR_BAD_SETTING. The settings file is
   rewritten atomically. */
VANTRA_API VSTATUS OSSetEnvironmentVariable(const char *name, const char *value);

/* Writes the data directory (no trailing separator) into a buffer of VMAXPATH bytes and returns
   its length; 0 (and an empty buffer) when the platform is not started. */
VANTRA_API uint16_t OSGetDataDirectory(char *buffer);

/* Copies the text `id` (masked with VERR_MASK) of `module` (0 = the platform's own strings: id 1
   is the release text, an error number is that error's text) into `buffer`, cut to size - 1
   characters and NUL-terminated. Returns the length copied, 0 when there is no text. */
VANTRA_API uint16_t OSLoadString(VHMODULE module, VSTATUS id, char *buffer, uint16_t size);

VANTRA_EXTERN_C_END

#endif
