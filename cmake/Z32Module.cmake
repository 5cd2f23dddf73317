# Links a module's libraries; static ones whole, so that everything they
# hold (the exports, the entry point) goes into the module on both platforms.
# Whole wherever they come up on the module's link line: also where one of
# them is another's dependency (a job's frame). Name a library after those
# that use it, so that it comes up once: a second whole copy would define
# everything twice.
function(z32_link_module_libraries target)
  foreach(lib IN LISTS ARGN)
    set(kind "")
    if(TARGET ${lib})
      get_target_property(kind ${lib} TYPE)
    endif()
    if(kind STREQUAL "STATIC_LIBRARY")
      target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
      set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
    else()
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
endfunction()

# The plug-in's code is linked into its module, which exports only the names
# of the module definition: nothing else of a library of the plug-in leaves it.
function(z32_hide_plugin_symbols target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# z32_add_plugin_job(<name>): the calling folder (read/, write/, info/) as
# the static library z32bmp_<name>, on the frame (z32bmp_frame). The
# folder's headers are private to it, so that no job includes another's;
# z32bmp_<name>_internals adds them for the tests and fuzzers of its
# internal routines, and only those link it.
function(z32_add_plugin_job name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(z32bmp_${name} STATIC ${sources})
  target_include_directories(z32bmp_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(z32bmp_${name} PUBLIC z32bmp_frame)
  z32_hide_plugin_symbols(z32bmp_${name})
  add_library(z32bmp_${name}_internals INTERFACE)
  target_include_directories(z32bmp_${name}_internals INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(z32bmp_${name}_internals INTERFACE z32bmp_${name})
endfunction()

# z32_add_module(<target> OUTPUT_NAME <file> [RC <script.rc>] [DEF <module.def>]
#                [LINK <libs>...] [SOURCES <files>...] [ENTRY <symbol> | NOENTRY])
#
# A module of ours (the plug-in, the host's library stand-ins, test modules):
# a shared library with the exact file name OUTPUT_NAME, whose exports come
# from the module definition and whose resources come from the script.
#
# Linux: rcconv turns the script and the definition into the module
# descriptor that libzplat's LoadLibraryA reads, and into a version script
# that exports only the definition's names and the descriptor. The entry
# point is the module's DllMain when it has one (a weak reference), ENTRY
# names another, NOENTRY gives none. Static libraries in LINK are taken
# whole, so that every export and DllMain are in the module.
# Windows: the script and the definition go to windres and the linker
# (cmake/Z32Win32.cmake).
function(z32_add_module target)
  cmake_parse_arguments(M "NOENTRY" "OUTPUT_NAME;RC;DEF;ENTRY" "LINK;SOURCES" ${ARGN})
  if(NOT M_OUTPUT_NAME)
    message(FATAL_ERROR "z32_add_module(${target}): OUTPUT_NAME is required")
  endif()
  foreach(file IN ITEMS ${M_RC} ${M_DEF})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "z32_add_module(${target}): ${file} does not exist")
    endif()
  endforeach()

  if(WIN32)
    set(args OUTPUT_NAME ${M_OUTPUT_NAME} LINK ${M_LINK} SOURCES ${M_SOURCES})
    if(M_RC)
      list(APPEND args RC ${M_RC})
    endif()
    if(M_DEF)
      list(APPEND args DEF ${M_DEF})
    endif()
    z32_add_module_win32(${target} ${args})
    return()
  endif()

  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_module)
  set(gen_cpp ${gen_dir}/module_descriptor.cpp)
  set(gen_map ${gen_dir}/exports.map)
  set(gen_dep ${gen_dir}/module_descriptor.d)
  # rcconv by its target's name: a cross build runs it through its emulator
  # (the 32-bit Linux build's qemu-i386).
  set(cmd rcconv --out ${gen_cpp} --map ${gen_map} --depfile ${gen_dep}
      -I ${CMAKE_SOURCE_DIR}/platform/include)
  set(deps rcconv)
  if(M_RC)
    get_filename_component(rc_dir ${M_RC} DIRECTORY)
    list(APPEND cmd --rc ${M_RC} -I ${rc_dir})
    list(APPEND deps ${M_RC})
  endif()
  if(M_DEF)
    list(APPEND cmd --def ${M_DEF})
    list(APPEND deps ${M_DEF})
  endif()
  if(M_NOENTRY)
    list(APPEND cmd --no-entry)
  elseif(M_ENTRY)
    list(APPEND cmd --entry ${M_ENTRY})
  endif()
  add_custom_command(OUTPUT ${gen_cpp} ${gen_map}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen_dir}
    COMMAND ${cmd}
    DEPENDS ${deps}
    DEPFILE ${gen_dep}
    COMMENT "Module tables of ${M_OUTPUT_NAME}"
    VERBATIM)

  add_library(${target} SHARED ${gen_cpp} ${M_SOURCES})
  target_link_libraries(${target} PRIVATE z32_platform)
  z32_link_module_libraries(${target} ${M_LINK})
  # The module binds its own symbols to itself (-Bsymbolic), so that a
  # program linking the same code statically cannot take its calls over.
  target_link_options(${target} PRIVATE -Wl,--version-script=${gen_map} -Wl,-Bsymbolic -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${M_OUTPUT_NAME}
    LINK_DEPENDS ${gen_map}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
endfunction()
