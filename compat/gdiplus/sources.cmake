# The GDI+ flat API subset on Debian's codec libraries, with PNG written by the project's own
# writer (pngwrite/).
# The installed package finds the same modules and library again (plenwick_pkg_config, and
# giflib as Plenwick::gif, as here).
plenwick_pkg_config(PLENWICK_CODECS libpng libtiff-4 libjpeg)
find_library(PLENWICK_GIF_LIBRARY gif REQUIRED)
find_path(PLENWICK_GIF_INCLUDE gif_lib.h REQUIRED)
add_library(Plenwick::gif UNKNOWN IMPORTED)
set_target_properties(Plenwick::gif PROPERTIES IMPORTED_LOCATION ${PLENWICK_GIF_LIBRARY})

target_sources(plenwick_compat PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codecs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff_codec.cpp
)
target_include_directories(plenwick_compat PRIVATE ${PLENWICK_ROOT} ${PLENWICK_GIF_INCLUDE})
target_link_libraries(plenwick_compat PRIVATE PkgConfig::PLENWICK_CODECS Plenwick::gif)
target_link_libraries(plenwick_compat PUBLIC plenwick_pngwrite)
