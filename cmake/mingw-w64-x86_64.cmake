# Cross-compiling for Windows x86-64 with Debian's mingw-w64 compilers (the posix
# threads flavour, which std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VH_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VH_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VH_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VH_MINGW_PREFIX}-windres)
set(CMAKE_AR ${VH_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VH_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${VH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and helper programs run under wine, through a wrapper that keeps wine's own
# long-lived helpers off CTest's pipes.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
