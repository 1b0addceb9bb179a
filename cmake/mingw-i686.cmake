# Cross build of the Windows 32-bit saver with Debian's MinGW-w64 (win32 thread model).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZORVAN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
