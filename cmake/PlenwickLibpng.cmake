# libpng for the Windows build, compiled from Debian 12's source package with the project's
# toolchain, so that the converter's PNG reader (imageio/png_read.cpp) runs the same code on
# Windows as on Linux (which links Debian's own build of the same version), and on zlib for
# mingw from Debian (libz-mingw-w64-dev), linked statically: the program needs no new DLL.
# scripts/fetch_sources.sh fetches and checks the source; nothing is downloaded here.
# PLENWICK_LIBPNG_SOURCE names the unpacked source folder; by default the one in the
# framework's tree, also when another project took the tree with add_subdirectory.
set(PLENWICK_LIBPNG_VERSION 1.6.39)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH _plenwick_tree)
set(PLENWICK_LIBPNG_SOURCE ${_plenwick_tree}/build-deps/libpng-${PLENWICK_LIBPNG_VERSION}
    CACHE PATH "libpng's unpacked source (scripts/fetch_sources.sh), for the Windows build")

# plenwick_libpng(<target>): a static library of libpng's reading and writing sources and
# its SSE2 filters, with the configuration libpng ships prebuilt, on the static zlib.
function(plenwick_libpng target)
  if(TARGET ${target})
    return()
  endif()
  set(source ${PLENWICK_LIBPNG_SOURCE})
  # (plenwick_checked_source, plenwick_missing_source: cmake/PlenwickLibdeflate.cmake,
  # included first)
  plenwick_checked_source(libpng ${source} PLENWICK_LIBPNG_SOURCE
                          png.c scripts/pnglibconf.h.prebuilt)
  if(NOT PLENWICK_SOURCE_READY)
    plenwick_missing_source(${target} libpng ${source} PLENWICK_LIBPNG_SOURCE)
    return()
  endif()
  # The static library alone: the import library (libz.dll.a) would make the program
  # need zlib1.dll.
  find_library(PLENWICK_MINGW_ZLIB NAMES libz.a)
  find_path(PLENWICK_MINGW_ZLIB_INCLUDE zlib.h)
  if(NOT PLENWICK_MINGW_ZLIB OR NOT PLENWICK_MINGW_ZLIB_INCLUDE)
    message(FATAL_ERROR
      "zlib for mingw-w64 is missing (libz.a, zlib.h under ${CMAKE_FIND_ROOT_PATH}): run "
      "scripts/setup.sh (it installs libz-mingw-w64-dev).")
  endif()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}-include)
  configure_file(${source}/scripts/pnglibconf.h.prebuilt ${generated}/pnglibconf.h COPYONLY)
  set(sources png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c
              pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
              intel/intel_init.c intel/filter_sse2_intrinsics.c)
  list(TRANSFORM sources PREPEND ${source}/)
  add_library(${target} STATIC ${sources})
  # The SSE2 row filters, as libpng's own build takes them on x86.
  target_compile_definitions(${target} PRIVATE PNG_INTEL_SSE)
  # Its headers are for the reader's own sources; an installed library needs none.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${source}>
                                              $<BUILD_INTERFACE:${generated}>
                             PRIVATE ${PLENWICK_MINGW_ZLIB_INCLUDE})
  target_link_libraries(${target} PUBLIC ${PLENWICK_MINGW_ZLIB})
  # Its own warnings are not ours to mend; the shipping level is the project's.
  target_compile_options(${target} PRIVATE -w)
  set_target_properties(${target} PROPERTIES C_STANDARD 99)
endfunction()
