// How many threads a parallel job takes: one per processor the process may run on, capped
// by the environment variable PLENWICK_THREADS. The converter's workers and the PNG
// encoder's stripes follow this one rule.
#pragma once
#include <cstdint>

// The threads a setting gives: processors (at least 1), or the setting's number when it is
// a whole number from 1 to processors; anything else in the setting (null, empty, 0,
// negative, trailing text) is ignored.
int ThreadsFromSetting(const char* setting, int processors);
// The same, with the setting read from PLENWICK_THREADS.
int ThreadsFromEnvironment(int processors);
// The threads of a parallel job on the processors of an affinity mask, as
// GetProcessAffinityMask reports those the process may run on (a run pinned to one core
// gets one thread; 0, no answer, counts as one): one a processor (so at most 64),
// capped by PLENWICK_THREADS.
int ThreadsForProcessorMask(uint64_t processors);
