/*
 * Opens the packing of the public records: the Windows build lays them out without alignment
 * gaps, so their byte sizes and offsets there are those of the interface; other builds align
 * them naturally. Each header with records includes this file before them and zkpackoff.h after
 * them (no include guard: the two come in pairs, never nested).
 */
#if defined(_WIN32) && !defined(ZKAPI_PACKING)
#define ZKAPI_PACKING
#pragma pack(push, 1)
#endif
