# The framework as a package of other projects, both ways they take it:
#   - installed (cmake --install <build> --prefix <prefix>; PLENWICK_INSTALL, on when the
#     tree is the top-level project): the libraries in lib/, their headers in
#     include/<library>/ (compat's platform headers in include/compat/include/), and in
#     share/plenwick/ the package configuration with the resource tools and the Windows
#     functions (cmake/), the toolchain file of the Windows build (cmake/mingw-i686.cmake),
#     the glyph sheet, the icon and the Windows templates (resources/), and on Windows the
#     SSE2 gate's source (host/). find_package(Plenwick) finds it with the prefix in
#     CMAKE_PREFIX_PATH (or Plenwick_DIR set to <prefix>/share/plenwick/cmake);
#   - with add_subdirectory: the targets and functions are there already, and a later
#     find_package(Plenwick) in that project is answered by the tree.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(PLENWICK_PACKAGE_DIR ${CMAKE_INSTALL_DATADIR}/plenwick)
set(PLENWICK_CONFIG_DIR ${PLENWICK_PACKAGE_DIR}/cmake)

if(NOT PROJECT_IS_TOP_LEVEL)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/plenwick-config.cmake
       "# Plenwick is the tree that this project took with add_subdirectory: its targets and\n"
       "# functions are defined already.\n")
  write_basic_package_version_file(${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/plenwick-config-version.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
endif()

option(PLENWICK_INSTALL "Install the framework with cmake --install" ${PROJECT_IS_TOP_LEVEL})
if(NOT PLENWICK_INSTALL)
  return()
endif()

get_property(libraries GLOBAL PROPERTY PLENWICK_EXPORTED_TARGETS)
# compat's two halves carry the platform's headers besides their own.
set(platform_libraries plenwick_compat_win32 plenwick_compat)
list(REMOVE_ITEM libraries ${platform_libraries})
install(TARGETS ${libraries} EXPORT PlenwickTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET plenwick_compat)
  install(TARGETS ${platform_libraries} EXPORT PlenwickTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
          FILE_SET platform DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/compat/include)
endif()
install(EXPORT PlenwickTargets NAMESPACE Plenwick:: DESTINATION ${PLENWICK_CONFIG_DIR})

# What the configuration needs to know of this build: the exported names (for the tree's
# names as aliases) and, outside Windows, the pkg-config modules the libraries link.
get_property(PLENWICK_EXPORTED_TARGETS GLOBAL PROPERTY PLENWICK_EXPORTED_TARGETS)
list(TRANSFORM PLENWICK_EXPORTED_TARGETS REPLACE "^plenwick_" "")
list(JOIN PLENWICK_EXPORTED_TARGETS ", " PLENWICK_EXPORTED_NAMES_TEXT)
# "<prefix>=<module>,<module>..." for each pkg-config search (plenwick_pkg_config).
get_property(PLENWICK_CONFIG_PKG GLOBAL PROPERTY PLENWICK_PKG_CONFIG)
list(TRANSFORM PLENWICK_CONFIG_PKG REPLACE " " ",")
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PlenwickConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/PlenwickConfig.cmake
                              INSTALL_DESTINATION ${PLENWICK_CONFIG_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/PlenwickConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
          ${PROJECT_BINARY_DIR}/package/PlenwickConfig.cmake
          ${PROJECT_BINARY_DIR}/package/PlenwickConfigVersion.cmake
          ${CMAKE_CURRENT_LIST_DIR}/PlenwickResources.cmake
          ${CMAKE_CURRENT_LIST_DIR}/PlenwickResourcesGenerate.cmake
          ${CMAKE_CURRENT_LIST_DIR}/PlenwickWindows.cmake
          ${CMAKE_CURRENT_LIST_DIR}/PlenwickProgram.cmake
          ${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake
        DESTINATION ${PLENWICK_CONFIG_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/glyphs.gif ${PROJECT_SOURCE_DIR}/resources/icon.ico
        DESTINATION ${PLENWICK_PACKAGE_DIR}/resources)
install(FILES ${PROJECT_SOURCE_DIR}/resources/windows/program.manifest.in
              ${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in
        DESTINATION ${PLENWICK_PACKAGE_DIR}/resources/windows)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/host/sse2_gate.cpp DESTINATION ${PLENWICK_PACKAGE_DIR}/host)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
