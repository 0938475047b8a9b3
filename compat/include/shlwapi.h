// String and path helpers of the shell library.
#pragma once
#include "windows.h"

int StrCmpIW(LPCWSTR a, LPCWSTR b);
int StrToIntW(LPCWSTR text);
// TRUE when a file or folder of that name exists.
BOOL WINAPI PathFileExistsW(LPCWSTR path);
