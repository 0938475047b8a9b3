// Xlib of our own (x11_preview.cpp): children inside another program's window for the
// display backend (display thread, lock held; PreviewCreateChild gives 0 when it fails),
// a foreign window's size (any thread, lock held) and the desktop's size (no lock).
#pragma once
#include "windows.h"

namespace compat {

unsigned long PreviewCreateChild(unsigned long parent, int width, int height);
void PreviewDestroyChild(unsigned long child);
bool PreviewParentGone(unsigned long parent);
bool PreviewChildrenExist();
bool DisplayForeignWindowRect(unsigned long id, RECT* rect);
bool X11DesktopSize(int* width, int* height);

}  // namespace compat
