# Helpers shared by every target of the project.

# Our own code builds with every warning as an error.
function(ruduzu_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  endif()
  # GCC 12 at -O3 reports overlaps, out-of-bounds copies and over-reads inside libstdc++'s
  # inlined string and vector code that cannot happen (its known false positives, gone in GCC 13),
  # which would fail a Release build. Other build types keep these warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict -Wno-array-bounds
                           -Wno-stringop-overread -Wno-stringop-overflow>)
  endif()
endfunction()

# A shipped binary with a C interface (the tool, the kernel, the modules, the player) carries its
# own copy of the C++ runtime, hidden: loading libstdc++.so costs about a millisecond a process,
# more than all of `ruduzu info` itself. Nothing C++ crosses these binaries' boundaries (no
# exceptions, no standard types). Not in sanitizer builds, whose runtimes expect the shared one.
function(ruduzu_private_cxx_runtime target)
  if(NOT WIN32 AND NOT RUDUZU_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
                        "-Wl,--exclude-libs=libstdc++.a:libgcc.a:libgcc_eh.a")
  endif()
endfunction()

# A kernel library (ours or the strict one for tests): on Windows a DLL named Zazuze.dll
# whose exports are the plain names of Zazuze.def (--kill-at), with an import library made
# by dlltool from the same list, since the callers' stdcall references (V_MemAlloc@16 ...)
# cannot bind to the plain symbols ld would put there; elsewhere it links the loader's
# library.
function(ruduzu_kernel_library target)
  if(WIN32)
    set(def ${PROJECT_SOURCE_DIR}/api/kernel/Zazuze.def)
    target_sources(${target} PRIVATE ${def})
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_link_options(${target} PRIVATE -Wl,--kill-at)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -D Zazuze.dll -l $<TARGET_LINKER_FILE:${target}>
      COMMENT "Import library of ${target} (Zazuze.dll) with decorated names")
  else()
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()

# A loadable filter module: a shared module named exactly NAME (no "lib" prefix) in bin/,
# linked to the kernel, exporting only the symbols its version script lists.
#   ruduzu_add_filter_module(NAME <name> SOURCES <files...> [LIBRARIES <libs...>]
#                            [EXPORTS <version script>] [DEF <windows .def file>])
function(ruduzu_add_filter_module)
  cmake_parse_arguments(ARG "" "NAME;EXPORTS;DEF" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${ARG_NAME} MODULE ${ARG_SOURCES})
  set_target_properties(${ARG_NAME} PROPERTIES PREFIX "")
  target_link_libraries(${ARG_NAME} PRIVATE Zazuze ${ARG_LIBRARIES})
  ruduzu_warnings(${ARG_NAME})
  ruduzu_private_cxx_runtime(${ARG_NAME})
  if(WIN32)
    if(ARG_DEF)
      target_sources(${ARG_NAME} PRIVATE ${ARG_DEF})
    else()
      ruduzu_plain_exports(${ARG_NAME})
    endif()
  else()
    set_target_properties(${ARG_NAME} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
    if(ARG_EXPORTS)
      target_link_options(${ARG_NAME} PRIVATE "-Wl,--version-script=${ARG_EXPORTS}")
      # clang leaves the sanitizer runtimes out of shared objects; they resolve at load.
      if(NOT (RUDUZU_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
        target_link_options(${ARG_NAME} PRIVATE "-Wl,--no-undefined")
      endif()
      set_property(TARGET ${ARG_NAME} APPEND PROPERTY LINK_DEPENDS ${ARG_EXPORTS})
    endif()
  endif()
endfunction()

# A module whose entries are exported with FILTER_EXPORT: on 32-bit Windows their stdcall
# names would carry the argument bytes (fltInfo@4); this exports them plain, as the kernel's
# loader asks for them. Elsewhere nothing to do.
function(ruduzu_plain_exports target)
  if(WIN32)
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  endif()
endfunction()
