// The desktop's clipboard viewer chain (desktop.cpp): a window that goes leaves it. Lock
// held.
#pragma once
#include "windows.h"

namespace compat {

void ForgetClipboardViewer(HWND window);

}  // namespace compat
