// The Win32 subset that stands in for <windows.h> outside Windows. Each part of the
// platform the framework uses has a header of its own under win32/.
#pragma once
#include "win32/base.h"
#include "win32/kernel.h"
#include "win32/user.h"
#include "win32/gdi.h"
#include "win32/resources.h"
#include "win32/files.h"
