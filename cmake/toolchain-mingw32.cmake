# Cross build for 32-bit Windows with Debian's mingw-w64 (posix thread model), run under wine.
# Everything is linked statically, so the DLLs and executables need no compiler runtime DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(RUDUZU_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${RUDUZU_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RUDUZU_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RUDUZU_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${RUDUZU_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${RUDUZU_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${RUDUZU_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Floating point in SSE registers, as the platform's own compilers do on x86: with the x87
# unit, GCC keeps intermediate results in 80 bits, so a value cast to float is not rounded
# to single precision (the writer's point sizes depend on that rounding).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
