// The DIB section record belongs to GDI (compat/win32/dib_section.h); this name stays for
// code that still includes it from the GDI+ side. The dependency runs one way only:
// gdiplus/ may include win32/ headers, win32/ never includes a gdiplus/ one.
#pragma once
#include "compat/win32/dib_section.h"
