# The Windows installer (NSIS, packaging/windows/kxra.nsi): the three programs, stripped
# of their debug information, into build-windows/kxra-<version>-setup.exe. Part of the
# Windows build, so the tests under Wine install what was just built.
find_program(KXRA_MAKENSIS makensis)
if(NOT KXRA_MAKENSIS)
  message(FATAL_ERROR "Windows build: no makensis for the installer (Debian's nsis; run scripts/setup-windows)")
endif()

set(KXRA_INSTALLER ${PROJECT_BINARY_DIR}/kxra-${PROJECT_VERSION}-setup.exe)
set(installer_stage ${PROJECT_BINARY_DIR}/installer/programs)
set(installer_programs VADEVODO kxra kxra-vdrive)
set(staged "")
foreach(program IN LISTS installer_programs)
  set(copy ${installer_stage}/${program}.exe)
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${installer_stage}
    COMMAND ${CMAKE_STRIP} --strip-all -o ${copy} $<TARGET_FILE:${program}>
    DEPENDS ${program}
    COMMENT "Stripping ${program}.exe for the installer")
  list(APPEND staged ${copy})
endforeach()

set(installer_script ${PROJECT_SOURCE_DIR}/packaging/windows/kxra.nsi)
add_custom_command(OUTPUT ${KXRA_INSTALLER}
  COMMAND ${KXRA_MAKENSIS} -V2 -NOCD
    "-DKXRA_PROGRAMS=${installer_stage}" "-DKXRA_RELEASE=${PROJECT_VERSION}" "-DKXRA_OUTFILE=${KXRA_INSTALLER}"
    ${installer_script}
  DEPENDS ${staged} ${installer_script}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Building the installer kxra-${PROJECT_VERSION}-setup.exe (makensis)")
add_custom_target(installer ALL DEPENDS ${KXRA_INSTALLER})
