# plenwick_resources(<target> MANIFEST <file> [BASE <folder>])
#
# Compiles the resources a manifest lists into <target>. The manifest has one resource a
# line, "<NAME> <TYPE> <file>": an absolute path, or one relative to BASE (by default the
# manifest's folder); blank lines and lines starting with # are skipped, and a missing
# manifest means no resources. A name given twice for the same type is an error. On
# Windows the lines become an .rc script for the resource compiler; elsewhere a generated
# source holds the bytes in the table compat's FindResourceW searches (its header comes
# with the framework's libraries, which the target links).
#
# Works from any project: the generator is found beside this file, whichever directory
# included it (the tree's own or an installed package's).

# Reads a manifest into a list of "<NAME>|<TYPE>|<absolute file>" entries, names and types
# upper case. Also run by the generator script (cmake -P).
function(_plenwick_manifest_entries manifest base out)
  set(entries "")
  set(keys "")
  if(EXISTS "${manifest}")
    file(STRINGS "${manifest}" lines)
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#")
        continue()
      endif()
      string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+(.+)$" matched "${line}")
      if(NOT matched)
        message(FATAL_ERROR "${manifest}: expected '<NAME> <TYPE> <file>', got '${line}'")
      endif()
      string(TOUPPER "${CMAKE_MATCH_1}" name)
      string(TOUPPER "${CMAKE_MATCH_2}" type)
      set(file "${CMAKE_MATCH_3}")
      if(NOT IS_ABSOLUTE "${file}")
        set(file "${base}/${file}")
      endif()
      cmake_path(NORMAL_PATH file)
      if("${name}|${type}" IN_LIST keys)
        message(FATAL_ERROR "${manifest}: ${name} of type ${type} is named twice")
      endif()
      list(APPEND keys "${name}|${type}")
      list(APPEND entries "${name}|${type}|${file}")
    endforeach()
  endif()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# Sets the variables name, type and file to the fields of one entry of that list.
macro(_plenwick_manifest_fields entry name type file)
  string(REPLACE "|" ";" _plenwick_fields "${entry}")
  list(GET _plenwick_fields 0 ${name})
  list(GET _plenwick_fields 1 ${type})
  list(GET _plenwick_fields 2 ${file})
endmacro()

function(plenwick_resources target)
  cmake_parse_arguments(R "" "MANIFEST;BASE" "" ${ARGN})
  if(NOT R_MANIFEST)
    message(FATAL_ERROR "plenwick_resources: MANIFEST is required")
  endif()
  if(NOT R_BASE)
    get_filename_component(R_BASE "${R_MANIFEST}" DIRECTORY)
  endif()
  set(generator ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PlenwickResourcesGenerate.cmake)
  # Re-run CMake when the manifest changes, so the dependency list below stays right.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${R_MANIFEST}")
  _plenwick_manifest_entries("${R_MANIFEST}" "${R_BASE}" entries)
  set(files "")
  if(EXISTS "${R_MANIFEST}")
    list(APPEND files "${R_MANIFEST}")
  endif()
  foreach(entry IN LISTS entries)
    _plenwick_manifest_fields("${entry}" name type file)
    list(APPEND files "${file}")
  endforeach()

  if(WIN32)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  else()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${R_MANIFEST} -DBASE=${R_BASE} -DOUTPUT=${output}
            -P ${generator}
    DEPENDS ${files} ${generator} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Resources of ${target}"
    VERBATIM)
  if(WIN32)
    # The script stays the same when only a file it names changes: the resource compiler's
    # object depends on the files themselves too.
    set_source_files_properties(${output} PROPERTIES OBJECT_DEPENDS "${files}")
  endif()
  target_sources(${target} PRIVATE ${output})
endfunction()
