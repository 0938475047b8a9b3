// What compat's PNG encoder (the GDI+ one of non-Windows builds) passes to the PNG writer
// (pngwrite/): the settings SaveImage and EncodePng write with, and their thread count.
#pragma once
#include "base/thread_setting.h"
#include "pngwrite/settings.h"

namespace gdip {

// The defaults are the shipping choice (pngwrite/settings.h); tests and benchmarks change
// them while no encode runs.
extern pngwrite::Settings PngSettings;

// Threads that work on one picture, the calling thread included. By default one per
// processor this process may run on, capped by the environment variable PLENWICK_THREADS
// (1 makes every encode run on its caller alone). SetEncodeThreads overrides that for tests
// and benchmarks (0 returns to the default); call it while no encode runs.
int EncodeThreads();
void SetEncodeThreads(int threads);
// The default rule is base's (base/thread_setting.h), shared with the converter.
using ::ThreadsFromSetting;

}  // namespace gdip
