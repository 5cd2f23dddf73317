# The Windows build (mingw-w64, i686): static runtime, the modules' PE
# specifics, the ordinal import libraries of the host's libraries, and the
# Wine session that the tests run in. Included by the top-level CMakeLists.txt
# only when cross-building for Windows.

enable_language(RC)

# Every program and module carries its own runtime, so that the plug-in needs
# nothing but the system and the host's libraries, and Wine finds no missing
# libstdc++ or libgcc DLL for the tests and the harness.
add_link_options(-static -static-libgcc -static-libstdc++)
# A module definition binds each export to a decorated __stdcall symbol
# (zfEscape = zfEscape@24); with the fixup off, a function that is not
# __stdcall, or has another argument size, fails the link instead of being
# matched silently to a symbol of the other convention.
add_link_options(-Wl,--disable-stdcall-fixup)

# z32_add_module_win32(<target> OUTPUT_NAME <file> [RC <rc>] [DEF <def>]
#                      [LINK <libs>...] [SOURCES <files>...])
# A DLL whose exports come from the module definition alone and whose
# resources come from the script. Static libraries given in LINK are taken
# whole, so that DllMain and every export of the library are in the module
# (otherwise the runtime's default DllMain would be linked without a word).
function(z32_add_module_win32 target)
  cmake_parse_arguments(M "" "OUTPUT_NAME;RC;DEF" "LINK;SOURCES" ${ARGN})
  add_library(${target} SHARED ${M_SOURCES})
  if(M_RC)
    target_sources(${target} PRIVATE ${M_RC})
    get_filename_component(rc_dir ${M_RC} DIRECTORY)
    # windres looks for the script's own includes beside it.
    set_property(SOURCE ${M_RC} APPEND PROPERTY INCLUDE_DIRECTORIES ${rc_dir})
  endif()
  if(M_DEF)
    target_link_options(${target} PRIVATE ${M_DEF})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${M_DEF})
  endif()
  z32_link_module_libraries(${target} ${M_LINK})
  string(REGEX MATCH "^[^.]+" base ${M_OUTPUT_NAME})
  string(REGEX MATCH "\\.[^.]+$" suffix ${M_OUTPUT_NAME})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${suffix})
endfunction()

# Import libraries that bind the host's functions by ordinal (host/*.def),
# made by dlltool; the plug-in's code links these, never the stand-ins' own.
function(z32_add_host_imports target)
  set(libs "")
  foreach(def IN LISTS ARGN)
    get_filename_component(name ${def} NAME_WE)
    set(out ${CMAKE_BINARY_DIR}/lib/lib${name}.a)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
      COMMAND ${Z32_DLLTOOL} -d ${def} -l ${out}
      DEPENDS ${def}
      COMMENT "Import library ${name}")
    list(APPEND libs ${out})
  endforeach()
  add_custom_target(${target}_build DEPENDS ${libs})
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${libs})
  add_dependencies(${target} ${target}_build)
endfunction()

# ---- tests under Wine --------------------------------------------------------
# A Linux build's bin folder: its zfhost and its reader of PE files then
# cross-check this build (the Windows step of the test command passes it).
set(Z32_NATIVE_BIN "" CACHE PATH "bin folder of a Linux build, for the cross-checks of the Windows build")

# Why this machine cannot run 32-bit Windows programs under Wine, as the
# Windows step of the test command found out before configuring
# (z32_wine_probe in scripts/lib.sh); empty when it can. Then every test
# that needs Wine is disabled (CTest lists it as not run) and no session is
# started; the tests labelled "static", which read this build's files on
# the Linux side, run all the same.
set(Z32_WINE_UNAVAILABLE "" CACHE STRING "Why Wine cannot run 32-bit programs here (empty: it can)")

# One prefix inside the build folder, headless (null graphics driver), with
# no crash dialog, a fixed locale and the desktop folders kept in the build;
# Z32_WINE_RUNS=1 tells the scripts that a test starts (the cross-check)
# that Wine was found to run here.
set(Z32_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(Z32_WINE_ENV
  "Z32_WINE_RUNS=1"
  "WINEPREFIX=${Z32_WINE_PREFIX}"
  "WINEARCH=win32"
  "WINEDEBUG=-all"
  "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe="
  "LC_ALL=C"
  "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/xdg/config"
  "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/xdg/data"
  "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/xdg/cache")

# The Wine session: prepared and started once before the tests, ended after
# them, so that no test waits for Wine's background processes to end.
function(z32_add_wine_session)
  if(Z32_WINE_UNAVAILABLE)
    message(STATUS "Wine cannot run here (${Z32_WINE_UNAVAILABLE}): the tests that need it are disabled")
    return()
  endif()
  set(script ${CMAKE_SOURCE_DIR}/scripts/wine-session.sh)
  add_test(NAME wine_session_start COMMAND sh ${script} start)
  add_test(NAME wine_session_stop COMMAND sh ${script} stop)
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${Z32_WINE_ENV}")
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${Z32_WINE_ENV}")
endfunction()

# Suites that touch no settings file and no WIN.INI, and so may run beside
# the others.
set(Z32_WINE_WITHOUT_SETTINGS read scale truncation conformance hostlibs platform pe)

# z32_wine_tests(): every test of the calling directory but the static ones
# runs in the session, or is disabled where Wine cannot run.
function(z32_wine_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    get_property(labels TEST ${t} PROPERTY LABELS)
    if(t MATCHES "^wine_session_" OR "static" IN_LIST labels)
      continue()
    endif()
    if(Z32_WINE_UNAVAILABLE)
      set_property(TEST ${t} PROPERTY DISABLED TRUE)
      continue()
    endif()
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT ${Z32_WINE_ENV})
    set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED wine)
    # The prefix has one Windows folder (settings files, WIN.INI) for every
    # program: tests that may read or write it run one at a time, even under
    # ctest -j. Only the suites named below are known to leave it alone.
    if(NOT t IN_LIST Z32_WINE_WITHOUT_SETTINGS)
      set_property(TEST ${t} APPEND PROPERTY RESOURCE_LOCK wine_windows_folder)
    endif()
  endforeach()
endfunction()
