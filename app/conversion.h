// The converter: every PNG of the folder "Input\" beside the executable becomes its
// seamless 2 x 2 mirror tile, under the same name, in the folder "Output" beside it, while
// the progress screen shows a log and a progress bar. The run's state (its folders, the
// listed names, the tiles that could not be written, the pipeline) lives in one record in
// the source.
//
// Threads: ConversionMain and everything it calls run on the process thread; the main
// thread only runs RemovePendingTile (from the window's destroy hook), after a close has
// stopped the process thread for good, and the key-up hook, which sets the event the end
// of the run waits on (the rule is beside that event in the source).
#pragma once
#include <cstdint>

void ConfigureConverter();  // the application's configuration, before WinMain runs
void ConversionMain();      // the ProcessFunction

// False for a name that is not one entry of its folder: empty, "." or "..", or holding a
// separator. Such a name, whatever the listing gave, is never opened.
bool NameStaysInFolder(const wchar_t* name);
