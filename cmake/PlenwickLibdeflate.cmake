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

# plenwick_checked_source(<name> <folder> <variable> <file>...): stops the configure with a
# message unless folder holds the files and the mark scripts/fetch_sources.sh leaves on a
# source it checked. For every library the Windows build compiles from Debian's source.
function(plenwick_checked_source name folder variable)
  foreach(file ${ARGN} .plenwick-checked)
    if(NOT EXISTS ${folder}/${file})
      message(FATAL_ERROR
        "${name}'s source is missing or unchecked (${folder}). The Windows build compiles it "
        "from Debian's source package: run scripts/setup.sh (it adds the deb-src line), then "
        "scripts/fetch_sources.sh, or set ${variable} to the folder it printed.")
    endif()
  endforeach()
endfunction()

# plenwick_libdeflate(<target>): a static library of lib/*.c and lib/x86/*.c.
function(plenwick_libdeflate target)
  if(TARGET ${target})
    return()
  endif()
  set(source ${PLENWICK_LIBDEFLATE_SOURCE})
  plenwick_checked_source(libdeflate ${source} PLENWICK_LIBDEFLATE_SOURCE
                          lib/deflate_compress.c libdeflate.h)
  file(GLOB sources ${source}/lib/*.c ${source}/lib/x86/*.c)
  add_library(${target} STATIC ${sources})
  # Its header is for the writer's own sources; an installed library needs none.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${source}>)
  # Its own warnings are not ours to mend; the shipping level is the project's.
  target_compile_options(${target} PRIVATE -w)
  set_target_properties(${target} PROPERTIES C_STANDARD 99)
endfunction()
