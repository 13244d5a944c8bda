// The task's status line and log lines, and the routines that show a message and then raise a
// failure. Every routine takes a show flag: 0 writes nothing. Routine texts pass the task's
// AVMTransShowStatus; start-up, termination and raised failures pass 1.
//
// A status line shows the message text alone; a log line is "task name: text" or
// "task name: text detail". Lines are handed to the platform literally ('%' is an ordinary
// character) and cut at 255 bytes on a character boundary.
#ifndef AVMTRAN_AVUTIL_STATUS_OUTPUT_H
#define AVMTRAN_AVUTIL_STATUS_OUTPUT_H

#include <cstdint>

void WriteStatus(int32_t id, int32_t show);
void WriteStatusWithInfo(int32_t id, const char *detail, int32_t show);
void WriteStatusStr(const char *text, int32_t show);

// When `condition` is non-zero: shows message `id` and raises MessageFailure{id}.
void StatusThrowId(int32_t condition, int32_t id);

// When `status` is non-zero: shows message `id` (with `detail` when it is neither null nor
// empty) and raises LibraryFailure{status}.
void StatusThrowZK(uint32_t status, int32_t id, const char *detail);

// When `status` is non-zero: shows message `id` with `detail` and raises PlatformFailure{status}.
void StatusThrowN(uint16_t status, int32_t id, const char *detail);

// The message library: the Windows build reads every message text from "nxactrc.dll" beside
// the program (a module handle of OSLoadLibrary, loaded at the first call and tried again at the
// next call while it cannot be loaded). The UNIX build carries the texts in the program, so the
// handle stays 0 there.
class AddinResMgmt {
public:
    static uint32_t GetResHandle();
    // Unloads the message library (Windows build; nothing elsewhere).
    static void ReleaseResHandle();
    static uint32_t hResourceHandle;
};

#endif
