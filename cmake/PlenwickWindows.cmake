# What makes a program on the framework one a Windows user can trust on 32-bit Windows XP
# or later: its identity (a manifest and version information), an XP-era executable header
# and the SSE2 gate at its entry. Every part is a no-op outside Windows.
#
# plenwick_windows_identity(<target> DESCRIPTION <text> [NAME <product name>]
#                           [VERSION <x.y.z>] [COPYRIGHT <text>])
#   Compiles the manifest and the version information (from the templates in
#   resources/windows/) into <target>'s resources. NAME defaults to "Plenwick", VERSION to
#   the project's version, COPYRIGHT to a line naming NAME's authors and the MIT licence.
#   The file it names is the target's OUTPUT_NAME and SUFFIX (set them before the call).
#
# plenwick_windows_gate(<object library> [<compile definition>...])
#   The SSE2 gate (host/sse2_gate.cpp) as an object library, compiled for any 32-bit x86
#   processor. plenwick_entry carries the real one; a test may build another with a
#   definition of its own.
#
# PLENWICK_WINDOWS_PROGRAM_LINK_OPTIONS
#   How a program is linked: the gate as its entry point, 5.01 (Windows XP) as the
#   operating system and subsystem version in its header, so XP's loader takes it and later
#   systems treat it as a program of that time, and large-address-aware, so a 64-bit
#   Windows gives the 32-bit process 4 GB of addresses instead of 2 GB.
#
# The files and settings are set where this file is included and again inside each
# function, from this file's own folder, so the functions work from any directory of any
# project: the tree's, one that took the tree with add_subdirectory, or one that found the
# installed package (where resources/windows/ and host/sse2_gate.cpp sit beside cmake/ too).
macro(_plenwick_windows_settings here)
  set(PLENWICK_WINDOWS_TEMPLATES ${here}/../resources/windows)
  cmake_path(NORMAL_PATH PLENWICK_WINDOWS_TEMPLATES)
  set(PLENWICK_WINDOWS_GATE_SOURCE ${here}/../host/sse2_gate.cpp)
  cmake_path(NORMAL_PATH PLENWICK_WINDOWS_GATE_SOURCE)

  # The entry symbol carries the 32-bit C naming's leading underscore.
  set(PLENWICK_WINDOWS_PROGRAM_LINK_OPTIONS
      -Wl,-e,_PlenwickEntry
      -Wl,--major-os-version,5,--minor-os-version,1
      -Wl,--major-subsystem-version,5,--minor-subsystem-version,1
      -Wl,--large-address-aware)

  # The gate runs before anything else and must run on every processor Windows XP runs on (a
  # Pentium at the least): no MMX, no SSE of any level, floats on the x87 and no instruction
  # the Pentium lacks (cmov). These come after the toolchain's -msse2 -mfpmath=sse and win.
  set(PLENWICK_WINDOWS_GATE_OPTIONS -march=i586 -mno-mmx -mno-sse -mno-sse2 -mfpmath=387)
endmacro()
_plenwick_windows_settings(${CMAKE_CURRENT_LIST_DIR})

function(plenwick_windows_gate name)
  if(NOT WIN32)
    return()
  endif()
  _plenwick_windows_settings(${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(${name} OBJECT ${PLENWICK_WINDOWS_GATE_SOURCE})
  target_compile_options(${name} PRIVATE ${PLENWICK_WINDOWS_GATE_OPTIONS})
  if(ARGN)
    target_compile_definitions(${name} PRIVATE ${ARGN})
  endif()
endfunction()

# Text for a quoted string of a resource script: quotes doubled, backslashes kept.
function(_plenwick_rc_text out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text for XML character data and attribute values.
function(_plenwick_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(plenwick_windows_identity target)
  if(NOT WIN32)
    return()
  endif()
  _plenwick_windows_settings(${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  cmake_parse_arguments(ID "" "DESCRIPTION;NAME;VERSION;COPYRIGHT" "" ${ARGN})
  if(NOT ID_DESCRIPTION)
    message(FATAL_ERROR "plenwick_windows_identity(${target}): DESCRIPTION is required")
  endif()
  if(NOT ID_NAME)
    set(ID_NAME Plenwick)
  endif()
  if(NOT ID_VERSION)
    set(ID_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT ID_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "plenwick_windows_identity(${target}): no version of up to four numbers "
                        "('${ID_VERSION}'); give the project one or pass VERSION")
  endif()
  if(NOT ID_COPYRIGHT)
    set(ID_COPYRIGHT "Copyright (C) the ${ID_NAME} authors. Released under the MIT licence.")
  endif()

  # The version resource holds four 16-bit numbers; missing ones are 0.
  string(REPLACE "." ";" numbers "${ID_VERSION}")
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  foreach(number IN LISTS numbers)
    if(number GREATER 65535)
      message(FATAL_ERROR "plenwick_windows_identity(${target}): ${ID_VERSION} has a number above 65535")
    endif()
  endforeach()
  list(JOIN numbers "," PLENWICK_ID_VERSION_COMMAS)
  list(JOIN numbers "." PLENWICK_ID_VERSION4)

  get_target_property(file_name ${target} OUTPUT_NAME)
  if(NOT file_name)
    set(file_name ${target})
  endif()
  # A program is known by its name without ".exe"; one of another suffix (a screensaver's
  # ".scr") by its whole file name, which is how the system lists it.
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(PLENWICK_ID_FILE ${file_name}${suffix})
  if(suffix STREQUAL CMAKE_EXECUTABLE_SUFFIX)
    set(PLENWICK_ID_INTERNAL ${file_name})
  else()
    set(PLENWICK_ID_INTERNAL ${PLENWICK_ID_FILE})
  endif()
  # An assembly name is letters, digits, dots and dashes: "Plenwick.plenwick-sample".
  string(REGEX REPLACE "[^A-Za-z0-9.-]" "-" PLENWICK_ID_ASSEMBLY "${ID_NAME}.${file_name}")

  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_identity)
  set(PLENWICK_ID_MANIFEST ${folder}/${PLENWICK_ID_FILE}.manifest)
  set(PLENWICK_ID_VERSION ${ID_VERSION})

  _plenwick_xml_text(PLENWICK_ID_DESCRIPTION "${ID_DESCRIPTION}")
  configure_file(${PLENWICK_WINDOWS_TEMPLATES}/program.manifest.in ${PLENWICK_ID_MANIFEST} @ONLY)

  _plenwick_rc_text(PLENWICK_ID_DESCRIPTION "${ID_DESCRIPTION}")
  _plenwick_rc_text(PLENWICK_ID_NAME "${ID_NAME}")
  _plenwick_rc_text(PLENWICK_ID_COPYRIGHT "${ID_COPYRIGHT}")
  configure_file(${PLENWICK_WINDOWS_TEMPLATES}/program.rc.in ${folder}/identity.rc @ONLY)
  # The resource compiler reads the manifest: a changed manifest recompiles the script.
  set_source_files_properties(${folder}/identity.rc PROPERTIES OBJECT_DEPENDS ${PLENWICK_ID_MANIFEST})
  target_sources(${target} PRIVATE ${folder}/identity.rc)
endfunction()
