# The Windows saver zorvan.scr: the product with the resource script, linked against the system
# alone. Static runtime, so it needs no DLL beyond KERNEL32, USER32, GDI32, ADVAPI32 and msvcrt;
# OS and subsystem version 4.0, so Windows 95 and NT 4.0 load it.
enable_language(RC)

add_executable(zorvan_scr WIN32
  ${PROJECT_SOURCE_DIR}/saver/zorvan.rc
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/terminate_handler.cpp
)
set_target_properties(zorvan_scr PROPERTIES
  OUTPUT_NAME zorvan
  SUFFIX .scr
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
)
# The script names its icon relative to saver/.
target_include_directories(zorvan_scr PRIVATE ${PROJECT_SOURCE_DIR}/saver)
set_source_files_properties(${PROJECT_SOURCE_DIR}/saver/zorvan.rc PROPERTIES
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/saver/icon/zorvan.ico
)
# The program has one thread: local statics need no lock (the runtime's locks use functions that
# Windows 95 lacks).
target_compile_options(zorvan_core PRIVATE -fno-threadsafe-statics)
# The whole of the product: its WinMain is asked for only by the runtime's startup code, which
# the linker reads after our library.
target_link_libraries(zorvan_scr PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,zorvan_core>" advapi32)
target_link_options(zorvan_scr PRIVATE
  -static -static-libgcc -static-libstdc++ -mwindows
  -Wl,--major-subsystem-version,4,--minor-subsystem-version,0,--major-os-version,4,--minor-os-version,0
)
# Release savers carry no symbols nor the runtime libraries' DWARF; debugging builds keep both.
target_link_options(zorvan_scr PRIVATE $<$<NOT:$<CONFIG:Debug,RelWithDebInfo>>:-s>)
