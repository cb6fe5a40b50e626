# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads, for
# std::thread and std::jthread). Every program is linked statically, so it runs without
# libstdc++-6.dll or libwinpthread-1.dll beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KXRA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KXRA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KXRA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KXRA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KXRA_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KXRA_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Headers and libraries come from the mingw root and the prefixes named by the project
# (CMAKE_FIND_ROOT_PATH); build tools from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KXRA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
