# Cross build of the Windows 64-bit saver with Debian's MinGW-w64 (win32 thread model).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZORVAN_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
