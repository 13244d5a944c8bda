# Writes the table of exported calls the derived allocation-failure test runs, from the public
# headers themselves: every call a header declares with ZKAPI_EXPORT whose name matches the
# family's pattern, each with its arguments chosen by their declared type and name. A call added
# to a header is in the table with the next build, without a line written by hand.
#
#   cmake -DHEADERS=<dir> -DFAMILIES=<header:regex;...> -DOUTPUT=<file> -P ExportedCalls.cmake

set(_table "// Made by avzapi/oomtests/ExportedCalls.cmake from the public headers: do not edit.\n")
foreach(_family IN LISTS FAMILIES)
  string(REPLACE ":" ";" _parts "${_family}")
  list(GET _parts 0 _header)
  list(GET _parts 1 _pattern)
  file(READ ${HEADERS}/${_header} _text)
  # Comments go first: they may hold anything.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " _text "${_text}")
  # A declaration ends at its ';', which a CMake list would take apart: it becomes '@'.
  string(REPLACE ";" "@" _text "${_text}")
  string(REGEX MATCHALL "ZKAPI_EXPORT[^@]*@" _declarations "${_text}")
  foreach(_declaration IN LISTS _declarations)
    string(REGEX REPLACE "[ \t\r\n]+" " " _declaration "${_declaration}")
    if(NOT _declaration MATCHES "\\(")
      continue()  # exported data
    endif()
    if(NOT _declaration MATCHES
       "^ZKAPI_EXPORT ([A-Za-z0-9_]+) ([A-Za-z0-9_]+) ?\\(([^)]*)\\) ?@$")
      message(FATAL_ERROR "${_header}: cannot read the declaration \"${_declaration}\"")
    endif()
    set(_returns ${CMAKE_MATCH_1})
    set(_call ${CMAKE_MATCH_2})
    set(_parameters "${CMAKE_MATCH_3}")
    if(NOT _call MATCHES "${_pattern}")
      continue()
    endif()
    # The arguments are made first (objects opened, buffers zeroed), then the call is run with
    # the allocations armed around it alone.
    set(_made "")
    set(_arguments "")
    set(_number 0)
    string(REPLACE "," ";" _parameters "${_parameters}")
    foreach(_parameter IN LISTS _parameters)
      string(STRIP "${_parameter}" _parameter)
      if(_parameter STREQUAL "void" OR _parameter STREQUAL "")
        continue()
      endif()
      if(NOT _parameter MATCHES "^(.*[ *])([A-Za-z0-9_]+)$")
        message(FATAL_ERROR "${_header}: cannot read the parameter \"${_parameter}\" of ${_call}")
      endif()
      string(STRIP "${CMAKE_MATCH_1}" _type)
      set(_name ${CMAKE_MATCH_2})
      if(_type STREQUAL "ZKHANDLE")
        set(_argument "a.handle(\"${_name}\")")
      elseif(_type STREQUAL "const char *")
        set(_argument "a.text(\"${_name}\")")
      elseif(_type MATCHES "\\*$")
        set(_argument "a.buffer<${_type}>()")
      else()
        set(_argument "static_cast<${_type}>(a.number(\"${_name}\"))")
      endif()
      string(APPEND _made "    const auto p${_number} = ${_argument};\n")
      list(APPEND _arguments "p${_number}")
      math(EXPR _number "${_number} + 1")
    endforeach()
    list(JOIN _arguments ", " _arguments)
    if(_returns STREQUAL "ZKSTATUS")
      set(_kind "ExportedCall::Status")
    else()
      set(_kind "ExportedCall::Value")
    endif()
    string(APPEND _table "{\"${_header}\", \"${_call}\", ${_kind}, [](CallArguments &a) -> uint32_t {\n"
           "${_made}    return a.run([&] { return ${_call}(${_arguments}); });\n}},\n")
  endforeach()
endforeach()

# Written only when changed, so that the test is not built again for nothing.
set(_old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} _old)
endif()
if(NOT _old STREQUAL _table)
  file(WRITE ${OUTPUT} "${_table}")
endif()
