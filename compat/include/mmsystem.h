// The multimedia timer resolution.
#pragma once
#include "windows.h"

typedef UINT MMRESULT;
#define TIMERR_NOERROR 0

MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
