# The Windows build: cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake) and tested
# under Wine (scripts/test-windows). Qt, QtKeychain, libudev and libusb do not exist there,
# and neither do the programs built on them. GMP, Crypto++ and googletest come from the
# prefix that scripts/setup-windows builds from Debian's sources.
#
# Every toolkit-free layer builds here, over the platform's Windows side (src/platform/win);
# the Qt desktop program does not.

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
# nlohmann-json is header-only and the same for every target: Debian's headers, seen
# through a folder of their own, so that no other header of the host's /usr/include is
# found before mingw's.
find_path(KXRA_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT KXRA_NLOHMANN_INCLUDE)
  message(FATAL_ERROR "Windows build: no nlohmann/json.hpp (Debian's nlohmann-json3-dev)")
endif()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/nlohmann-include)
file(CREATE_LINK ${KXRA_NLOHMANN_INCLUDE}/nlohmann ${PROJECT_BINARY_DIR}/nlohmann-include/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/nlohmann-include)

include(cmake/Layers.cmake)
set(KXRA_PENDING_LAYERS "")
set(KXRA_PENDING_TEST_FOLDERS "")

# Wide system calls everywhere (the platform converts UTF-8 at its seam), no min/max
# macros, Windows 7 as the oldest system whose calls are used.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601 WINVER=0x0601)

# Layers, bottom up, as far as they build for Windows today. The system libraries the
# platform's Windows side speaks to are linked where it is.
kxra_layer(platform DEPS Threads::Threads setupapi cfgmgr32 hid advapi32 crypt32 shell32 ole32 user32)
kxra_layer(strings DEPS kxra_platform)
kxra_layer(app DEPS kxra_platform kxra_strings)
kxra_layer(transport DEPS kxra_app kxra_platform)
kxra_layer(format/fat DEPS kxra_platform)
kxra_layer(format DEPS kxra_format_fat kxra_transport kxra_app kxra_platform)
kxra_layer(drive DEPS kxra_format kxra_transport kxra_platform ${KXRA_CRYPTOPP} PkgConfig::GMP)
kxra_layer(antivirus DEPS kxra_app)
kxra_layer(flows PARTS password pin_unlock autologin autorun format monitor DEPS kxra_drive kxra_strings kxra_antivirus)
kxra_layer(vdrive DEPS kxra_format_fat kxra_platform kxra_app ${KXRA_CRYPTOPP})
kxra_layer(cli DEPS kxra_flows kxra_vdrive nlohmann_json::nlohmann_json)

# Programs: a thin main each, the Windows ones in programs/win/.
kxra_program(kxra programs/win/kxra_main.cpp DEPS kxra_cli)
kxra_program(kxra-vdrive programs/win/kxra_vdrive_main.cpp DEPS kxra_vdrive)

# The desktop program as native dialogs: their templates (.rc, compiled by windres) go
# into the executable itself, the Win32 UI port and dialogs into ui/win.
enable_language(RC)
kxra_layer(ui/win DEPS kxra_flows kxra_platform comctl32 comdlg32 user32)
kxra_program(VADEVODO programs/win/vadevodo_main.cpp DEPS kxra_ui_win kxra_vdrive)
target_sources(VADEVODO PRIVATE src/ui/win/password_dialog.rc src/ui/win/user_format_dialog.rc src/ui/win/version.rc)
target_sources(VADEVODO PRIVATE src/ui/win/autologin_sheet.rc)
# The resident program's window, tray menu, settings dialog and icon.
target_sources(VADEVODO PRIVATE src/ui/win/tray_dialog.rc)
target_include_directories(VADEVODO PRIVATE ${PROJECT_SOURCE_DIR}/src)
set_target_properties(VADEVODO PROPERTIES WIN32_EXECUTABLE ON)
target_sources(VADEVODO PRIVATE src/ui/win/pin_unlock_dialog.rc src/ui/win/previous_password_prompt.rc)
# The installer of the three programs (NSIS).
include(packaging/windows/Installer.cmake)


if(KXRA_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
