# Targets of the Windows dependencies, under the names the Linux build gets from pkg-config,
# so the libraries below link the same way on both systems.
if(NOT CENLU_WIN_DEPS OR NOT EXISTS ${CENLU_WIN_DEPS}/prefix)
  message(FATAL_ERROR "CENLU_WIN_DEPS must name the folder scripts/build-windows.sh filled")
endif()
set(_prefix ${CENLU_WIN_DEPS}/prefix)
file(GLOB _vips_dirs ${CENLU_WIN_DEPS}/vips-*)
set(CENLU_VIPS_DIR "${_vips_dirs}" CACHE PATH "libvips for Windows (npm packages)")

add_library(PkgConfig::PCRE2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::PCRE2 INTERFACE ${_prefix}/include)
target_compile_definitions(PkgConfig::PCRE2 INTERFACE PCRE2_STATIC)
target_link_libraries(PkgConfig::PCRE2 INTERFACE ${_prefix}/lib/libpcre2-8.a)

add_library(PkgConfig::CURL INTERFACE IMPORTED)
target_include_directories(PkgConfig::CURL INTERFACE ${_prefix}/include)
target_link_libraries(PkgConfig::CURL INTERFACE ${_prefix}/lib/libcurl.dll.a)

add_library(PkgConfig::JPEG INTERFACE IMPORTED)
target_include_directories(PkgConfig::JPEG INTERFACE ${_prefix}/include)
target_link_libraries(PkgConfig::JPEG INTERFACE ${_prefix}/lib/libjpeg.a)

# Static libsodium: SODIUM_STATIC keeps its headers from declaring DLL imports.
add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
target_include_directories(PkgConfig::SODIUM INTERFACE ${_prefix}/include)
target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC)
target_link_libraries(PkgConfig::SODIUM INTERFACE ${_prefix}/lib/libsodium.a advapi32)

# MariaDB Connector/C: the DLL, with its authentication plugins built in.
add_library(PkgConfig::MARIADB INTERFACE IMPORTED)
target_include_directories(PkgConfig::MARIADB INTERFACE ${_prefix}/include/mariadb)
target_link_libraries(PkgConfig::MARIADB INTERFACE ${_prefix}/lib/mariadb/liblibmariadb.dll.a)

set(_vips_dev ${CENLU_VIPS_DIR}/dev/package/include)
add_library(PkgConfig::VIPS INTERFACE IMPORTED)
target_include_directories(PkgConfig::VIPS INTERFACE ${_vips_dev} ${_vips_dev}/glib-2.0
                           ${CENLU_VIPS_DIR}/glibconfig)
target_link_libraries(PkgConfig::VIPS INTERFACE ${CENLU_VIPS_DIR}/lib/libvips-cpp.a
                      ${CENLU_VIPS_DIR}/lib/libvips.lib)

add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${_prefix}/include)

# One runtime in every program: the C++ and GCC runtimes are linked in, so only
# libwinpthread-1.dll of the compiler's DLLs travels in the zip.
add_link_options(-static-libgcc -static-libstdc++)
# Wide file and console APIs; Vista or newer for CNG and the console calls.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

if(CENLU_TESTS)
  find_package(GTest CONFIG REQUIRED PATHS ${_prefix} NO_DEFAULT_PATH)
  # The header-only form from Debian's source package.
  add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
  target_include_directories(PkgConfig::HTTPLIB INTERFACE ${_prefix}/include)
  target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32)
endif()
