# The 32-bit Windows build (cmake/i686-w64-mingw32.cmake): what differs from the UNIX build.
# Included by the top-level CMakeLists.txt on Windows only, before the targets are made;
# archivon_windows_targets() runs once every target exists.

set(ZLIB_USE_STATIC_LIBS ON)

# The programs find the DLLs beside them. The compiler's C++ and thread runtimes stay DLLs as well
# (libstdc++-6, libgcc_s_dw2-1, libwinpthread-1, copied beside the programs to run them): vtool
# and the tests hand C++ objects to the libraries, which then must share one C++ runtime.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Tests whose second processes are made with fork (a message queue held by a child; concurrent
# and killed writers of one database): left out of the Windows build, whose server host and
# transaction manager tests run those units across processes instead (README, "The Windows
# build").
set(ARCHIVON_WINDOWS_PENDING_TESTS
  src/mq/mq_test.cpp
  src/store/processes_test.cpp)

function(archivon_windows_targets)
  # The server host's tasks: CreateProcess and a job object instead of fork and signals.
  target_sources(vserver PRIVATE ${PROJECT_SOURCE_DIR}/vantra/server/task_children_windows.cpp)
  # The programs that link the libraries' objects themselves (vtool, the tests) hold the public
  # calls and must not import them from the DLLs: they compile as the libraries do.
  set_property(TARGET vantra_objects APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS VANTRA_BUILDING)
  set_property(TARGET avzapi_objects APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS AVZAPI_BUILDING)
  # The short lock sleeps through the system's wait on an address (WaitOnAddress).
  target_link_libraries(vantra_objects INTERFACE synchronization)
  target_link_libraries(vantra PRIVATE synchronization)
  # libsodium is linked statically; its header then declares nothing as imported from a DLL.
  set_property(TARGET PkgConfig::SODIUM APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
endfunction()
