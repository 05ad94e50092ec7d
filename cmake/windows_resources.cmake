# windows_resources.cmake -- what a Windows program says of itself: a version resource (the
# project's version, LICENSE's copyright line; Properties, Details in Explorer) and an application
# manifest (asInvoker, Windows 7 to 11, Common Controls 6, no DPI awareness), compiled into it from
# res/version.rc.in and res/program.manifest.in.
#   trackview_windows_resources(TARGET DESCRIPTION)
# NOTE: Debian's MinGW-w64 links no default manifest of its own (no default-manifest.o); a
# toolchain that does would give a second one, and MSVC's linker is told to make none.

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE trackview_copyright REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9, -]+ " "" trackview_company "${trackview_copyright}")
if(NOT trackview_copyright OR trackview_company STREQUAL trackview_copyright)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\" for the Windows version resources")
endif()

function(trackview_windows_resources target description)
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/res/program.manifest.in ${manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/res/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${manifest})
  if(MSVC)
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
