# plenwick_resources(<target> MANIFEST <file> [BASE <folder>])
#
# Compiles the resources a manifest lists into <target>. The manifest has one resource a
# line, "<NAME> <TYPE> <file relative to BASE>" (BASE defaults to the manifest's folder);
# blank lines and lines starting with # are skipped, and a missing manifest means no
# resources. On Windows the lines become an .rc script for the resource compiler; elsewhere
# a generated source holds the bytes in the table compat's FindResourceW searches.
set(PLENWICK_RESOURCE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/PlenwickResourcesGenerate.cmake)

function(plenwick_resources target)
  cmake_parse_arguments(R "" "MANIFEST;BASE" "" ${ARGN})
  if(NOT R_MANIFEST)
    message(FATAL_ERROR "plenwick_resources: MANIFEST is required")
  endif()
  if(NOT R_BASE)
    get_filename_component(R_BASE ${R_MANIFEST} DIRECTORY)
  endif()
  # Re-run CMake when the manifest changes, so the dependency list below stays right.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${R_MANIFEST})
  set(files "")
  if(EXISTS ${R_MANIFEST})
    list(APPEND files ${R_MANIFEST})
    file(STRINGS ${R_MANIFEST} lines)
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#")
        continue()
      endif()
      string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+(.+)$" matched "${line}")
      if(NOT matched)
        message(FATAL_ERROR "${R_MANIFEST}: expected '<NAME> <TYPE> <file>', got '${line}'")
      endif()
      list(APPEND files ${R_BASE}/${CMAKE_MATCH_3})
    endforeach()
  endif()

  if(WIN32)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  else()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${R_MANIFEST} -DBASE=${R_BASE} -DOUTPUT=${output}
            -P ${PLENWICK_RESOURCE_GENERATOR}
    DEPENDS ${files} ${PLENWICK_RESOURCE_GENERATOR}
    COMMENT "Resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  target_include_directories(${target} PRIVATE ${PLENWICK_ROOT})
endfunction()
