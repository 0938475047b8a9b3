#include "app/conversion.h"

#include <windows.h>
// The platform's headers name DrawTextW "DrawText"; here that is the font's own routine.
#undef DrawText

#include <cstdio>
#include <memory>
#include <string>

#if defined(_WIN32)
#include <io.h>
#define PLENWICK_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define PLENWICK_ISATTY(fd) isatty(fd)
#endif

#include "host/host.h"
#include "host/frame_buffer.h"
#include "app/number_text.h"
#include "host/process.h"
#include "host/window.h"
#include "input/input.h"
#include "render/fill.h"
#include "render/span.h"
#include "render/surface.h"
#include "render/viewport.h"
#include "sprite/font.h"
#include "app/listing.h"
#include "app/pipeline.h"
#include "app/tile_file.h"
#include "app/write_report.h"
#include "imageio/imageio.h"
#include "imageio/picture_file.h"

namespace {

// The progress screen's layout. The panel and the title bar are inset from the screen's
// edges; the title bar holds the title on the left and the progress bar on the right.
constexpr int32_t PanelInset = 4;
constexpr int32_t TitleBarInset = 10;
constexpr int32_t TitleBarBottom = 31;
constexpr int32_t TitleBarRim = 2;  // the title bar's rim around its inside
constexpr int32_t TextLeft = 16;    // left column of the title and of every log line
constexpr int32_t TitleTop = 16;
constexpr int32_t TitleLineY = 17;    // LineY at the start: the log counts its lines from here
constexpr int32_t LineRight = 312;    // a rewritten log line is erased up to this column
constexpr int32_t RuleBelowLine = 8;  // rows from LineY down to its rule
constexpr int32_t RuleWidth = AppWidth - 2 * TextLeft;  // as far in from either edge
// The progress bar's rows, and its brackets, one column clear of it on either side.
constexpr int32_t BarTop = 18;
constexpr int32_t BarBottom = 23;
constexpr int32_t BracketWidth = 3;
constexpr int32_t BracketGap = 1;
constexpr int32_t LinePause = 750;  // milliseconds "Process Started:" and the count stay up

constexpr Pixel Background = 0xFFA0B400u;
constexpr Pixel PanelColour = 0xFF373737u;
constexpr Pixel TitleBarColour = 0xFFFF7800u;
constexpr Pixel TitleInsideColour = 0xFFC86400u;
constexpr Pixel BracketColour = 0xFF7F7F7Fu;
constexpr Pixel BarColour = 0xFFFFC864u;
constexpr Pixel EraseColour = 0xFF697D00u;  // the panel's colour over the background
constexpr int32_t TextFlags = 3;            // Add, anchored top-left, lines aligned left

void ErrorBox(const wchar_t* text) { MessageBoxW(MainWindow, text, L" Error:", MB_SETFOREGROUND); }

// Every log line also goes to standard output, so a user at a terminal sees the progress.
// On a terminal the line of the file count is rewritten in place, as on the screen: the
// cursor goes back up to it. Every line is ended at once, so whatever else reaches the
// terminal (a message box without a display, an error) starts on a line of its own.
void EchoLine(const char* text, bool overwrite) {
  static const bool terminal = PLENWICK_ISATTY(1) != 0;
  if (terminal && overwrite) std::fputs("\x1b[A\r\x1b[K", stdout);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Separator() {
  LineY += SeparatorStep;
  DrawSpan(RowTable[LineY + RuleBelowLine] + TextLeft, Background, RuleWidth, Mode::Copy);
  Present();
}

}  // namespace

std::wstring ExeFolder;
std::wstring InputFolder;
std::wstring OutputFolder;
std::vector<std::wstring> FileNames;
int32_t FileCount = 0;

BitmapFont* ProgressFont = nullptr;
int32_t LineY = TitleLineY;
int32_t LineOverwrite = 0;
int32_t FailedWrites = 0;

namespace {
// The first tile of the run that could not be written, and why.
std::wstring FirstFailedName;
TileWrite FirstFailure;
}  // namespace

void CountFailedWrite(const std::wstring& name, const TileWrite& why) {
  if (FailedWrites++ == 0) {
    FirstFailedName = name;
    FirstFailure = why;
  }
}

void ConfigureConverter() {
  AppDescriptor.Title = L"Plenwick";
  BackgroundColour = Background;
  SetScreenSize(AppWidth, AppHeight);
  ProcessFunction = ConversionMain;
  // Until every listed picture has been converted, however the run ends (an error, a close
  // in any pause, even before the run starts, a signal), the program reports a failure to
  // whoever started it.
  ProgramExitCode = 1;
  // A close while a tile is being written stops the process thread for good; the window's
  // destroy handling then removes the unfinished file.
  EventHooks.OnDestroy = RemovePendingTile;
}

namespace {
// The executable's full path, however long; empty when the system cannot say.
std::wstring ProgramPath() {
  std::vector<wchar_t> buffer(1024);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return L"";
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() >= (size_t(1) << 20)) return L"";
    buffer.resize(buffer.size() * 2);  // cut short: try again with more room
  }
}
}  // namespace

bool SetUpFolders() {
  // The folder is everything before the last backslash. A path without one names no
  // folder: rather than guess (the root, the current folder), the run stops.
  const std::wstring program = ProgramPath();
  const size_t cut = program.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut == 0) {
    ErrorBox(L"The program's own folder could not be found   \n\nProcess Break...");
    RequestClose();
    return false;
  }
  ExeFolder = program.substr(0, cut + 1);
  InputFolder = ExeFolder + L"Input\\";
  OutputFolder = ExeFolder + L"Output";
  // Every path the converter gives the system goes in the extended form when it is long;
  // the folders keep the plain one, which is what the user is shown.
  DWORD output = GetFileAttributesW(ExtendedPath(OutputFolder).c_str());
  if (output == INVALID_FILE_ATTRIBUTES) {
    CreateDirectoryW(ExtendedPath(OutputFolder, PlainFolderLimit).c_str(), nullptr);
  } else if (!(output & FILE_ATTRIBUTE_DIRECTORY)) {
    // A file at the name: no tile could go in it, so nothing is read or made.
    const std::wstring text = L"The Output Directory is not a folder   \n\n" +
                              ShownPath(OutputFolder) + L"\n\nProcess Break...";
    ErrorBox(text.c_str());
    RequestClose();
    return false;
  }
  OutputFolder += L"\\";
  RemoveStaleTemporaryFiles(OutputFolder);
  return true;
}

void DrawProgressFrame() {
  const int32_t left = BarLeft - BracketGap - BracketWidth, right = BarLeft + BarWidth + BracketGap;
  FillRect(left, BarTop, left + BracketWidth - 1, BarBottom, BracketColour, Mode::Add);
  FillRect(right, BarTop, right + BracketWidth - 1, BarBottom, BracketColour, Mode::Add);
  Present();
}

void LogLine(const char* text, int32_t pause, int32_t drawTwice) {
  const bool overwrite = LineOverwrite != 0;
  if (!overwrite) LineY += LineStep;
  ProgressFont->SetText(TextLeft, LineY, TextFlags, text);
  if (overwrite) {
    FillRect(ProgressFont->Rect.Left, ProgressFont->Rect.Top, LineRight, ProgressFont->Rect.Bottom,
             EraseColour, Mode::Copy);
    LineOverwrite = 0;
  }
  ProgressFont->DrawText();
  if (drawTwice != 0) ProgressFont->DrawText();
  Present();
  EchoLine(text, overwrite);
  if (pause != 0) Sleep(DWORD(pause));
}

void AddFileName(const wchar_t* name) {
  FileNames.emplace_back(name);
  FileCount = int32_t(FileNames.size());
}

bool ScanInputFolder() {
  WIN32_FIND_DATAW entry;
  const std::wstring pattern = ExtendedPath(InputFolder + L"*.png");
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    // The pattern only narrows the listing; the entry's own name and kind decide.
    do {
      if (ListedPicture(entry.cFileName, entry.dwFileAttributes)) AddFileName(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  if (FileCount == 0) {
    ErrorBox(L"No *.png files found in Input Directory   \n\nProcess Break...");
    RequestClose();
    return false;
  }
  return true;
}

int32_t NextBarLength(float* sum, float step) {
  const int32_t length = int32_t(*sum + 0.5f);
  *sum += step;
  return length;
}

namespace {

// The pipeline of a run on several threads, from the listing to the last tile.
std::unique_ptr<TilePipeline> Tiles;

// The progress of file i (from 0), once its tile is in place.
void ShowFileDone(int32_t i, float* sum, float step) {
  NumberToText(i + 1, 0);
  const std::string text = std::string("Process File: ") + NumberText;
  const int32_t length = NextBarLength(sum, step);
  FillRect(BarLeft, BarTop, BarLeft + length - 1, BarBottom, BarColour, Mode::Copy);
  LineOverwrite = i > 0 ? 1 : 0;  // the first file starts a new line, later ones replace it
  LogLine(text.c_str(), 0, 1);
}

// Every core: workers make the tiles into memory ahead; here they are put in place in
// file order, so the screen, the log and Output change exactly as one file after another
// would change them.
bool ProcessFilesInParallel(float step) {
  TilePipeline& pipeline = *Tiles;
  float sum = step;
  for (int32_t i = 0; i < FileCount; ++i) {
    const std::wstring& name = FileNames[size_t(i)];
    // Taken in order, every one, so the workers always know which file comes next.
    TileResult tile = pipeline.Take(size_t(i));
    if (!NameStaysInFolder(name.c_str())) {
      CountFailedWrite(name, TileWrite{ERROR_INVALID_NAME});
    } else {
      // The run ends at a file without its tile, as it does for the sprite's load: nothing
      // made after it is put in place. Memory is said to be missing, never the picture blamed.
      if (tile.noMemory) {
        pipeline.Stop();
        ReportNoMemory(InputFolder + name);
        return false;
      }
      if (tile.status != PictureStatus::Ok) {
        pipeline.Stop();
        ReportUnreadable(InputFolder + name, tile.reason);
        return false;
      }
      const TileWrite written = PutTileInPlace(OutputFolder, name, tile.bytes);
      if (!written) CountFailedWrite(name, written);
    }
    ShowFileDone(i, &sum, step);
  }
  Tiles.reset();
  ReleaseGdiplus();
  return true;
}

}  // namespace

void ReportNoMemory(const std::wstring& path) {
  const std::wstring text = L"There is not enough memory to make the tile of " + ShownPath(path) +
                            L".   \n\nProcess Break...";
  ErrorBox(text.c_str());
  RequestClose();
}

void StartTiles() {
  const int32_t threads = ConverterThreads();
  if (threads <= 1 || FileCount == 0) return;  // one at a time, by TileImage
  std::vector<std::wstring> paths;
  paths.reserve(FileNames.size());
  // A name that would leave the folder is never opened; its place is kept empty.
  for (const std::wstring& name : FileNames)
    paths.push_back(NameStaysInFolder(name.c_str()) ? InputFolder + name : std::wstring());
  AcquireGdiplus();  // held until the last tile is made
  Tiles = std::make_unique<TilePipeline>(std::move(paths), TileFits, threads, PipelineBudget());
}

bool ProcessFiles() {
  SaveSurface(0);
  const float step = float(BarWidth) / float(FileCount);
  if (Tiles) return ProcessFilesInParallel(step);
  float sum = step;
  for (int32_t i = 0; i < FileCount; ++i) {
    if (!TileImage(FileNames[size_t(i)].c_str())) return false;
    ShowFileDone(i, &sum, step);
  }
  return true;
}

void ConversionMain() {
  while (WindowCreated.load() == 0) Sleep(50);
  if (!SetUpFolders()) return;
  // A picture too large to tile is refused from its header, before it is decoded.
  LoadSizeRule = TileFits;
  ProgressFont = new BitmapFont(L"rtype", nullptr);
  SetUpFrameBuffer();
  ClearViewport();

  FillRect(PanelInset, PanelInset, AppWidth - 1 - PanelInset, AppHeight - 1 - PanelInset,
           PanelColour, Mode::Sub);
  FillRect(TitleBarInset, TitleBarInset, AppWidth - 1 - TitleBarInset, TitleBarBottom,
           TitleBarColour, Mode::Copy);
  const int32_t inside = TitleBarInset + TitleBarRim;
  FillRect(inside, inside, AppWidth - 1 - inside, TitleBarBottom - TitleBarRim, TitleInsideColour,
           Mode::Copy);
  Present();
  ProgressFont->SetText(TextLeft, TitleTop, TextFlags, "Plenwick : Conversion Utility");
  ProgressFont->DrawText();
  LineY += LineStep;  // a blank line below the title bar
  DrawProgressFrame();
  LogLine("Process Started:", LinePause, 0);
  Separator();

  if (!ScanInputFolder()) return;
  // The workers start on the listed files now, while the count stays on the screen for its
  // pause; nothing is put in place before the pause is over.
  StartTiles();
  NumberToText(FileCount, 0);
  const std::string found = std::string("Files Found: ") + NumberText;
  LogLine(found.c_str(), LinePause, 1);
  Separator();
  if (!ProcessFiles()) return;
  Separator();
  if (FailedWrites > 0) {
    NumberToWideText(FailedWrites, 0);
    const FailedWritesReport report = ReportFailedWrites(
        std::wstring(WideNumberText) + L" of " + std::to_wstring(FileCount), FailedWrites > 1,
        ShownPath(OutputFolder), FirstFailedName, FirstFailure);
    // The log says it too, once, after the last file's line (which a terminal rewrites).
    EchoLine(report.logLine.c_str(), false);
    ErrorBox(report.box.c_str());
  }
  // Every listed picture is in place: only now does the run count as a success.
  if (FailedWrites == 0) ProgramExitCode = 0;
  LogLine("Process Finished - press any key!", 0, 0);
  ProgressFont->ReleaseGlyphs();
  delete ProgressFont;
  ProgressFont = nullptr;

  ResetInput();
  while (InputState.KeyboardState.AnyKeyUp.load() == 0) Sleep(250);
}
