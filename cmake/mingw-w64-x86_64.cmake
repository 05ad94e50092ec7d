# mingw-w64-x86_64.cmake -- cross-compiles for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64). Used for Allegro itself and for the viewer, by scripts/build-windows.
# Libraries built for Windows (Allegro, AllegroGL) are found under CMAKE_PREFIX_PATH or
# CMAKE_FIND_ROOT_PATH; everything else comes from the MinGW root, never from the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRACKVIEW_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${TRACKVIEW_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TRACKVIEW_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER  ${TRACKVIEW_MINGW_TRIPLET}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TRACKVIEW_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# MinGW's own runtime goes into each program and DLL, Allegro's too: a Windows user has no libgcc
# or libstdc++ DLL (the project's CMakeLists.txt says the same for a native MinGW build).
# No link time in the PE header or the export table: the same source gives the same bytes
# (strip then writes SOURCE_DATE_EPOCH in the header, as scripts/build-windows sets it)
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
