// The converter: every PNG of the folder "Input\" beside the executable becomes its
// seamless 2 x 2 mirror tile, under the same name, in the folder "Output" beside it, while
// a 320 x 174 window shows a log and a progress bar.
//
// Threads: ConversionMain and everything it calls run on the process thread; the main
// thread only runs RemovePendingTile (from the window's destroy hook), after a close has
// stopped the process thread for good.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/pixel.h"

class BitmapFont;

inline constexpr int32_t AppWidth = 320;  // window size given to SetScreenSize
inline constexpr int32_t AppHeight = 174;

// Folders, each ending in a backslash once set up. No fixed limits: any path length the
// platform allows, any number of files.
extern std::wstring ExeFolder;
extern std::wstring InputFolder;
extern std::wstring OutputFolder;
extern std::vector<std::wstring> FileNames;  // in the order the folder listed them
extern int32_t FileCount;

// The progress screen.
extern BitmapFont* ProgressFont;
extern int32_t LineY;                         // top row of the current log line
inline constexpr int32_t LineStep = 18;       // rows from one log line to the next
inline constexpr int32_t SeparatorStep = 12;  // rows added to LineY before each separator rule
inline constexpr int32_t BarLeft = 204;       // left column of the progress bar, in its brackets
inline constexpr int32_t BarWidth = 95;       // its length once every file is done
extern int32_t LineOverwrite;                 // non-zero: the next LogLine reuses the current line

// Tiles that could not be written in this run.
extern int32_t FailedWrites;
// Counts a tile that could not be written; the first one is named in the run's report.
struct TileWrite;
void CountFailedWrite(const std::wstring& name, const TileWrite& why);

void ConfigureConverter();  // the application's configuration, before WinMain runs
void ConversionMain();      // the ProcessFunction
bool SetUpFolders();        // false: the program's folder is unknown, the run is ending
void DrawProgressFrame();
void LogLine(const char* text, int32_t pause, int32_t drawTwice);
// Lists the folder's pictures into FileNames; false: nothing found, the run is ending.
bool ScanInputFolder();
void AddFileName(const wchar_t* name);
// Starts the workers on the listed files when the run has several threads; ProcessFiles
// then puts their tiles in place.
void StartTiles();
bool ProcessFiles();  // false: a tile could not even be started, the run is ending

// The progress bar's length after each file: the running sum of BarWidth / count in single
// precision, rounded; sum is advanced by one step.
int32_t NextBarLength(float* sum, float step);

// Reports a picture that cannot be read, as the sprite's load does: its text, then the
// path and the reason. The run ends (on the process thread the call does not return).
void ReportUnreadable(const std::wstring& path, const std::wstring& reason);

// Reports a picture whose tile could not be made for want of memory; the run ends there,
// as at a picture that cannot be read, but the picture is not blamed.
void ReportNoMemory(const std::wstring& path);

// The largest picture that can be tiled: its tile must be savable and have rows within the
// row table. The same rule is checked when the picture's header is read.
bool TileFits(int64_t width, int64_t height);

// A partly transparent picture is laid over black: each colour byte becomes s * a / 255,
// rounded to the nearest level, so opaque pixels keep their colour exactly and fully
// transparent ones turn black. (The raster core's Alpha rule scales by a / 256, which
// takes a level off opaque colours; the tile is drawn with Copy from these pixels.)
void BlendOverBlack(Pixel* pixels, size_t count);

// False for a name that is not one entry of its folder: empty, "." or "..", or holding a
// separator.
bool NameStaysInFolder(const wchar_t* name);

// Writes the 2 x 2 mirror tile of InputFolder + name to OutputFolder + name. Returns false
// when the run has to end (the sprite could not be created); a tile that could not be
// written counts in FailedWrites and the run goes on.
bool TileImage(const wchar_t* name);
