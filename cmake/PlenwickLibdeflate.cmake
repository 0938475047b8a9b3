# libdeflate for the Windows build, compiled from Debian 12's source package with the
# project's toolchain, so that the Windows program's PNG writer makes the same bytes as the
# Linux one (which links Debian's own build of the same version). scripts/fetch_sources.sh
# fetches and checks the source; nothing is downloaded here. PLENWICK_LIBDEFLATE_SOURCE
# names the unpacked source folder; by default the one in the framework's tree, also when
# another project took the tree with add_subdirectory.
set(PLENWICK_LIBDEFLATE_VERSION 1.14)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH _plenwick_tree)
set(PLENWICK_LIBDEFLATE_SOURCE ${_plenwick_tree}/build-deps/libdeflate-${PLENWICK_LIBDEFLATE_VERSION}
    CACHE PATH "libdeflate's unpacked source (scripts/fetch_sources.sh), for the Windows build")

# plenwick_checked_source(<name> <folder> <variable> <file>...): whether folder holds the
# files and the mark scripts/fetch_sources.sh leaves on a source it checked, for every
# library the Windows build compiles from Debian's source. The answer (TRUE or FALSE) lands
# in PLENWICK_SOURCE_READY; for a source that is not there the caller makes its library's
# target plenwick_missing_source's stand-in.
macro(plenwick_checked_source name folder variable)
  set(PLENWICK_SOURCE_READY TRUE)
  foreach(_plenwick_file ${ARGN} .plenwick-checked)
    if(NOT EXISTS ${folder}/${_plenwick_file})
      set(PLENWICK_SOURCE_READY FALSE)
    endif()
  endforeach()
endmacro()

# plenwick_missing_source(<target> <name> <folder> <variable>): <target> stands for a library
# whose source is missing, so that a build needs the source only when it builds something
# that links the library: a program that writes no PNG file builds without libdeflate's.
# The check is made once the whole project is configured (at the end of its top-level
# CMakeLists.txt): every target built by default that links the library, directly or
# through others, is named in the configure's error. A target left out of the default build
# configures, and its build stops at the stand-in with the same message.
function(plenwick_missing_source target name folder variable)
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH tree)
  set(what "${name}'s source is missing or unchecked (${folder})")
  set(fix "The Windows build compiles it from Debian's source package: run "
      "${tree}/scripts/setup.sh (it adds the deb-src line), then "
      "${tree}/scripts/fetch_sources.sh, or set ${variable} to the folder it printed.")
  string(JOIN "" fix ${fix})
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_missing_source.c)
  add_custom_command(OUTPUT ${stub}
                     COMMAND ${CMAKE_COMMAND} -E echo
                             "${what}, and what is being built links ${target}, made from it. ${fix}"
                     COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
  add_library(${target} STATIC EXCLUDE_FROM_ALL ${stub})
  set_target_properties(${target} PROPERTIES PLENWICK_MISSING_SOURCE "${what}"
                                             PLENWICK_MISSING_SOURCE_FIX "${fix}")
  get_property(pending GLOBAL PROPERTY PLENWICK_MISSING_SOURCES)
  if(NOT pending)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _plenwick_check_missing_sources)
  endif()
  set_property(GLOBAL APPEND PROPERTY PLENWICK_MISSING_SOURCES ${target})
endfunction()

# The targets of a folder and of every folder below it, in out.
function(_plenwick_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _plenwick_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether the default build builds target: neither it nor a folder above it is left out.
function(_plenwick_built_by_default target out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
  if(excluded)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  while(dir)
    get_property(excluded DIRECTORY ${dir} PROPERTY EXCLUDE_FROM_ALL)
    if(excluded)
      return()
    endif()
    get_property(parent DIRECTORY ${dir} PROPERTY PARENT_DIRECTORY)
    set(dir "${parent}")
  endwhile()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# Every target that target links, directly or through the ones it links (their link
# libraries and interfaces; aliases resolved; other generator expressions not followed).
function(_plenwick_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${current} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item IN LISTS items)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(item MATCHES "\\$<" OR NOT TARGET "${item}")
          continue()
        endif()
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
          set(item ${aliased})
        endif()
        if(NOT item IN_LIST seen)
          list(APPEND seen ${item})
          list(APPEND queue ${item})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Stops the configure when a target of the default build links a stand-in.
function(_plenwick_check_missing_sources)
  get_property(missing GLOBAL PROPERTY PLENWICK_MISSING_SOURCES)
  _plenwick_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(errors "")
  foreach(stand_in IN LISTS missing)
    set(needing "")
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      _plenwick_built_by_default(${target} built)
      if(built)
        _plenwick_link_closure(${target} linked)
        if(stand_in IN_LIST linked)
          list(APPEND needing ${target})
        endif()
      endif()
    endforeach()
    if(needing)
      list(JOIN needing ", " needing)
      get_target_property(what ${stand_in} PLENWICK_MISSING_SOURCE)
      get_target_property(fix ${stand_in} PLENWICK_MISSING_SOURCE_FIX)
      string(APPEND errors "${what}, and these targets need it (they link ${stand_in}): "
                           "${needing}. ${fix}\n")
    endif()
  endforeach()
  if(errors)
    message(FATAL_ERROR "${errors}")
  endif()
endfunction()

# plenwick_libdeflate(<target>): a static library of lib/*.c and lib/x86/*.c.
function(plenwick_libdeflate target)
  if(TARGET ${target})
    return()
  endif()
  set(source ${PLENWICK_LIBDEFLATE_SOURCE})
  plenwick_checked_source(libdeflate ${source} PLENWICK_LIBDEFLATE_SOURCE
                          lib/deflate_compress.c libdeflate.h)
  if(NOT PLENWICK_SOURCE_READY)
    plenwick_missing_source(${target} libdeflate ${source} PLENWICK_LIBDEFLATE_SOURCE)
    return()
  endif()
  file(GLOB sources ${source}/lib/*.c ${source}/lib/x86/*.c)
  add_library(${target} STATIC ${sources})
  # Its header is for the writer's own sources; an installed library needs none.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${source}>)
  # Its own warnings are not ours to mend; the shipping level is the project's.
  target_compile_options(${target} PRIVATE -w)
  set_target_properties(${target} PROPERTIES C_STANDARD 99)
endfunction()
