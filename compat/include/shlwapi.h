// Path helpers of the shell library.
#pragma once
#include "win32/base.h"

// TRUE when a file or folder of that name exists.
BOOL WINAPI PathFileExistsW(LPCWSTR path);
