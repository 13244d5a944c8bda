// Rich text to and from files: the filter listings, record files (a 16-bit type word, then the
// records as stored in a rich-text item), and the import and export through filter libraries.
//
// The work is built on every host; the exported ZKCompositeImport and ZKCompositeExport do it in
// the Windows build only and answer ZKFAIL_NOT_SUPPORTED on UNIX. Nothing here reports.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zkcomp/composite.h"
#include "zksys/filters.h"

enum class ZKIFilterKind { Import, Export };

// The type word that begins a record file.
inline constexpr uint16_t ZKI_RECORD_FILE_TYPE = 1;
// A record file is read in pieces of at most this many bytes with their type word.
inline constexpr uint32_t ZKI_RECORD_FILE_PIECE = 60000;

extern "C" {

// Moves the session's listing position of the kind by a ZKLIST_ mode, passing over positions
// without a setting, and gives that filter's display name and (when `extensions` is not null)
// its extensions, each in ZKI_FILTER_TEXT_SIZE bytes. ZKFAIL_END_OF_DATA past either end,
// ZKFAIL_DATA_UNAVAIL without a current filter (or when it is gone), ZKFAIL_ILLEGAL_ENUM,
// ZKFAIL_INVALID_IMPEXP for a setting whose fields do not fit. The position stays after a
// failure.
uint32_t ZKIListFilters(SESSION *session, ZKIFilterKind kind, uint32_t mode, char *displayName,
                        char *extensions);

// The filter entry of the kind whose display name is `displayName` (case-blind). The listing
// position is left as it was. ZKFAIL_INVALID_IMPEXP when there is none.
uint32_t ZKIFindFilter(SESSION *session, ZKIFilterKind kind, const char *displayName,
                       ZKIFILTERENTRY *entry);

// Reads a record file into the composite, which has no segments: pieces of whole records of at
// most ZKI_RECORD_FILE_PIECE bytes with their type word, each a segment owning its memory block.
// ZKFAIL_BAD_FORMAT when the file cannot be opened, positioned or read, or holds a record that
// fits no piece; the platform's status when memory runs out. After a failure the composite has
// no segments.
uint32_t CompAppendFile(COMPOSITE *composite, const char *path);

// Writes the composite as a record file into the open file, which it closes. ZKFAIL_PROGRAM when
// the file cannot be written.
uint32_t ZKICompWriteRecordFile(COMPOSITE *composite, FILE *file);

// ZKCompositeImport on a document's composite view: the file (through the import filter of that
// display name, else as a record file) read into a new composite, written at once into the
// document's items of `itemName` (null or empty: none). Gives the composite in *out, or (out
// null) discards it. Reports its failure.
uint32_t ZKICompositeImportCore(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                                const char *path, const char *filter, const uint32_t *font,
                                ZKHANDLE *out);

// ZKCompositeExport: the composite written as a record file to `path`, or through the export
// filter of that display name (null or empty: none). Reports its failure.
uint32_t ZKICompositeExportCore(SESSION *session, COMPOSITE *composite, const char *path,
                                const char *filter);

}  // extern "C"
