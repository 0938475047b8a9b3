# plenwick_add_program(<target> <source>... [SCREENSAVER] [MANIFEST <file>]
#                      [DESCRIPTION <text>] [VERSION <x.y.z>] [COPYRIGHT <text>])
#
# A windowed program on the framework (a WIN32 executable): linked to the host, the
# libraries it draws with and the entry point (on Windows the SSE2 gate and the XP-era
# header come with it). Its resources are the manifest's (see PlenwickResources.cmake:
# files by absolute path or relative to the manifest) plus, unless the manifest names its
# own, the framework's glyph sheet (RTYPE, type BINARYDATA, which BitmapFont(L"RTYPE", ...)
# reads) and icon (ICON_MAIN, type ICON, the window's). On Windows it also carries its
# identity (plenwick_windows_identity): NAME the target's name, DESCRIPTION by default that
# name too, VERSION by default the project's (0.0.0 for a project without one), COPYRIGHT by
# default a line naming the program's authors.
#
# SCREENSAVER: the program is a screensaver. It starts with the host's screensaver
# defaults on (ScreensaverDefaults, host/host.h: "/s" on the whole desktop ending on input,
# "/p" animated in the host's window), and on Windows it is <target>.scr, its version
# information naming that file. On Linux it is the executable <target> as any other.
#
# The program's own libraries go in with target_link_libraries(<target> PRIVATE ...).
# Works the same with the tree taken in by add_subdirectory and with the installed package.
function(plenwick_add_program target)
  cmake_parse_arguments(P "SCREENSAVER" "MANIFEST;DESCRIPTION;VERSION;COPYRIGHT" "" ${ARGN})
  if(NOT P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "plenwick_add_program(${target}): no source files")
  endif()
  add_executable(${target} WIN32 ${P_UNPARSED_ARGUMENTS})
  if(P_SCREENSAVER)
    # One small object that turns the defaults on: a static of class type, started after the
    # framework's own start-up (priority 200) and before every ordinary static, so the
    # program's configuration finds them on and may still turn them off.
    set(defaults ${CMAKE_CURRENT_BINARY_DIR}/${target}_screensaver.cpp)
    file(CONFIGURE OUTPUT ${defaults} CONTENT [[
// Made by plenwick_add_program(... SCREENSAVER): the host's screensaver defaults are on.
#include "host/host.h"

namespace {
struct ScreensaverStart {
  ScreensaverStart() { ScreensaverDefaults = 1; }
};
__attribute__((init_priority(201))) ScreensaverStart screensaverStart;
}  // namespace
]])
    target_sources(${target} PRIVATE ${defaults})
    if(WIN32)
      set_target_properties(${target} PROPERTIES SUFFIX .scr)
    endif()
  endif()
  target_link_libraries(${target} PRIVATE Plenwick::host Plenwick::imageio Plenwick::sprite
                        Plenwick::input Plenwick::render Plenwick::base Plenwick::entry)

  # The resources: the framework's defaults first, then the manifest's own lines, into one
  # manifest of absolute paths in the build folder.
  set(framework_resources ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../resources)
  cmake_path(NORMAL_PATH framework_resources)
  set(own "")
  if(P_MANIFEST)
    cmake_path(ABSOLUTE_PATH P_MANIFEST BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS "${P_MANIFEST}")
      message(FATAL_ERROR "plenwick_add_program(${target}): the manifest ${P_MANIFEST} does not exist")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${P_MANIFEST}")
    get_filename_component(base "${P_MANIFEST}" DIRECTORY)
    _plenwick_manifest_entries("${P_MANIFEST}" "${base}" own)
  endif()
  set(names "")
  foreach(entry IN LISTS own)
    string(REGEX REPLACE "\\|.*" "" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  set(text "# The resources of ${target}, made by plenwick_add_program")
  if(P_MANIFEST)
    string(APPEND text " from ${P_MANIFEST}")
  endif()
  string(APPEND text ".\n")
  if(NOT "RTYPE" IN_LIST names)
    string(APPEND text "RTYPE BINARYDATA ${framework_resources}/glyphs.gif\n")
  endif()
  if(NOT "ICON_MAIN" IN_LIST names)
    string(APPEND text "ICON_MAIN ICON ${framework_resources}/icon.ico\n")
  endif()
  foreach(entry IN LISTS own)
    string(REPLACE "|" " " line "${entry}")
    string(APPEND text "${line}\n")
  endforeach()
  # Written only when it changed, so a configure run alone rebuilds nothing.
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.txt)
  file(WRITE ${manifest}.new "${text}")
  file(COPY_FILE ${manifest}.new ${manifest} ONLY_IF_DIFFERENT)
  file(REMOVE ${manifest}.new)
  plenwick_resources(${target} MANIFEST ${manifest})

  if(NOT P_DESCRIPTION)
    set(P_DESCRIPTION "${target}")
  endif()
  if(NOT P_VERSION)
    set(P_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT P_VERSION)
    set(P_VERSION 0.0.0)
  endif()
  if(NOT P_COPYRIGHT)
    set(P_COPYRIGHT "Copyright (C) the ${target} authors.")
  endif()
  plenwick_windows_identity(${target} NAME "${target}" DESCRIPTION "${P_DESCRIPTION}"
                            VERSION "${P_VERSION}" COPYRIGHT "${P_COPYRIGHT}")
endfunction()
