# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads). The dependency prefix
# (Qt and the libraries, built by scripts/windows/prefix.sh) is passed as KELVARN_WINDOWS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix)
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix)

if(NOT KELVARN_WINDOWS_PREFIX AND DEFINED ENV{KELVARN_WINDOWS_PREFIX})
    set(KELVARN_WINDOWS_PREFIX $ENV{KELVARN_WINDOWS_PREFIX})
endif()
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVARN_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} ${KELVARN_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(KELVARN_WINDOWS_PREFIX)
    list(APPEND CMAKE_PREFIX_PATH ${KELVARN_WINDOWS_PREFIX})
endif()

# Tests run under wine through a wrapper that puts the prefix's DLLs and plugins on the paths.
if(KELVARN_WINDOWS_PREFIX)
    get_filename_component(_kelvarn_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
    if(NOT KELVARN_WINEPREFIX)
        set(KELVARN_WINEPREFIX ${_kelvarn_root}/build/windows/wine)
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${_kelvarn_root}/scripts/windows/wine-run.sh ${KELVARN_WINDOWS_PREFIX}
        ${KELVARN_WINEPREFIX})
endif()
