/* Closes the packing opened by zkpackon.h (nothing when none is open). */
#if defined(ZKAPI_PACKING)
#undef ZKAPI_PACKING
#pragma pack(pop)
#endif
