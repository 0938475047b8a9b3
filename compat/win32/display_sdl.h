// The display backend (SDL), at the bottom of the window system: it finds windows in the
// table (window_table.h) and posts what the user does to their threads; the layers above
// call it. All of these run on the thread that pumps display events; none of them is
// called with the lock held unless noted.
#pragma once
#include "compat/win32/window_table.h"
#include "windows.h"

namespace compat {

bool DisplayAvailable();                            // a display may be opened (environment)
bool DisplayStart();                                // starts the backend on the calling thread
bool DisplayIsVirtual();                            // a driver nobody can see or type into
bool DisplayCreateWindow(Window* window);           // lock held
void DisplayShowWindow(Window* window, bool show);  // lock held
void DisplayDestroyWindow(Window* window);          // lock held
void DisplayMoveWindow(Window* window);             // lock held; position and size changed
void DisplayPump();                                 // translates pending events into messages
void DisplayPresentDirty();                         // shows what BitBlt put into the windows
void DisplayWait(int milliseconds);                 // -1: until an event arrives
void DisplayWake();                                 // from any thread, lock held
bool DisplayDesktopSize(int* width, int* height);
// The pointer on the desktop: asked of the display on its own thread, elsewhere where the
// last move event put it; false without a display or before any pointer is known. Any
// thread, no lock held.
bool DisplayCursorPosition(int* x, int* y);
int DisplayMessageBox(const wchar_t* text, const wchar_t* caption, UINT type);  // any thread

// The cursor counter (ShowCursor's): counted on any thread without the lock, applied by
// the display thread each time it pumps its events (DisplayApplyCursor).
int DisplayCountCursor(bool show);  // the counter after the step
int DisplayCursorCounter();
void DisplayApplyCursor();

// Who hears of the clipboard's changes (the clipboard viewer chain's keeper, desktop.cpp):
// called on the display thread, no lock held. Any thread sets it.
void DisplaySetClipboardListener(void (*changed)());

}  // namespace compat
