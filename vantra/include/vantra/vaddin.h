/* Server add-in tasks: status lines on the server console, the server log and the server's
   request to stop. Texts are KMBCS and are shown literally: a '%' is never interpreted, and line
   breaks and other control characters are made harmless, so one call is one line. Every call is
   thread-safe. Where status lines and the log are kept: docs/platform.md ("Server host, add-in
   tasks, queues and libraries"). */
#ifndef VANTRA_VADDIN_H
#define VANTRA_VADDIN_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* A status line of this process on the server console: 16 bits, 0 = none. */
typedef uint16_t VHSTATUSLINE;

/* Gives the task's default module (the program's own module in an add-in program, 0 otherwise)
   and its default status line (0 when it has none). Either pointer may be null. */
VANTRA_API void AddInQueryDefaults(VHMODULE *module, VHSTATUSLINE *statusLine);

/* Creates a status line labelled `taskName` (null = no label) with an empty text. Returns its
   handle, 0 when no line can be created. */
VANTRA_API VHSTATUSLINE AddInCreateStatusLine(const char *taskName);

/* Makes `statusLine` the default line (the one AddInSetStatusText writes) and `module` the
   default module. A status line that does not exist leaves the task without a default line. */
VANTRA_API void AddInSetDefaults(VHMODULE module, VHSTATUSLINE statusLine);

/* Removes a status line (the default line too). An unknown handle is ignored. */
VANTRA_API void AddInDeleteStatusLine(VHSTATUSLINE statusLine);

/* Shows `text` on the default status line; null or "" clears it. Without a default line nothing
   is shown. */
VANTRA_API void AddInSetStatusText(const char *text);

/* Writes one line to the server log (and to the task's console, stderr): a time stamp, then
   `text`. A non-zero `additional` status appends ": " and that status's text. */
VANTRA_API void AddInLogMessageText(const char *text, VSTATUS additional);

/* As AddInLogMessageText; a non-null, non-empty `argument` is appended after a blank before the
   status text. */
VANTRA_API void AddInLogErrorText(const char *text, VSTATUS additional, const char *argument);

/* VTRUE once the server has asked the task to stop: by SIGTERM or SIGINT to the process, or by
   the console command "quit" (vtool tell TASK quit). Stays VTRUE until the session ends. Without
   an add-in session (AddInBeginSession) it is VFALSE. */
VANTRA_API VBOOL AddInShouldTerminate(void);

/* Platform-layer extras used by the add-in start-up code and by the server host (vserver).
   AddInBeginSession makes this process the add-in task `taskName` (its program name: the name
   `vtool tell` uses) in the data directory's task list, installs the SIGTERM and SIGINT handlers
   that ask the task to stop, creates the default status line (labelled `taskName`) and gives the
   program's own module. The platform must be started. VERR_ADDIN_SESSION when a session is
   already running in the process. AddInEndSession undoes it: status lines, handlers, task entry
   and module. */
VANTRA_API VSTATUS AddInBeginSession(const char *taskName, VHMODULE *module);
VANTRA_API void AddInEndSession(void);

/* Written by the add-in program; the start-up code (library vantra_addin_main, which provides
   main) calls it with the program's module and its arguments, the settings argument "=PATH"
   included. Returns 0. */
VSTATUS AddInMain(VHMODULE module, int argc, char **argv);

VANTRA_EXTERN_C_END

#endif
