// Threads, their termination, Sleep, the command line, modules and the shell's string
// helpers.
#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "internal.h"
#include "paths.h"
#include "mmsystem.h"
#include "shellapi.h"
#include "shlwapi.h"
#include "win32/compat.h"

namespace compat {
namespace {

thread_local ThreadRecord* tlsSelf = nullptr;
thread_local int tlsGuardDepth = 0;
thread_local sigset_t tlsSavedMask;

std::atomic<int32_t> terminatedCount{0};
std::atomic<int32_t> createdAlive{0};
std::atomic<DWORD> nextThreadId{1};
pthread_once_t parkOnce = PTHREAD_ONCE_INIT;

int ParkSignal() { return SIGRTMIN + 4; }

// Runs on a thread that TerminateThread stopped in code of its own (not in a wait of
// ours): it never returns, and with every signal blocked nothing else runs on it.
void ParkHandler(int) {
  if (tlsSelf) tlsSelf->parked.store(1);
  sigset_t all;
  sigfillset(&all);
  for (;;) sigsuspend(&all);
}

void InstallParkHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = ParkHandler;
  sigfillset(&action.sa_mask);
  sigaction(ParkSignal(), &action, nullptr);
}

std::atomic<ThreadRecord*> allRecords{nullptr};

ThreadRecord* NewRecord() {
  pthread_once(&parkOnce, InstallParkHandler);
  ThreadRecord* record = new ThreadRecord;
  record->nextRecord = allRecords.load();
  while (!allRecords.compare_exchange_weak(record->nextRecord, record)) {
  }
  record->id = nextThreadId.fetch_add(1);
  return record;
}

void* ThreadTrampoline(void* argument) {
  ThreadRecord* self = static_cast<ThreadRecord*>(argument);
  tlsSelf = self;
  // The creator held the lock, so the park signal came in blocked: open it.
  sigset_t park;
  sigemptyset(&park);
  sigaddset(&park, ParkSignal());
  pthread_sigmask(SIG_UNBLOCK, &park, nullptr);
  const DWORD code = self->start(self->parameter);
  Guard guard;
  if (self->terminateRequested.load()) guard.Unlock();  // parks: terminated at the very end
  self->exitCode = code;
  self->finished.store(1);
  createdAlive.fetch_sub(1);
  // Nobody answers messages sent to this thread's windows any more.
  while (SentMessage* sent = self->sentFirst) {
    self->sentFirst = sent->next;
    sent->done = true;
    if (sent->sender) sent->sender->wake.notify_all();
  }
  self->sentLast = nullptr;
  self->wake.notify_all();
  return nullptr;
}

std::wstring commandLineOverride;
bool haveOverride = false;
std::wstring commandLine;
std::once_flag commandLineOnce;

// The executable's path, found once: at start (the entry point hands over argv, with the
// current folder still the one the program started in) or at first use. The kernel's link
// names it; when that cannot be read (a path past what one kernel call names), argument 0
// with a '/' is taken, made absolute with the current folder. A bare name (found on PATH)
// gives no folder: then there is no path, and no made-up one.
std::string argument0;
std::once_flag programPathOnce;
std::wstring programPath;               // backslashes, mapped by WideFromUnix
DWORD programPathError = ERROR_SUCCESS;  // why there is none

bool ReadExecutableLink(std::string* out) {
  for (size_t size = 256; size <= (size_t(1) << 20); size *= 2) {
    std::string buffer(size, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), size);
    if (n < 0) return false;
    if (size_t(n) < size) {
      buffer.resize(size_t(n));
      *out = std::move(buffer);
      return true;
    }
  }
  return false;
}

void FindProgramPath() {
  std::string path;
  if (!ReadExecutableLink(&path)) {
    if (argument0.find('/') == std::string::npos) {
      programPathError = ERROR_FILE_NOT_FOUND;
      return;
    }
    path = argument0;
    if (path[0] != '/') {
      char* folder = getcwd(nullptr, 0);  // any length
      if (!folder) {
        programPathError = ErrorFromErrno(errno);
        return;
      }
      std::string relative = path;
      while (relative.compare(0, 2, "./") == 0) {
        relative.erase(0, 2);
        while (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
      }
      path = std::string(folder) + (std::strcmp(folder, "/") == 0 ? "" : "/") + relative;
      std::free(folder);
    }
  }
  std::wstring wide = WideFromUnix(path);
  // The full path as Windows gives it: folders separated by backslashes.
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  programPath = std::move(wide);
}

const std::wstring& ProgramPath() {
  std::call_once(programPathOnce, FindProgramPath);
  return programPath;
}

// Argument 0 of the command line: the path, or what the program was started as when there
// is none.
std::wstring CommandName() {
  return ProgramPath().empty() ? WideFromUnix(argument0) : ProgramPath();
}

}  // namespace

std::mutex& WindowSystemMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: a parked thread may wait on it
  return *mutex;
}

Guard::Guard() : lock_(WindowSystemMutex(), std::defer_lock) { Lock(); }

Guard::~Guard() { Unlock(); }

void Guard::Lock() {
  if (held_) return;
  if (tlsGuardDepth++ == 0) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, ParkSignal());
    pthread_sigmask(SIG_BLOCK, &block, &tlsSavedMask);
  }
  lock_.lock();
  held_ = true;
}

void Guard::Unlock() {
  if (!held_) return;
  lock_.unlock();
  held_ = false;
  if (--tlsGuardDepth == 0) {
    // A pending park signal is delivered right here, with no lock of ours held.
    pthread_sigmask(SIG_SETMASK, &tlsSavedMask, nullptr);
    if (tlsSelf && tlsSelf->terminateRequested.load()) ParkSelf();
  }
}

ThreadRecord* Self() {
  if (!tlsSelf) {
    ThreadRecord* record = NewRecord();
    record->thread = pthread_self();
    tlsSelf = record;
  }
  return tlsSelf;
}

void ParkSelf() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  if (tlsSelf) tlsSelf->parked.store(1);
  for (;;) pause();
}

bool AnyThreadTerminated() { return terminatedCount.load() != 0; }
bool AnyCreatedThreadAlive() { return createdAlive.load() != 0; }

}  // namespace compat

using namespace compat;

namespace {
std::atomic<int32_t> failThreadCreation{0};
}

void CompatFailThreadCreation(int32_t on) { failThreadCreation.store(on ? 1 : 0); }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD, LPDWORD threadId) {
  if (!start || failThreadCreation.load()) return nullptr;
  ThreadRecord* record = NewRecord();
  record->created = true;
  record->start = start;
  record->parameter = parameter;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize) pthread_attr_setstacksize(&attributes, stackSize < 65536 ? 65536 : stackSize);
  createdAlive.fetch_add(1);
  Guard guard;  // the new thread's record is complete before anyone can look it up
  const int failed = pthread_create(&record->thread, &attributes, ThreadTrampoline, record);
  pthread_attr_destroy(&attributes);
  if (failed) {
    createdAlive.fetch_sub(1);
    return nullptr;
  }
  if (threadId) *threadId = record->id;
  return record;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (!thread) return FALSE;
  // Raising a thread's priority needs privileges Linux programs seldom have; the value is
  // recorded, which is all the framework relies on.
  static_cast<ThreadRecord*>(thread)->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  return thread ? static_cast<ThreadRecord*>(thread)->priority : 0;
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode) {
  ThreadRecord* thread = static_cast<ThreadRecord*>(handle);
  if (!thread) return FALSE;
  if (thread == tlsSelf) {
    thread->exitCode = exitCode;
    thread->terminateRequested.store(1);
    terminatedCount.fetch_add(1);
    ParkSelf();
  }
  {
    Guard guard;
    if (thread->finished.load() || thread->terminateRequested.load()) return TRUE;
    thread->exitCode = exitCode;
    thread->terminateRequested.store(1);
    terminatedCount.fetch_add(1);
    if (thread->created) createdAlive.fetch_sub(1);
    thread->wake.notify_all();
    // The thread cannot have ended: it would need this lock to mark itself finished.
    pthread_kill(thread->thread, ParkSignal());
  }
  // Back only once the thread runs nothing of its own any more.
  while (!thread->parked.load()) {
    struct timespec pause = {0, 100000};
    nanosleep(&pause, nullptr);
  }
  return TRUE;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  ThreadRecord* thread = static_cast<ThreadRecord*>(handle);
  if (!thread || !exitCode) return FALSE;
  Guard guard;
  *exitCode = thread->finished.load() || thread->terminateRequested.load() ? thread->exitCode
                                                                          : STILL_ACTIVE;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  ThreadRecord* thread = static_cast<ThreadRecord*>(handle);
  if (!thread) return WAIT_FAILED;
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (thread->finished.load() || thread->parked.load()) return WAIT_OBJECT_0;
    if (milliseconds != INFINITE && Clock::now() >= deadline) return WAIT_TIMEOUT;
    Sleep(1);
  }
}

BOOL CloseHandle(HANDLE handle) {
  BOOL result = FALSE;
  if (CloseFileHandle(handle, &result)) return result;
  if (!handle || handle == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;  // a thread's record stays for good
}

DWORD GetCurrentThreadId() { return Self()->id; }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  struct timespec left = {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

DWORD GetTickCount() {
  return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now().time_since_epoch())
                   .count());
}

MMRESULT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT) { return TIMERR_NOERROR; }

namespace {
std::vector<std::string>& ProgramArguments() {
  static std::vector<std::string>* arguments = new std::vector<std::string>;
  return *arguments;
}

// Quotes one argument so CommandLineToArgvW gives it back unchanged.
void AppendQuoted(std::wstring& out, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    out += argument;
    return;
  }
  out += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
}
}  // namespace

void CompatSetProgramArguments(int argc, char** argv) {
  ProgramArguments().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (argc > 0 && argv[0]) argument0 = argv[0];
  ProgramPath();  // while the current folder is still the one the program started in
}

void CompatSetCommandLine(const wchar_t* text) {
  Guard guard;
  commandLineOverride = text ? text : L"";
  haveOverride = true;
}

LPWSTR GetCommandLineW() {
  {
    Guard guard;
    if (haveOverride) return commandLineOverride.data();
  }
  std::call_once(commandLineOnce, [] {
    commandLine = L"\"" + CommandName() + L"\"";
    for (const std::string& argument : ProgramArguments()) {
      commandLine += L' ';
      AppendQuoted(commandLine, WideFromUnix(argument));
    }
  });
  return commandLine.data();
}

// The Windows rules: argument 0 runs to the next blank (or closing quote) and knows no
// escapes; later arguments treat 2n backslashes before a quote as n backslashes and an
// opening or closing quote, 2n+1 as n backslashes and a literal quote, and "" inside a
// quoted part as a literal quote.
LPWSTR* CommandLineToArgvW(LPCWSTR text, int* count) {
  if (!count) return nullptr;
  std::vector<std::wstring> arguments;
  if (!text || !*text) {
    arguments.push_back(CommandName());
  } else {
    const wchar_t* p = text;
    std::wstring first;
    if (*p == L'"') {
      for (++p; *p && *p != L'"'; ++p) first += *p;
      if (*p == L'"') ++p;
    } else {
      for (; *p && *p != L' ' && *p != L'\t'; ++p) first += *p;
    }
    arguments.push_back(first);
    for (;;) {
      while (*p == L' ' || *p == L'\t') ++p;
      if (!*p) break;
      std::wstring argument;
      bool quoted = false;
      while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
        if (*p == L'\\') {
          size_t backslashes = 0;
          while (*p == L'\\') {
            ++backslashes;
            ++p;
          }
          if (*p == L'"') {
            argument.append(backslashes / 2, L'\\');
            if (backslashes % 2) {
              argument += L'"';
              ++p;
            }
          } else {
            argument.append(backslashes, L'\\');
          }
        } else if (*p == L'"') {
          if (quoted && p[1] == L'"') {
            argument += L'"';
            p += 2;
          } else {
            quoted = !quoted;
            ++p;
          }
        } else {
          argument += *p++;
        }
      }
      arguments.push_back(argument);
    }
  }
  // One block: the pointer array, then the texts; LocalFree releases it whole.
  size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
  for (const std::wstring& a : arguments) bytes += (a.size() + 1) * sizeof(wchar_t);
  char* block = static_cast<char*>(std::malloc(bytes));
  if (!block) return nullptr;
  LPWSTR* vector = reinterpret_cast<LPWSTR*>(block);
  wchar_t* texts = reinterpret_cast<wchar_t*>(block + (arguments.size() + 1) * sizeof(LPWSTR));
  for (size_t i = 0; i < arguments.size(); ++i) {
    vector[i] = texts;
    std::wmemcpy(texts, arguments[i].c_str(), arguments[i].size() + 1);
    texts += arguments[i].size() + 1;
  }
  vector[arguments.size()] = nullptr;
  *count = int(arguments.size());
  return vector;
}

const wchar_t* CompatExecutablePath() { return ProgramPath().c_str(); }

HGLOBAL LocalFree(HGLOBAL memory) {
  std::free(memory);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (module && module != GetModuleHandleW(nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::wstring overridden;
  {
    // A replaced command line stands for the whole start: its argument 0 is the path.
    Guard guard;
    if (haveOverride) {
      const std::wstring& line = commandLineOverride;
      const bool quoted = !line.empty() && line[0] == L'"';
      const size_t end = quoted ? line.find(L'"', 1) : line.find_first_of(L" \t");
      overridden = line.substr(quoted ? 1 : 0, end == std::wstring::npos ? std::wstring::npos
                                                                        : end - (quoted ? 1 : 0));
    }
  }
  const std::wstring& path = haveOverride ? overridden : ProgramPath();
  if (path.empty()) {
    SetLastError(programPathError);
    return 0;
  }
  if (!buffer && size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (path.size() < size) {
    std::wmemcpy(buffer, path.c_str(), path.size() + 1);
    return DWORD(path.size());
  }
  if (size) {
    std::wmemcpy(buffer, path.c_str(), size - 1);
    buffer[size - 1] = 0;
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  // One module: the program itself.
  static int module;
  if (name) return nullptr;
  return reinterpret_cast<HMODULE>(&module);
}

namespace {
wchar_t FoldCase(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return wchar_t(c + 32);
  if (c >= 0x0410 && c <= 0x042F) return wchar_t(c + 32);  // Cyrillic capitals
  if (c >= 0x0400 && c <= 0x040F) return wchar_t(c + 80);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return wchar_t(c + 32);
  return c;
}
}  // namespace

int StrCmpIW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    const wchar_t ca = FoldCase(*a), cb = FoldCase(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

int StrToIntW(LPCWSTR text) {
  if (!text) return 0;
  bool negative = false;
  if (*text == L'-') {
    negative = true;
    ++text;
  }
  uint32_t value = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10 + uint32_t(*text - L'0');
  return int(negative ? 0u - value : value);
}

void CompatExit(int code) {
  RestoreTerminal();
  if (!AnyThreadTerminated() && !AnyCreatedThreadAlive()) {
    std::exit(code);
  }
  // Another thread may be anywhere, even inside the C library with one of its locks held:
  // flush only the streams nobody holds, run no destructors, and end now.
  FILE* streams[] = {stdout, stderr};
  for (FILE* stream : streams) {
    if (ftrylockfile(stream) == 0) {
      fflush_unlocked(stream);
      funlockfile(stream);
    }
  }
  _exit(code);
}
