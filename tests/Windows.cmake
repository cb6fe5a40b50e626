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
kxra_test_folder(platform_windows DEPS kxra_platform kxra_platform_fake kxra_format)
# The stand-in program the platform's process, mutex and window tests start.
add_executable(kxra-test-helper tools/windows/process_helper.cpp)
target_link_libraries(kxra-test-helper PRIVATE kxra_platform)
kxra_warnings(kxra-test-helper)
# The stand-in for FORMAT.COM: records its command line, ends with the code it is told.
add_executable(kxra-format-stand-in tools/windows/format_stand_in.cpp)
kxra_warnings(kxra-format-stand-in)
if(TARGET test_platform_windows)
  add_dependencies(test_platform_windows kxra-test-helper kxra-format-stand-in)
endif()

# kxra.exe against drives made by kxra-vdrive.exe, both run as separate processes.
kxra_test_folder(programs_windows DEPS kxra_format_fat kxra_platform)
if(TARGET test_programs_windows)
  target_sources(test_programs_windows PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/programs/virtual_bus_drive.cpp ${CMAKE_CURRENT_SOURCE_DIR}/programs/drive_pages.cpp)
  add_dependencies(test_programs_windows kxra kxra-vdrive kxra-format-stand-in)
endif()
# The Linux build and this one on one drive folder: their status --json must agree. The
# Linux build is taken from KXRA_LINUX_BUILD (default build/, which scripts/test makes).
set(KXRA_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH "the Linux build the Windows build is compared with")
add_test(NAME BothBuilds.StatusJsonAgreesOnOneDriveFolder
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/programs_windows/one_drive_both_builds.sh
    ${KXRA_LINUX_BUILD} ${PROJECT_BINARY_DIR})
set_tests_properties(BothBuilds.StatusJsonAgreesOnOneDriveFolder PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
# The README's walkthrough with the Windows programs.
add_test(NAME Walkthrough.WindowsProgramsUnderWine
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/demo-walkthrough-windows ${PROJECT_BINARY_DIR})
set_tests_properties(Walkthrough.WindowsProgramsUnderWine PROPERTIES TIMEOUT 300)
# The virtual drive's own tests that do not lean on Linux: its commands, sessions, pages
# and bus, and the FAT reader and writer of the user unit. Left out: the USB/IP device
# (Linux's vhci-hcd), and the tests that judge images with mtools and fsck.fat or make
# links and FIFOs (bus_entry, persistence, user_volume: Linux tools and file types).
set(vdrive_windows_tests bus_test command_table_test malformed_input_test provisioning_test
  reserved_bytes_test session_test)
list(TRANSFORM vdrive_windows_tests PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/vdrive/)
list(TRANSFORM vdrive_windows_tests APPEND .cpp)
add_executable(test_vdrive_windows ${vdrive_windows_tests})
target_link_libraries(test_vdrive_windows PRIVATE kxra_vdrive kxra_platform_fake kxra_test_support
  ${KXRA_CRYPTOPP} GTest::gtest GTest::gmock)
kxra_warnings(test_vdrive_windows)
target_compile_options(test_vdrive_windows PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/posix_environment.h)
gtest_discover_tests(test_vdrive_windows DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
# The desktop program driven under Wine by its dialogs' control ids, against virtual
# drives; one at a time, as every copy takes the same named mutexes.
kxra_test_folder(ui_windows DEPS kxra_strings comctl32 SERIAL_TESTS "VadevodoDialog*:Cases/VadevodoNewPassword*:Languages/VadevodoPictures*:VadevodoAutoLogin*:*/VadevodoAutoLogin*:Layouts/TextFitLayouts*:TrayProgram*:Languages/TrayPictures*" LONG_TIMEOUT 300)
add_dependencies(test_ui_windows VADEVODO kxra-vdrive)
# The installer under Wine: silent install, the installed programs at work, silent
# uninstall leaving nothing behind; one test per row of the script's table, each in a Wine
# session of its own.
foreach(row per-user per-machine per-machine-rm per-user-rm per-user-again)
  add_test(NAME Installer.InstallRunUninstall.${row}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/installer_windows/install_uninstall_test.sh ${KXRA_INSTALLER} ${row})
  set_tests_properties(Installer.InstallRunUninstall.${row} PROPERTIES TIMEOUT 300)
endforeach()
