/* Closes the packing opened by zkpackon.h. */
#if defined(_WIN32)
#pragma pack(pop)
#endif
