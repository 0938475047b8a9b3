# SIMD code lives in files of its own, named after the instruction set they need:
# foo_sse2.cpp, foo_avx2.cpp. Only those files get the wider flags, so everything else
# stays baseline and the wide code runs only after a run-time CPU check picked it.
function(plenwick_simd_flags target)
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    if(src MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-mavx2")
    elseif(src MATCHES "_sse2\\.cpp$")
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-msse2")
    endif()
  endforeach()
endfunction()
