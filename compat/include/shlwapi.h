// Light-weight string helpers of the shell.
#pragma once
#include "windows.h"

int StrCmpIW(LPCWSTR a, LPCWSTR b);
int StrToIntW(LPCWSTR text);
