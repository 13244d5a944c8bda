# archivon_header_checks(<name> <include-dir> <glob>): compiles every public header matching
# <glob> (below <include-dir>) on its own, as C89, C99 and C11 and as C++98, C++11 and C++20,
# each with -pedantic and warnings as errors. A header that needs another one it does not include,
# that includes itself in a circle, or that uses what its language mode lacks fails the build.
function(archivon_header_checks name include_dir pattern)
  file(GLOB _headers CONFIGURE_DEPENDS ${include_dir}/${pattern})
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(_c_units)
  set(_cxx_units)
  foreach(_header ${_headers})
    file(RELATIVE_PATH _included ${include_dir} ${_header})
    string(MAKE_C_IDENTIFIER ${_included} _stem)
    # The typedef keeps a header of nothing but macros from being an empty unit.
    set(_content "#include \"${_included}\"\ntypedef int header_check_${_stem};\n")
    file(CONFIGURE OUTPUT ${_dir}/${_stem}.c CONTENT "${_content}")
    file(CONFIGURE OUTPUT ${_dir}/${_stem}.cpp CONTENT "${_content}")
    list(APPEND _c_units ${_dir}/${_stem}.c)
    list(APPEND _cxx_units ${_dir}/${_stem}.cpp)
  endforeach()
  foreach(_mode c90 c99 c11 cxx98 cxx11 cxx20)
    string(REGEX REPLACE "^(c|cxx)([0-9]+)$" "\\1;\\2" _parts ${_mode})
    list(GET _parts 0 _lang)
    list(GET _parts 1 _standard)
    set(_target ${name}_${_mode})
    if(_lang STREQUAL "c")
      add_library(${_target} OBJECT ${_c_units})
      set_target_properties(${_target} PROPERTIES C_STANDARD ${_standard} C_STANDARD_REQUIRED ON
        C_EXTENSIONS OFF)
    else()
      add_library(${_target} OBJECT ${_cxx_units})
      set_target_properties(${_target} PROPERTIES CXX_STANDARD ${_standard}
        CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
    endif()
    target_include_directories(${_target} PRIVATE ${include_dir})
    target_compile_options(${_target} PRIVATE -Wall -Wextra -pedantic -Werror)
  endforeach()
endfunction()
