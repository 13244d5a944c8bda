# The server add-in host: the start-up code add-in programs link, the server host vserver, and
# the test helpers of the add-in, queue and loader tests.

# vantra_addin_main: provides main() for add-in programs, which define AddInMain.
add_library(vantra_addin_main STATIC addin_main/addin_main.cpp)
archivon_warnings(vantra_addin_main)
target_link_libraries(vantra_addin_main PUBLIC vantra)
target_compile_definitions(vantra_addin_main PRIVATE ARCHIVON_VERSION="${PROJECT_VERSION}")

# vserver: starts the add-in tasks named by ServerTasks and stops them.
add_executable(vserver server/main.cpp server/task_children.cpp server/task_programs.cpp
  server/task_states.cpp)
archivon_warnings(vserver)
target_link_libraries(vserver PRIVATE vantra_objects)

# Test helpers: a tiny add-in task (beside vserver, so the server finds it by name) and two
# small libraries for OSLoadLibrary, one with a filter entry point and one without.
add_executable(vantra_test_addin addin_main/test_addin.cpp)
archivon_warnings(vantra_test_addin)
set_target_properties(vantra_test_addin PROPERTIES OUTPUT_NAME test_addin ENABLE_EXPORTS ON)
target_link_libraries(vantra_test_addin PRIVATE vantra_addin_main)

add_library(vantra_test_filter MODULE addin_main/test_library.cpp)
archivon_warnings(vantra_test_filter)
target_include_directories(vantra_test_filter PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_compile_definitions(vantra_test_filter PRIVATE FILTER_ENTRY)
set_target_properties(vantra_test_filter PROPERTIES PREFIX "" OUTPUT_NAME testfilter
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/testlib)

add_library(vantra_test_plain MODULE addin_main/test_library.cpp)
archivon_warnings(vantra_test_plain)
target_include_directories(vantra_test_plain PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
set_target_properties(vantra_test_plain PROPERTIES PREFIX "" OUTPUT_NAME testplain
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/testlib)

if(TARGET vantra_tests)
  target_compile_definitions(vantra_tests PRIVATE
    VSERVER_PATH="$<TARGET_FILE:vserver>"
    VTEST_ADDIN_PATH="$<TARGET_FILE:vantra_test_addin>"
    VTEST_FILTER_PATH="$<TARGET_FILE:vantra_test_filter>"
    VTEST_PLAIN_PATH="$<TARGET_FILE:vantra_test_plain>")
  add_dependencies(vantra_tests vserver vantra_test_addin vantra_test_filter vantra_test_plain)
endif()

# ---- Mail router ----
# vrouter: the mail router add-in task (routes this server's mail.box every few seconds). It is
# built beside vserver, so the server finds it by name in ServerTasks (same output directory).
# It uses the router's internals, so it links the platform's objects and the add-in start-up
# source itself rather than the shared library.
add_executable(vrouter router/vrouter.cpp addin_main/addin_main.cpp)
archivon_warnings(vrouter)
target_link_libraries(vrouter PRIVATE vantra_objects)
if(TARGET vantra_tests)
  target_compile_definitions(vantra_tests PRIVATE VROUTER_PATH="$<TARGET_FILE:vrouter>")
  add_dependencies(vantra_tests vrouter)
endif()
