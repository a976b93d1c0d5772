# Cross build for 64-bit Windows with MinGW-w64 (Debian packages
# g++-mingw-w64-x86-64-posix and mingw-w64-x86-64-dev). Programs are linked
# statically so they run without the compiler's DLLs; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELLORAN_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model gives std::thread and friends.
find_program(CMAKE_CXX_COMPILER NAMES ${VELLORAN_MINGW_PREFIX}-g++-posix ${VELLORAN_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${VELLORAN_MINGW_PREFIX}-gcc-posix ${VELLORAN_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${VELLORAN_MINGW_PREFIX}-windres)
find_program(CMAKE_AR NAMES ${VELLORAN_MINGW_PREFIX}-gcc-ar-posix ${VELLORAN_MINGW_PREFIX}-ar)
find_program(CMAKE_RANLIB NAMES ${VELLORAN_MINGW_PREFIX}-gcc-ranlib-posix ${VELLORAN_MINGW_PREFIX}-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/${VELLORAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No MinGW runtime DLLs beside the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs (and gtest_discover_tests) run through Wine: quiet, without a
# display, in a Wine prefix of the build folder's own.
find_program(VELLORAN_WINE NAMES wine wine64 wine-stable)
if(VELLORAN_WINE)
  set(VELLORAN_WINEPREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "Wine prefix for the tests")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env -u DISPLAY -u WAYLAND_DISPLAY WINEDEBUG=-all WINEPREFIX=${VELLORAN_WINEPREFIX}
      WINEDLLOVERRIDES=winemenubuilder.exe=d ${VELLORAN_WINE})
endif()
