# Every target of ours gets the same warnings; ARCHIVON_WERROR makes them fatal.
function(archivon_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
    -Wno-missing-field-initializers)
  # GCC 12 reports -Wrestrict inside libstdc++'s std::string at -O2 where no overlap can happen
  # (a known false positive of that release); it would turn every optimised build red.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
  endif()
  if(ARCHIVON_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(ARCHIVON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
