# Fails when a file under SRC includes from a higher layer, or when anything below src/ui
# includes Qt. Layers, lowest first: text < platform < net < media < core < copy < app, ui.
#   cmake -DSRC=<folder holding text/, platform/, ...> -P cmake/check_includes.cmake
if(NOT SRC)
  message(FATAL_ERROR "usage: cmake -DSRC=<source folder> -P check_includes.cmake")
endif()
get_filename_component(SRC "${SRC}" ABSOLUTE)

# The desktop program ranks above app: it shows what the update check and notices report.
set(_layers text platform net media core copy app ui)

file(GLOB_RECURSE _files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.hpp ${SRC}/*.cpp ${SRC}/*.cc)
list(SORT _files)
set(_faults 0)
foreach(_file ${_files})
  string(REGEX MATCH "^[^/]+" _folder "${_file}")
  list(FIND _layers "${_folder}" _rank)
  if(_rank EQUAL -1)
    continue()
  endif()
  file(STRINGS ${SRC}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(_line ${_lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*" "\\1" _target "${_line}")
    if(_target MATCHES "^\"([^/\"]+)/")
      list(FIND _layers "${CMAKE_MATCH_1}" _to)
      if(_to GREATER _rank)
        message("${_file}: includes ${_target} from a higher layer (${_folder} may use only "
                "lower layers)")
        math(EXPR _faults "${_faults} + 1")
      endif()
    elseif(_target MATCHES "^<(Q[A-Za-z]*|Qt[A-Za-z]*/.*|q[a-z]+\\.h)>$" AND NOT _folder STREQUAL "ui")
      message("${_file}: includes Qt header ${_target} outside ui")
      math(EXPR _faults "${_faults} + 1")
    endif()
  endforeach()
endforeach()

if(_faults GREATER 0)
  message(FATAL_ERROR "${_faults} include(s) against the layer order")
endif()
list(LENGTH _files _count)
message(STATUS "include direction sound in ${_count} files")
