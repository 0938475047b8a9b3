# Cross build for 32-bit Windows with mingw-w64. The real Windows headers and libraries are
# used; compat/ is not built.
#
# The compilers of the win32 thread model: the C++ runtime then links no thread library and
# its own waits use what Windows XP has. The posix model's thread library (winpthreads)
# imports GetTickCount64 (Vista and later) into every program that takes a lock, and the XP
# loader refuses the whole program for it. Without that library the C++ runtime offers no
# std::thread, std::mutex or std::condition_variable: the framework's threads and waits are
# the platform's own (CreateThread, critical sections, events), the same calls compat/
# answers on Linux. GoogleTest needs std::mutex, so the portable tests' Windows programs
# come from a build of their own with -DPLENWICK_MINGW_THREADS=posix; nothing from that
# build is shipped.
if(NOT DEFINED PLENWICK_MINGW_THREADS)
  set(PLENWICK_MINGW_THREADS win32)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLENWICK_MINGW_THREADS)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-${PLENWICK_MINGW_THREADS})
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-${PLENWICK_MINGW_THREADS})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# SSE2 also for float arithmetic (no x87), so float code rounds as on x86-64 and every
# picture matches the Linux build bit for bit; the stack realigned wherever a routine needs
# 16 bytes, since Windows promises thread entries and callbacks only 4. -static links the
# C++ runtime in: the executable runs alone (without it, it needs libgcc's DLL and ends at
# once).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
# Every program is large-address-aware: on 64-bit Windows it then has 4 GB of addresses,
# not 2 GB.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--large-address-aware")
# Only kernel32 by default: every other system library is named by the target that needs
# it, so a missing one fails the link instead of coming in unnoticed.
set(CMAKE_C_STANDARD_LIBRARIES "-lkernel32" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "-lkernel32" CACHE STRING "" FORCE)
# Programs built here run on this machine through Wine (ctest, try_run).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
