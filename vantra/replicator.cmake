# ---- Replicator ----
# vreplica: the replicator add-in task (replicates this server's databases with the servers the
# settings name, on a schedule). It is built beside vserver, so the server finds it by name in
# ServerTasks; like vrouter it links the platform's objects and the add-in start-up source.
add_executable(vreplica replicator/vreplica.cpp addin_main/addin_main.cpp)
archivon_warnings(vreplica)
target_link_libraries(vreplica PRIVATE vantra_objects)
if(TARGET vantra_tests)
  target_compile_definitions(vantra_tests PRIVATE VREPLICA_PATH="$<TARGET_FILE:vreplica>")
  add_dependencies(vantra_tests vreplica)
endif()
