# One static library per layer folder. A layer's sources are the .cpp files of its
# folder and of the sub-folder of the system it is built for: linux/, or win/ when the
# target is Windows (the implementations of the platform's interfaces, and the
# emulator's own seam). A named layer or test folder without sources
# stops the configuration: a typo must not drop a whole folder while the build stays
# green. Only the folders named in KXRA_PENDING_LAYERS / KXRA_PENDING_TEST_FOLDERS,
# which are on their way, may still be empty; they are built as soon as they have
# sources.
option(KXRA_WERROR "Treat compiler warnings as errors (on in the presets CI uses)" OFF)

if(WIN32)
  set(KXRA_OS_FOLDER win)
else()
  set(KXRA_OS_FOLDER linux)
endif()

set(KXRA_WARNINGS -Wall -Wextra -Wpedantic)
if(KXRA_WERROR)
  list(APPEND KXRA_WARNINGS -Werror)
endif()

# Programs pack their relative relocations (DT_RELR) where the linker and the C library
# can: a position-independent program otherwise carries 24 bytes per pointer in its
# data (18,000 of them in VADEVODO.exe), all read at every start and kept resident by
# the idle tray program.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" KXRA_LINKER_PACKS_RELOCATIONS)

# The same warnings for every target of ours: layers, programs, tests, their support
# libraries, benchmarks and fuzz targets.
function(kxra_warnings target)
  target_compile_options(${target} PRIVATE ${KXRA_WARNINGS})
endfunction()

# Qt's meta-object compiler where Qt is there (not in the Windows build).
function(kxra_automoc target)
  if(TARGET Qt6::Core)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# The library target of a pending layer, e.g. ui/password -> kxra_ui_password.
function(kxra_is_pending_target dep out)
  set(result FALSE)
  foreach(folder IN LISTS KXRA_PENDING_LAYERS)
    string(REPLACE "/" "_" name "${folder}")
    if(dep STREQUAL "kxra_${name}")
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Our own libraries must exist, unless they belong to a pending layer; a missing one
# sets skip_out (pending) or stops the configuration (anything else).
function(kxra_resolve_deps what out skip_out)
  set(deps "")
  set(skip FALSE)
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep} OR NOT dep MATCHES "^kxra_")
      list(APPEND deps ${dep})
      continue()
    endif()
    kxra_is_pending_target(${dep} pending)
    if(pending)
      set(skip TRUE)
    else()
      message(FATAL_ERROR "${what}: no library ${dep} (a typo, or a layer without sources)")
    endif()
  endforeach()
  set(${out} ${deps} PARENT_SCOPE)
  set(${skip_out} ${skip} PARENT_SCOPE)
endfunction()

# PARTS names sub-folders by capability that belong to the same library; each must
# have sources of its own, for the same reason as the layer.
function(kxra_layer folder)
  cmake_parse_arguments(L "" "" "DEPS;PARTS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  file(GLOB sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp
    ${PROJECT_SOURCE_DIR}/src/${folder}/${KXRA_OS_FOLDER}/*.cpp)
  foreach(part IN LISTS L_PARTS)
    file(GLOB part_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/${part}/*.cpp)
    if(NOT part_sources)
      message(FATAL_ERROR "layer ${folder}: no .cpp files in src/${folder}/${part}")
    endif()
    list(APPEND sources ${part_sources})
  endforeach()
  if(NOT sources)
    if(folder IN_LIST KXRA_PENDING_LAYERS)
      message(STATUS "layer ${folder}: pending, no sources yet")
      return()
    endif()
    message(FATAL_ERROR "layer ${folder}: no .cpp files in src/${folder} "
      "(a typo, or list it in KXRA_PENDING_LAYERS while it is on its way)")
  endif()
  kxra_resolve_deps("layer ${folder}" deps skip ${L_DEPS})
  add_library(kxra_${name} STATIC ${sources})
  target_include_directories(kxra_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  kxra_warnings(kxra_${name})
  target_link_libraries(kxra_${name} PUBLIC ${deps})
  kxra_automoc(kxra_${name})
  # The scripted fakes of a layer live in its fake/ folder, as a library of their own.
  file(GLOB fakes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/fake/*.cpp)
  if(fakes)
    add_library(kxra_${name}_fake STATIC ${fakes})
    target_link_libraries(kxra_${name}_fake PUBLIC kxra_${name})
    kxra_warnings(kxra_${name}_fake)
  endif()
endfunction()

# A shipped program; it waits (is not built) while a layer it needs is pending.
function(kxra_program name main)
  cmake_parse_arguments(P "" "" "DEPS" ${ARGN})
  kxra_resolve_deps("program ${name}" deps skip ${P_DEPS})
  if(skip)
    message(STATUS "program ${name}: waits for a pending layer")
    return()
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${main})
    message(FATAL_ERROR "program ${name}: no ${main}")
  endif()
  add_executable(${name} ${main})
  target_link_libraries(${name} PRIVATE ${deps})
  if(KXRA_LINKER_PACKS_RELOCATIONS)
    target_link_options(${name} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
  # The linker drops the sections no code reaches (whole objects' worth of Crypto++ and
  # of our layers): 0.34 MB less code, and 120 KB less relocated read-only data, which
  # every process of the program keeps as its own dirty pages.
  if(NOT WIN32)
    target_link_options(${name} PRIVATE -Wl,--gc-sections)
  endif()
  kxra_warnings(${name})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# One test program per folder under tests/, its sources globbed, linked to the
# named layers and GoogleTest; every test is registered with ctest. A pending layer
# among the dependencies is left out until it arrives. LONG_TESTS (a GoogleTest
# filter) names the tests that get LONG_TIMEOUT seconds instead of 300; SERIAL_TESTS
# the tests that must run with no other test beside them (they act on every process
# of a name, which a parallel test could start or end). A parameterised test is listed
# by the name its instantiation gives each case (every instantiation names its cases),
# not by gtest's dump of the parameter's bytes. EXCLUDE names sources of the folder that
# are left out (the Windows build's list of tests that exist only on Linux).
function(kxra_test_folder folder)
  cmake_parse_arguments(T "" "LONG_TESTS;LONG_TIMEOUT;SERIAL_TESTS" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(excluded IN LISTS T_EXCLUDE)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${excluded})
      message(FATAL_ERROR "test folder ${folder}: no ${excluded} to leave out")
    endif()
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${excluded})
  endforeach()
  if(NOT sources)
    if(folder IN_LIST KXRA_PENDING_TEST_FOLDERS)
      message(STATUS "test folder ${folder}: pending, no sources yet")
      return()
    endif()
    message(FATAL_ERROR "test folder ${folder}: no .cpp files in tests/${folder} "
      "(a typo, or list it in KXRA_PENDING_TEST_FOLDERS while it is on its way)")
  endif()
  kxra_resolve_deps("test folder ${folder}" deps skip ${T_DEPS})
  string(REPLACE "/" "_" name "${folder}")
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${deps} kxra_test_support GTest::gtest GTest::gmock)
  kxra_warnings(test_${name})
  target_compile_definitions(test_${name} PRIVATE
    KXRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KXRA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  kxra_automoc(test_${name})
  set(special "")
  if(T_LONG_TESTS)
    gtest_discover_tests(test_${name} TEST_FILTER "${T_LONG_TESTS}" TEST_LIST test_${name}_long
      DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT ${T_LONG_TIMEOUT})
    list(APPEND special "${T_LONG_TESTS}")
  endif()
  if(T_SERIAL_TESTS)
    gtest_discover_tests(test_${name} TEST_FILTER "${T_SERIAL_TESTS}" TEST_LIST test_${name}_serial
      DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
    list(APPEND special "${T_SERIAL_TESTS}")
  endif()
  if(special)
    list(JOIN special ":" others)
    gtest_discover_tests(test_${name} TEST_FILTER "-${others}" TEST_LIST test_${name}_short
      DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
  endif()
endfunction()
