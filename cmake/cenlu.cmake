# Shared build settings: warnings, byte text and the helpers every folder uses.

# Every target links this, so src, tests and benchmarks are held to the same warnings.
add_library(cenlu_warnings INTERFACE)
target_compile_options(cenlu_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wformat=2
  -Wimplicit-fallthrough -Wmissing-declarations -Wduplicated-cond -Wlogical-op
  -Wredundant-decls -Wextra-semi
  # GCC 12 at -O3 reports overlapping copies inside "literal" + std::string (GCC bug 105651).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
  $<$<BOOL:${CENLU_WERROR}>:-Werror>)

# Byte text inside the program is GB18030 (a superset of GBK): narrow string literals are
# compiled into that encoding so "宝贝名称" in the source is the package's own bytes.
# The Qt program keeps UTF-8 literals, since QString expects them.
add_library(cenlu_byte_text INTERFACE)
target_compile_options(cenlu_byte_text INTERFACE -fexec-charset=GB18030 -finput-charset=UTF-8)

# A static library for one folder of src/, from the sources its CMakeLists.txt lists.
#   cenlu_library(cenlu_text SOURCES a.cpp b.cpp DEPENDS PkgConfig::PCRE2)
function(cenlu_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
  cenlu_check_listed("${arg_SOURCES}" main.cpp)
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS} PRIVATE cenlu_warnings cenlu_byte_text)
endfunction()

# A source file that is in a folder but not in its list would silently drop out of the build
# (easily missed after a merge), so configuring stops and names it.
#   cenlu_check_listed("${sources}" [also_allowed.cpp ...])   this folder
function(cenlu_check_listed listed)
  cenlu_check_listed_in(. "${listed}" ${ARGN})
endfunction()

#   cenlu_check_listed_in(support "${sources}")   a subfolder; listed as support/name.cpp
function(cenlu_check_listed_in folder listed)
  file(GLOB _present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${folder}
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(_file ${_present})
    set(_entry ${folder}/${_file})
    if(folder STREQUAL ".")
      set(_entry ${_file})
    endif()
    if(NOT _entry IN_LIST listed AND NOT _file IN_LIST ARGN)
      file(RELATIVE_PATH _where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
      message(SEND_ERROR "${_where}/${_entry} is not listed in ${_where}/CMakeLists.txt")
    endif()
  endforeach()
endfunction()

# Windows programs carry the program's icon and version in their file properties.
#   cenlu_windows_resource(cenlu-gui "岑鹭数据包处理工具")
function(cenlu_windows_resource target description)
  if(NOT WIN32)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(_ico ${PROJECT_BINARY_DIR}/generated/cenlu.ico)
  if(NOT TARGET cenlu_icon)
    set(_png ${PROJECT_SOURCE_DIR}/src/ui/resources/cenlu.png)
    add_custom_command(OUTPUT ${_ico}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/windows/png_to_ico.py ${_png} ${_ico}
      DEPENDS ${_png} ${PROJECT_SOURCE_DIR}/cmake/windows/png_to_ico.py VERBATIM)
    add_custom_target(cenlu_icon DEPENDS ${_ico})
  endif()
  set(CENLU_RC_ICON ${_ico})
  set(CENLU_RC_DESCRIPTION ${description})
  set(CENLU_RC_NAME ${target})
  set(_rc ${PROJECT_BINARY_DIR}/generated/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
  set_source_files_properties(${_rc} PROPERTIES OBJECT_DEPENDS ${_ico})
  add_dependencies(${target} cenlu_icon)
endfunction()
