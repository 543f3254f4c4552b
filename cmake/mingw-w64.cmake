# Cross-build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model, so std::thread
# and std::mutex work). CENLU_WIN_DEPS names the folder where scripts/build-windows.sh keeps
# the dependencies it builds (libcurl, PCRE2, libvips, googletest).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

if(NOT CENLU_WIN_DEPS AND DEFINED ENV{CENLU_WIN_DEPS})
  set(CENLU_WIN_DEPS $ENV{CENLU_WIN_DEPS})
endif()
set(CENLU_WIN_DEPS "${CENLU_WIN_DEPS}" CACHE PATH "dependencies built for Windows")

# qt/: Qt 6 built in place by scripts/build-windows.sh; its tools (moc, uic) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${CENLU_WIN_DEPS}/prefix ${CENLU_WIN_DEPS}/qt)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run through Wine (scripts/wine-run.sh finds the DLLs and keeps Wine quiet).
get_filename_component(_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_root}/scripts/wine-run.sh)
