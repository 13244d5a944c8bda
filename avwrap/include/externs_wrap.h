/* libavwrap: platform calls for scripts that declare them as external procedures. A script passes
   every number as a 32-bit word; each wrapper narrows the words the platform takes as 16-bit
   values (handles, flags, counts, lengths, classes, levels) to their low 16 bits, calls the
   platform and widens a 16-bit status to 32 bits (0 success). Handles a wrapper gives back are
   written to the script's 32-bit word whole. The library keeps no state and does not start the
   platform: the calling process has done that. Plain C, linked against libvantra alone. */
#ifndef AVWRAP_EXTERNS_WRAP_H
#define AVWRAP_EXTERNS_WRAP_H

#include <stdint.h>

#include "vantra/vfulltext.h"
#include "vantra/vtypes.h"

#if defined(_WIN32)
#if defined(AVWRAP_BUILDING)
#define AVWRAP_API __declspec(dllexport)
#else
#define AVWRAP_API __declspec(dllimport)
#endif
#else
#define AVWRAP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Wrappers without a status for the script. */
AVWRAP_API void NAMELookupUNIX(const char *server, uint32_t flags, uint32_t nameSpaceCount,
                               const char *nameSpaces, uint32_t nameCount, const char *names,
                               uint32_t itemCount, const char *items, uint32_t *result);
AVWRAP_API void OSMemFreeUNIX(uint32_t handle);
AVWRAP_API void VSFDbInfoModifyUNIX(char *info, uint32_t part, const char *text);
AVWRAP_API void VSFDbInfoParseUNIX(const char *info, uint32_t part, char *buffer, uint32_t length);
AVWRAP_API void TimeConstantUNIX(uint32_t kind, TIMEDATE *out);
AVWRAP_API void OSPathNetConstructUNIX(const char *port, const char *server, const char *file,
                                       char *path);
AVWRAP_API void FolderCreateUNIX(uint32_t dataDb, uint32_t folderDb, uint32_t formatNoteId,
                                 uint32_t formatDb, const char *name, uint32_t nameLength,
                                 uint32_t folderType, uint32_t flags, uint32_t *noteId);
AVWRAP_API void FolderRenameUNIX(uint32_t dataDb, uint32_t folderDb, uint32_t folderNoteId,
                                 const char *name, uint32_t nameLength, uint32_t flags);

/* Wrappers that give the platform's status. */
AVWRAP_API uint32_t VSFDbOpenUNIX(const char *path, uint32_t *db);
AVWRAP_API uint32_t VSFDbInfoSetUNIX(uint32_t db, const char *info);
AVWRAP_API uint32_t VSFDbInfoGetUNIX(uint32_t db, char *info);
AVWRAP_API uint32_t VSFDbCloseUNIX(uint32_t db);
AVWRAP_API uint32_t VSFDbDeleteUNIX(const char *path);
AVWRAP_API uint32_t VSFNoteOpenUNIX(uint32_t db, uint32_t noteId, uint32_t flags, uint32_t *note);
AVWRAP_API uint32_t VSFNoteCloseUNIX(uint32_t note);
AVWRAP_API uint32_t VSFNoteUpdateUNIX(uint32_t note, uint32_t flags);
AVWRAP_API uint32_t VSFItemSetTextUNIX(uint32_t note, const char *name, const char *text,
                                       uint32_t length);
AVWRAP_API uint32_t VSFDbCopyTemplateACLUNIX(uint32_t source, uint32_t destination,
                                             const char *manager, uint32_t defaultLevel);
AVWRAP_API uint32_t VSFDbCopyUNIX(uint32_t source, uint32_t destination, TIMEDATE since,
                                  uint32_t noteClassMask);
AVWRAP_API uint32_t VSFDbCreateUNIX(const char *path, uint32_t dbClass, uint32_t force);
AVWRAP_API uint32_t FTDeleteIndexUNIX(uint32_t db);
AVWRAP_API uint32_t FTIndexUNIX(uint32_t db, uint32_t options, const char *stopFile,
                                VFTINDEXSTATS *stats);
AVWRAP_API uint32_t VSFDbCopyACLUNIX(uint32_t source, uint32_t destination);
AVWRAP_API uint32_t VIFFindDesignNoteUNIX(uint32_t collectionFile, const char *name,
                                          uint32_t noteClass, uint32_t *noteId);
/* Copies one note; the database and replica ids and the outputs are not passed on. */
AVWRAP_API uint32_t VSFDbCopyNoteUNIX(uint32_t source, uint32_t ignored1, uint32_t ignored2,
                                      uint32_t noteId, uint32_t destination, uint32_t ignored3,
                                      uint32_t ignored4, uint32_t ignored5, uint32_t ignored6);

/* Settings variables of VANTRA.INI. The buffer's current text length is its capacity: the script
   fills it with that many characters first. A variable that is not set empties the buffer. */
AVWRAP_API void ArvoGetIniStringUNIX(const char *name, char *buffer);
AVWRAP_API void ArvoSetIniStringUNIX(const char *name, const char *value);

#ifdef __cplusplus
}
#endif

#endif
