# Finding what the build needs from the system, so that a machine without it
# stops at configure time with the Debian package to install, instead of
# failing in the middle of the build.

# z32_require(<condition variable> <Debian package> <what needs it> [<hint>])
function(z32_require found package what)
  if(NOT ${found})
    message(FATAL_ERROR "${what}: ${package} was not found. On Debian: apt-get install ${package} "
                        "(scripts/run.sh installs what is missing). ${ARGN}")
  endif()
endfunction()

# z32_header_library(<target> <header> <package> [OPTIONAL])
# An INTERFACE target for a header-only library found by one of its headers
# (e.g. CLI/CLI.hpp). The target's include folder holds only a link to the
# library's own folder, so that the cross build never sees the rest of the
# host's /usr/include. With OPTIONAL a missing library leaves the target
# undefined instead of stopping the configuration.
function(z32_header_library target header package)
  set(optional FALSE)
  if(ARGN STREQUAL "OPTIONAL")
    set(optional TRUE)
  endif()
  string(MAKE_C_IDENTIFIER "Z32_${target}_INCLUDE" var)
  find_path(${var} ${header} NO_CMAKE_FIND_ROOT_PATH PATHS /usr/include /usr/local/include PATH_SUFFIXES stb)
  if(NOT ${var})
    if(optional)
      return()
    endif()
    z32_require(${var} ${package} "The build needs ${header}")
  endif()
  string(REGEX MATCH "^[^/]+" top ${header})
  set(folder ${CMAKE_BINARY_DIR}/deps/${target})
  if(top STREQUAL header)
    # A library in a folder of its own (stb: /usr/include/stb).
    set(folder ${${var}})
  elseif(NOT EXISTS ${folder}/${top})
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${${var}}/${top} ${folder}/${top} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${folder})
endfunction()
