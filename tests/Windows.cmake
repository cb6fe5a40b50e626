# The test programs of the Windows build, run under Wine by ctest through the emulator
# wrapper (scripts/wine-run) inside a Wine session (scripts/wine-session).
set(GTest_DIR ${KXRA_MINGW_PREFIX}/lib/cmake/GTest CACHE PATH "GoogleTest of the mingw prefix" FORCE)
find_package(GTest CONFIG REQUIRED)
include(GoogleTest)
# Each program's tests are listed when ctest runs, inside the Wine session: listing them
# during the build would start Wine there, without a session.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/*.cpp)
add_library(kxra_test_support STATIC ${support_sources})
target_include_directories(kxra_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kxra_test_support PUBLIC GTest::gtest GTest::gmock)
kxra_warnings(kxra_test_support)

kxra_test_folder(strings DEPS kxra_strings)
# The cross-built libraries themselves, until the layers that use them build here.
kxra_test_folder(mingw_libraries DEPS PkgConfig::GMP ${KXRA_CRYPTOPP})

# The desktop program driven under Wine by its dialogs' control ids, against virtual
# drives; one at a time, as every copy takes the same named mutexes.
kxra_test_folder(ui_windows DEPS kxra_strings SERIAL_TESTS "VadevodoDialog*:Cases/VadevodoNewPassword*:Languages/VadevodoPictures*" LONG_TIMEOUT 300)
add_dependencies(test_ui_windows VADEVODO kxra-vdrive)
