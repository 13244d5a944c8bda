// The library's file layer over the C standard files, used for the temporary files of rich-text
// import and export. The functions report failure only by their results (null, 0, -1) and
// record no error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// File modes: the low 4 bits choose how the file is opened, bit 0x10 adds binary.
inline constexpr uint16_t ZKIFILE_READ = 1;            // "r"
inline constexpr uint16_t ZKIFILE_READ_WRITE = 3;      // "r+" (10 and 11 too)
inline constexpr uint16_t ZKIFILE_WRITE = 6;           // "w"
inline constexpr uint16_t ZKIFILE_WRITE_READ = 7;      // "w+"
inline constexpr uint16_t ZKIFILE_APPEND = 14;         // "a"
inline constexpr uint16_t ZKIFILE_APPEND_READ = 15;    // "a+"
inline constexpr uint16_t ZKIFILE_CREATING_BIT = 0x4;  // set in every mode that creates
inline constexpr uint16_t ZKIFILE_BINARY = 0x10;

// Temporary files are "ZKI%05d.TMP" with the numbers 0 to 64999 in the current directory; the
// name buffer holds ZKI_TEMP_NAME_SIZE bytes.
inline constexpr std::size_t ZKI_TEMP_NAME_SIZE = 13;
inline constexpr int ZKI_TEMP_NAME_COUNT = 65000;

// A read or write moves fewer than this many bytes.
inline constexpr uint32_t ZKI_FILE_MAX_TRANSFER = 65535;

extern "C" {

// Opens `path` in `mode`; null for a mode outside the table or a failed open.
FILE *ZKIFileOpen(const char *path, uint16_t mode);

// Creates the first temporary file whose name is free and opens it in `mode`, which must be a
// creating mode. The file is created exclusively: an existing file (or a link placed under
// the name) is never opened. `name` receives the name used. Null when no name is free or the
// mode does not create.
FILE *ZKIFileOpenTemp(char *name, uint16_t mode);

// Moves to `offset` from the start (origin 0), the current position (1) or the end (2) and
// returns the new position; another origin returns 0 without moving.
int32_t ZKIFileSeek(FILE *file, int32_t offset, uint16_t origin);

// Move `count` bytes (below 65535; a larger count moves nothing) and return the bytes moved.
uint32_t ZKIFileRead(FILE *file, void *buffer, uint32_t count);
uint32_t ZKIFileWrite(FILE *file, const void *buffer, uint32_t count);

void ZKIFileClose(FILE *file);
// Non-zero at the end of the file.
int ZKIFileEOF(FILE *file);
// 1 when the file was removed, else 0.
int ZKIFileDelete(const char *path);

}  // extern "C"
