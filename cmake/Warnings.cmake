# Every target of ours gets the same warnings; ARCHIVON_WERROR makes them fatal.
function(archivon_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
    -Wno-missing-field-initializers)
  # GCC 12 reports -Wrestrict, -Warray-bounds and -Wstringop-overflow/-overread inside libstdc++'s
  # std::string and std::vector at -O2 where no overlap or overrun can happen (known false
  # positives of that release); they would turn every optimised build red. The sanitizer build
  # still checks every access at run time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
  endif()
  if(ARCHIVON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(ARCHIVON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  # A sanitized program carries a relocation for each instrumented global and check site, some two
  # million in the test programs, and a position-independent one applies them all at every start:
  # the tests start programs thousands of times, so the sanitized programs are position-dependent.
  if(NOT WIN32)
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
  endif()
endif()
