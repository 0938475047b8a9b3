# The window system, threads, GDI and shell of the Win32 subset, on SDL2 and Xlib, and the
# resource table, global memory and memory streams the picture loader reads resources
# through.
find_package(SDL2 REQUIRED)
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)
target_sources(plenwick_compat_win32 PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/threads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_sdl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
)
target_include_directories(plenwick_compat_win32 PRIVATE ${PLENWICK_ROOT})
target_link_libraries(plenwick_compat_win32 PUBLIC plenwick_sync SDL2::SDL2 X11::X11 X11::Xfixes X11::Xrandr
                      Threads::Threads)

# The entry point that hands over to WinMain; only programs link it (test programs bring
# main of their own). Programs take all of compat with it.
add_library(plenwick_compat_main STATIC ${CMAKE_CURRENT_LIST_DIR}/entry.cpp)
target_link_libraries(plenwick_compat_main PUBLIC plenwick_compat)
