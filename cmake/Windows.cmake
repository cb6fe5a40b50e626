# The Windows build: cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake) and tested
# under Wine (scripts/test-windows). Qt, QtKeychain, libudev and libusb do not exist there,
# and neither do the programs built on them. GMP, Crypto++ and googletest come from the
# prefix that scripts/setup-windows builds from Debian's sources.
#
# A layer is listed here once it and the layers beneath it build for Windows; the others
# follow as their operating-system calls move behind src/platform.

# The prefix: KXRA_MINGW_PREFIX from the environment, or the one setup-windows built for
# the versions the archive serves. Asked at every configuration, so that a new version
# never meets paths of an older one.
if(DEFINED ENV{KXRA_MINGW_PREFIX})
  set(KXRA_MINGW_PREFIX "$ENV{KXRA_MINGW_PREFIX}")
else()
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/setup-windows --prefix
    OUTPUT_VARIABLE KXRA_MINGW_PREFIX ERROR_VARIABLE prefix_error RESULT_VARIABLE prefix_result
    OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT 60)
  if(NOT prefix_result EQUAL 0)
    message(FATAL_ERROR "Windows build: ${prefix_error}")
  endif()
endif()
foreach(library gmp crypto++ gtest gmock)
  if(NOT EXISTS "${KXRA_MINGW_PREFIX}/lib/lib${library}.a")
    message(FATAL_ERROR "Windows build: no lib${library}.a in ${KXRA_MINGW_PREFIX}/lib "
      "(run scripts/setup-windows)")
  endif()
endforeach()
message(STATUS "Windows build: mingw libraries from ${KXRA_MINGW_PREFIX}")
list(APPEND CMAKE_FIND_ROOT_PATH ${KXRA_MINGW_PREFIX})

# Named as on Linux, so that a layer's line reads the same in both builds.
add_library(PkgConfig::GMP STATIC IMPORTED)
set_target_properties(PkgConfig::GMP PROPERTIES
  IMPORTED_LOCATION ${KXRA_MINGW_PREFIX}/lib/libgmp.a
  INTERFACE_INCLUDE_DIRECTORIES ${KXRA_MINGW_PREFIX}/include)
add_library(PkgConfig::CRYPTOPP STATIC IMPORTED)
# Crypto++ seeds its generators from BCryptGenRandom.
set_target_properties(PkgConfig::CRYPTOPP PROPERTIES
  IMPORTED_LOCATION ${KXRA_MINGW_PREFIX}/lib/libcrypto++.a
  INTERFACE_INCLUDE_DIRECTORIES ${KXRA_MINGW_PREFIX}/include
  INTERFACE_LINK_LIBRARIES bcrypt)
set(KXRA_CRYPTOPP PkgConfig::CRYPTOPP)
find_package(Threads REQUIRED)

include(cmake/Layers.cmake)
set(KXRA_PENDING_LAYERS "")
set(KXRA_PENDING_TEST_FOLDERS "")

# Layers, bottom up, as far as they build for Windows today.
kxra_layer(strings)

# Parts of a layer whose sources compile for Windows unchanged while the rest of their
# layer (or one beneath) does not: compiled, not linked, so that they stay portable. A
# part leaves this list when its whole layer joins the list above.
function(kxra_windows_compiled_parts folder)
  cmake_parse_arguments(C "" "" "PARTS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  set(sources "")
  foreach(part IN LISTS C_PARTS)
    file(GLOB part_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/${part}/*.cpp)
    if(NOT part_sources)
      message(FATAL_ERROR "Windows build: no .cpp files in src/${folder}/${part}")
    endif()
    list(APPEND sources ${part_sources})
  endforeach()
  add_library(kxra_${name}_compiled_parts OBJECT ${sources})
  target_include_directories(kxra_${name}_compiled_parts PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kxra_${name}_compiled_parts PRIVATE PkgConfig::GMP ${KXRA_CRYPTOPP})
  kxra_warnings(kxra_${name}_compiled_parts)
endfunction()
kxra_windows_compiled_parts(flows PARTS format pin_unlock)

if(KXRA_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
