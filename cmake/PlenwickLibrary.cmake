# plenwick_library(<target> [PRIVATE_HEADERS <file>...])
#
# Makes a library of the framework one that other projects can use, whether they take the
# tree with add_subdirectory or the installed package: its folder's headers (all but the
# private ones, which only its own sources include) become its public header set, installed
# under include/<folder>/ so that "<folder>/<header>.h" reads the same as in the tree, and
# the tree's root is its include folder while it is built; the target is exported as
# Plenwick::<name without plenwick_> and gets that name as an alias in the tree too.
function(plenwick_library target)
  cmake_parse_arguments(L "" "" "PRIVATE_HEADERS" ${ARGN})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS L_PRIVATE_HEADERS)
    list(REMOVE_ITEM headers ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  endforeach()
  target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${PLENWICK_ROOT} FILES ${headers})
  plenwick_export_target(${target})
endfunction()

# plenwick_export_target(<target>): exported as Plenwick::<name without plenwick_>, with an
# alias of that name in the tree, and compiled optimised when no build type is given
# (plenwick_optimise_untyped). In a project that took the tree with add_subdirectory (and
# does not install the framework) the library is built only when something built links it:
# a program that writes no PNG file compiles nothing of the writer, and for Windows needs
# no libdeflate source (cmake/PlenwickLibdeflate.cmake).
function(plenwick_export_target target)
  string(REGEX REPLACE "^plenwick_" "" name ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  if(NOT PROJECT_IS_TOP_LEVEL AND NOT PLENWICK_INSTALL)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  add_library(Plenwick::${name} ALIAS ${target})
  set_property(GLOBAL APPEND PROPERTY PLENWICK_EXPORTED_TARGETS ${target})
  plenwick_optimise_untyped(${target})
endfunction()

# plenwick_optimise_untyped(<target>): the target's own sources get the framework's Release
# flags (-O2, NDEBUG) when the build has no configuration at all. That is CMake's default in
# a single-configuration generator (Ninja, Makefiles) when the project that took the tree
# with add_subdirectory set no CMAKE_BUILD_TYPE: its flags then have no -O, and the raster
# loops run tens of times slower. A configuration of the project's own, whichever (Debug,
# RelWithDebInfo, a multi-configuration generator's), is taken as it is, so Debug stays
# debuggable; the tree built by itself has Release by default. The test is on the
# configuration the build is generated for, so a build type set after add_subdirectory
# counts too.
function(plenwick_optimise_untyped target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  # The Release flags of the framework's directory: its top-level CMakeLists.txt sets them.
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_RELEASE}")
  target_compile_options(${target} PRIVATE "$<$<STREQUAL:$<CONFIG>,>:${flags}>")
endfunction()

# plenwick_pkg_config(<prefix> <module>...): pkg_check_modules(<prefix> REQUIRED IMPORTED_TARGET
# <module>...), the libraries as PkgConfig::<prefix>; the installed package's configuration
# finds the same modules again under the same name.
function(plenwick_pkg_config prefix)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${ARGN})
  list(JOIN ARGN " " modules)
  set_property(GLOBAL APPEND PROPERTY PLENWICK_PKG_CONFIG "${prefix}=${modules}")
endfunction()
