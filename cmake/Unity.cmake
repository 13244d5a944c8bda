# The unity build (ARCHIVON_UNITY, on in CI): the sources of each big target compile in batches,
# one compiler run per batch, which takes about half the time of a build from scratch. The sources
# of these targets must be unity-safe: names at file scope (in an anonymous namespace or static)
# are unique within the target, and no file leaves a macro defined for the next. Builds for
# development keep it off, so that a change recompiles one file.
option(ARCHIVON_UNITY "Compile the sources of the big targets in batches (unity build)" OFF)
set(ARCHIVON_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the unity build")
# Targets left to compile file by file although ARCHIVON_UNITY is on (scripts/build-tree.sh sets
# it for a target whose batch did not compile).
set(ARCHIVON_UNITY_EXCLUDE "" CACHE STRING "Targets compiled file by file in a unity build")

# archivon_unity(<targets...>): the targets (where they exist) build in batches.
function(archivon_unity)
  if(NOT ARCHIVON_UNITY)
    return()
  endif()
  foreach(_target IN LISTS ARGN)
    if(NOT TARGET ${_target} OR _target IN_LIST ARCHIVON_UNITY_EXCLUDE)
      continue()
    endif()
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${ARCHIVON_UNITY_BATCH_SIZE})
  endforeach()
endfunction()
