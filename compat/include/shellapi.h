// The shell call that splits a command line.
#pragma once
#include "windows.h"

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count);
