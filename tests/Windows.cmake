# The test programs of the Windows build, run under Wine by ctest through the emulator
# wrapper (scripts/wine-run) inside a Wine session (scripts/wine-session). A test that
# exists only on Linux (it needs the kernel's interfaces, Linux's tools or Qt) is left out
# with EXCLUDE, its reason beside it and in the README; what only Windows does is tested in
# platform_windows/.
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
# Programs are started through the platform's command line and environment block.
target_link_libraries(kxra_test_support PUBLIC kxra_platform)

# The virtual-drive fixture, for the tests of the drive library and everything above it.
file(GLOB drive_support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support_drive/*.cpp)
add_library(kxra_test_drive_support STATIC ${drive_support_sources})
target_link_libraries(kxra_test_drive_support PUBLIC kxra_test_support kxra_drive kxra_vdrive kxra_platform_fake)
kxra_warnings(kxra_test_drive_support)

kxra_test_folder(strings DEPS kxra_strings)
# The cross-built libraries themselves: GMP's secure power and Crypto++ under Wine.
kxra_test_folder(mingw_libraries DEPS PkgConfig::GMP ${KXRA_CRYPTOPP})
kxra_test_folder(app DEPS kxra_app kxra_platform_fake
  EXCLUDE
    elf_version_section_test.cpp # reads this program as an ELF file; a Windows program is PE
    udev_rules_test.cpp) # the udev rules the Linux build writes
kxra_test_folder(transport DEPS kxra_transport kxra_vdrive kxra_platform_fake
  EXCLUDE
    sysfs_walk_test.cpp # Linux's sysfs tree
    discovery_scan_test.cpp # the scan over recorded Linux sysfs trees
    udisks2_eject_test.cpp) # UDisks2 on a private D-Bus
kxra_test_folder(antivirus DEPS kxra_antivirus kxra_platform_fake
  EXCLUDE
    close_antivirus_test.cpp) # a stand-in process built for Linux; platform_windows ends programs
kxra_test_folder(format DEPS kxra_format kxra_vdrive kxra_platform_fake
  EXCLUDE
    format_mounted_partition_test.cpp # Linux's mount table and loop devices
    format_run_test.cpp) # mkfs.fat's search paths and arguments; Windows has no such program
kxra_test_folder(drive DEPS kxra_test_drive_support kxra_drive kxra_vdrive kxra_platform_fake ${KXRA_CRYPTOPP})
kxra_test_folder(flows DEPS kxra_test_drive_support kxra_flows kxra_vdrive kxra_platform_fake)
kxra_test_folder(cli DEPS kxra_test_drive_support kxra_cli kxra_vdrive kxra_platform_fake)
kxra_test_folder(platform_windows DEPS kxra_platform kxra_platform_fake)
# The stand-in program the platform's process, mutex and window tests start.
add_executable(kxra-test-helper tools/windows/process_helper.cpp)
target_link_libraries(kxra-test-helper PRIVATE kxra_platform)
kxra_warnings(kxra-test-helper)
if(TARGET test_platform_windows)
  add_dependencies(test_platform_windows kxra-test-helper)
endif()
