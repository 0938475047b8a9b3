#include "app/conversion.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/listing.h"
#include "app/number_text.h"
#include "app/pipeline.h"
#include "app/progress_screen.h"
#include "app/tile_file.h"
#include "app/tile_make.h"
#include "app/write_report.h"
#include "base/path_rules.h"
#include "base/runtime_error.h"
#include "host/close_request.h"
#include "host/host.h"
#include "host/process.h"
#include "host/window.h"
#include "imageio/imageio.h"
#include "imageio/picture_file.h"
#include "input/input.h"
#include "render/surface.h"

namespace {

// The run, all of its state. Folders end in a backslash once set up; no fixed limits: any
// path length the platform allows, any number of files.
struct Run {
  std::wstring exeFolder;
  std::wstring inputFolder;
  std::wstring outputFolder;
  std::vector<std::wstring> fileNames;  // in the order the folder listed them
  int32_t failedWrites = 0;             // tiles that could not be written
  std::wstring firstFailedName;         // the first of them, and why
  TileWrite firstFailure;
  // Tiles that left out a profile or text of their picture for its size, and the first.
  int32_t tilesWithoutLargeChunks = 0;
  std::wstring firstWithoutLargeChunks;
  // The tiles, made ahead by the workers (or, on one thread, by the pipeline's committer
  // alone) and taken here in file order.
  std::unique_ptr<TilePipeline> tiles;
  // The run's own clock of its work, for the benchmarks (see ReportWorkTime): when the
  // tiles started, and how long the pauses held the screen meanwhile.
  LARGE_INTEGER workStart = {};
  double pauses = 0;
  double shown[2] = {};  // how long "Process Started:" and the count were up alone
} run;

// The key the end of the run waits for. The window's key-up hook, on the main thread, sets
// this event after the key state has taken the key; the process thread checks the state
// and waits on the event, so a key that comes between its check and its wait still ends
// the wait. The handle is made once on the process thread, published through the atomic
// and never closed (it goes with the process), so the hook never sets a closed handle.
std::atomic<HANDLE> keyUpEvent{nullptr};

void SignalKeyUp() {
  if (HANDLE event = keyUpEvent.load()) SetEvent(event);
}

double SecondsSince(const LARGE_INTEGER& from) {
  LARGE_INTEGER now = {}, frequency = {};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart > 0 ? double(now.QuadPart - from.QuadPart) / double(frequency.QuadPart)
                                : 0;
}

// With PLENWICK_WORK_TIME set, standard error gets one line once the last tile is in
// place: "work seconds S pause P shown A B", S from the start of the tiles (the workers'
// first file, as soon as the folder is listed) to the last tile put in place, P the part of
// it the two pauses took, while the workers went on and nothing could be put in place, A
// and B how long the two paused lines were up before the screen changed. The benchmarks
// read it instead of the log's times, which cannot tell work during a pause from the pause.
void ReportWorkTime() {
  if (!std::getenv("PLENWICK_WORK_TIME")) return;
  std::fprintf(stderr, "work seconds %.4f pause %.4f shown %.4f %.4f\n",
               SecondsSince(run.workStart), run.pauses, run.shown[0], run.shown[1]);
  std::fflush(stderr);
}

// Holds the screen until milliseconds have passed since shown: what was done meanwhile is
// part of the pause, never added to it. Returns the seconds it slept.
double PauseSince(const LARGE_INTEGER& shown, int32_t milliseconds) {
  const double left = double(milliseconds) / 1000 - SecondsSince(shown);
  if (left <= 0) return 0;
  LARGE_INTEGER start = {};
  QueryPerformanceCounter(&start);
  ProcessSleep(DWORD(left * 1000) + 1);  // rounded up: never shorter than asked
  return SecondsSince(start);
}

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

// False: the program's folder is unknown, the run is ending.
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
  run.exeFolder = program.substr(0, cut + 1);
  run.inputFolder = run.exeFolder + L"Input\\";
  run.outputFolder = run.exeFolder + L"Output";
  // Every path the converter gives the system goes in the extended form when it is long;
  // the folders keep the plain one, which is what the user is shown.
  const DWORD output = GetFileAttributesW(ExtendedPath(run.outputFolder).c_str());
  if (output == INVALID_FILE_ATTRIBUTES) {
    CreateDirectoryW(ExtendedPath(run.outputFolder, PlainFolderLimit).c_str(), nullptr);
  } else if (!(output & FILE_ATTRIBUTE_DIRECTORY)) {
    // A file at the name: no tile could go in it, so nothing is read or made.
    ErrorBox(L"The Output Directory is not a folder   \n\n" + ShownPath(run.outputFolder) +
             L"\n\nProcess Break...");
    RequestClose();
    return false;
  }
  run.outputFolder += L"\\";
  RemoveStaleTemporaryFiles(run.outputFolder);
  return true;
}

void AddFileName(const wchar_t* name) { run.fileNames.emplace_back(name); }

// Lists the folder's pictures; false: nothing found (ReportNoFiles says so).
bool ListInputFolder() {
  WIN32_FIND_DATAW entry;
  const std::wstring pattern = ExtendedPath(run.inputFolder + L"*.png");
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    // The pattern only narrows the listing; the entry's own name and kind decide.
    do {
      if (ListedPicture(entry.cFileName, entry.dwFileAttributes)) AddFileName(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  return !run.fileNames.empty();
}

// The run is ending: the folder holds no picture.
void ReportNoFiles() {
  ErrorBox(L"No *.png files found in Input Directory   \n\nProcess Break...");
  RequestClose();
}

// Counts a tile that could not be written; the first one is named in the run's report.
void CountFailedWrite(const std::wstring& name, const TileWrite& why) {
  if (run.failedWrites++ == 0) {
    run.firstFailedName = name;
    run.firstFailure = why;
  }
}

// The box after the last file when tiles could not be written: how many, the folder, and
// the first of them with why; the log says it too, once.
void ShowFailedWrites() {
  NumberToWideText(run.failedWrites);
  const FailedWritesReport report = ReportFailedWrites(
      std::wstring(WideNumberText) + L" of " + std::to_wstring(run.fileNames.size()),
      run.failedWrites > 1, ShownPath(run.outputFolder), run.firstFailedName, run.firstFailure);
  // The log says it too, once, after the last file's line (which a terminal rewrites).
  EchoLine(report.logLine);
  ErrorBox(report.box);
}

// Reports a picture that cannot be read, as the sprite's load does: its text, then the
// path and the reason. The run ends (on the process thread the call does not return).
void ReportUnreadable(const std::wstring& path, const PictureFailure& failure) {
  const std::wstring text = L"BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found\n\n" +
                            FailureDetail(path, PictureFailureText(failure));
  ReportRuntimeError(text.c_str());
}

// Reports a picture whose tile could not be made for want of memory; the run ends there,
// as at a picture that cannot be read, but the picture is not blamed.
void ReportNoMemory(const std::wstring& path) {
  ErrorBox(L"There is not enough memory to make the tile of " + ShownPath(path) +
           L".   \n\nProcess Break...");
  RequestClose();
}

// Starts making the listed files' tiles: on every core, workers make them into memory
// ahead; on one thread the pipeline makes each one as it is taken.
void StartTiles() {
  const int32_t threads = ConverterThreads();
  std::vector<std::wstring> paths;
  paths.reserve(run.fileNames.size());
  // A name that would leave the folder is never opened; its place is kept empty.
  for (const std::wstring& name : run.fileNames)
    paths.push_back(NameStaysInFolder(name.c_str()) ? run.inputFolder + name : std::wstring());
  AcquireGdiplus();  // held until the last tile is made
  QueryPerformanceCounter(&run.workStart);
  run.tiles = std::make_unique<TilePipeline>(std::move(paths), TileFits, threads > 1 ? threads : 0,
                                             PipelineBudget());
}

// The tiles are put in place in file order, so the screen, the log and Output change exactly
// as one file after another would change them. False: a tile could not be made, the run is
// ending.
bool ProcessFiles() {
  SaveSurface(0);
  const int32_t count = int32_t(run.fileNames.size());
  const float step = float(BarWidth) / float(count);
  float sum = step;
  TilePipeline& tiles = *run.tiles;
  for (int32_t i = 0; i < count; ++i) {
    const std::wstring& name = run.fileNames[size_t(i)];
    // Taken in order, every one, so the workers always know which file comes next.
    TileResult tile = tiles.Take(size_t(i));
    if (!NameStaysInFolder(name.c_str())) {
      CountFailedWrite(name, TileWrite{ERROR_INVALID_NAME});
    } else {
      // The run ends at a file without its tile: nothing made after it is put in place.
      // Memory is said to be missing, never the picture blamed.
      switch (tile.status) {
        case TileStatus::Ok: {
          if (tile.droppedLargeChunk && run.tilesWithoutLargeChunks++ == 0)
            run.firstWithoutLargeChunks = name;
          const TileWrite written = PutTileInPlace(run.outputFolder, name, tile.bytes);
          if (!written) CountFailedWrite(name, written);
          break;
        }
        case TileStatus::Stopped: return false;
        case TileStatus::NoMemory:
          tiles.Stop();
          ReportNoMemory(run.inputFolder + name);
          return false;
        case TileStatus::NotAPicture:
        case TileStatus::TooLarge:
        case TileStatus::NoDescriptor:
        case TileStatus::SystemError:
          tiles.Stop();
          ReportUnreadable(run.inputFolder + name, tile.failure);
          return false;
      }
    }
    ShowFileDone(i, &sum, step);
  }
  run.tiles.reset();
  ReleaseGdiplus();
  return true;
}

}  // namespace

bool NameStaysInFolder(const wchar_t* name) {
  const std::wstring n = name;
  if (n.empty() || n == L"." || n == L"..") return false;
  return n.find_first_of(L"\\/") == std::wstring::npos;
}

void ConfigureConverter() {
  AppDescriptor.Title = L"Plenwick";
  BackgroundColour = ScreenBackground;
  SetScreenSize(AppWidth, AppHeight);
  ProcessFunction = ConversionMain;
  // Until every listed picture has been converted, however the run ends (an error, a close
  // in any pause, even before the run starts, a signal), the program reports a failure to
  // whoever started it.
  ProgramExitCode = 1;
  // A close while a tile is being written stops the process thread for good; the window's
  // destroy handling then removes the unfinished file.
  EventHooks.OnDestroy = RemovePendingTile;
  EventHooks.OnKeyUp = SignalKeyUp;
}

void ConversionMain() {
  while (WindowCreated.load() == 0) ProcessSleep(50);
  if (!SetUpFolders()) return;
  DrawProgressScreen();
  // The folder is listed and the tiles started while the first line holds the screen for
  // its pause, and they go on through the count's pause; what the screen shows, and when,
  // is as if each came after the pause before it. Nothing is put in place before both.
  LogLine("Process Started:", 0, 0);
  LARGE_INTEGER shown = {};
  QueryPerformanceCounter(&shown);
  const bool listed = ListInputFolder();
  if (listed) StartTiles();
  run.pauses += PauseSince(shown, LinePause);
  run.shown[0] = SecondsSince(shown);
  Separator();
  if (!listed) {
    ReportNoFiles();
    return;
  }
  NumberToText(int32_t(run.fileNames.size()));
  const std::string found = std::string("Files Found: ") + NumberText;
  LogLine(found.c_str(), 0, 1);
  QueryPerformanceCounter(&shown);
  run.pauses += PauseSince(shown, LinePause);
  run.shown[1] = SecondsSince(shown);
  Separator();
  if (!ProcessFiles()) return;
  ReportWorkTime();
  Separator();
  // Said once for the run, after the last file's line, not for every file.
  if (run.tilesWithoutLargeChunks > 0)
    EchoLine(LargeChunksLine(run.tilesWithoutLargeChunks, run.firstWithoutLargeChunks));
  if (run.failedWrites > 0) ShowFailedWrites();
  // Every listed picture is in place: only now does the run count as a success.
  if (run.failedWrites == 0) ProgramExitCode = 0;
  LogLine("Process Finished - press any key!", 0, 0);
  ReleaseProgressFont();

  // Any key released from now on ends the run, the moment it comes.
  if (!keyUpEvent.load()) keyUpEvent.store(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ResetInput();
  HANDLE keyUp = keyUpEvent.load();
  while (InputState.KeyboardState.AnyKeyUp.load() == 0) {
    if (keyUp)
      ProcessWait(keyUp, INFINITE);
    else
      ProcessSleep(250);  // no event to be had: look now and then
  }
}
