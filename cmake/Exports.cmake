# archivon_exports_only(<library>): the shared library exports its public calls and nothing else.
# On ELF hosts a version script also keeps the C++ template instances the compiler emits as weak
# symbols inside the library; a Windows DLL exports only what is marked dllexport anyway.
function(archivon_exports_only library)
  if(WIN32)
    return()
  endif()
  target_link_options(${library} PRIVATE "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/c_exports_only.map")
  set_property(TARGET ${library} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/c_exports_only.map)
endfunction()
