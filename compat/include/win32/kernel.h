// Threads, timing, the command line and modules: the kernel calls the framework makes.
#pragma once
#include <cstdarg>

#include "win32/base.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu

HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);
DWORD GetCurrentThreadId();

// A lock one thread holds at a time; its owner may enter it again (and leaves it as often).
typedef struct _RTL_CRITICAL_SECTION {
  void* Implementation;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Events of this process (name must be null). WaitForSingleObject waits for one to be set;
// an auto-reset event is reset again by the wait it ends. CloseHandle releases it.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Waits until one of count events is set (waitAll must be FALSE: only "any" is offered):
// WAIT_OBJECT_0 + the index of the first one set, in the order given (an auto-reset one is
// reset again), or WAIT_TIMEOUT. A handle that is not an event fails the call.
#define MAXIMUM_WAIT_OBJECTS 64
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
// The system's monotonic clock (CLOCK_MONOTONIC), counted in nanoseconds: the frequency is
// 10^9 a second. Never fails.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

LPWSTR GetCommandLineW();
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The executable's full path (module null or the program's own handle): the length without
// the terminator; when size is too small, the path cut to size - 1 characters and a
// terminator, size, and ERROR_INSUFFICIENT_BUFFER; 0 with the last error set when the path
// cannot be found.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
HGLOBAL LocalFree(HGLOBAL memory);

// The memory this process may have, in bytes; only the fields the framework reads are
// filled (the rest are 0). dwLength must be the record's size. The physical figures are the
// machine's, within the process's memory cgroups; the virtual ones are the address space,
// within its address-space and data limits, and what of it is still unused.
typedef struct _MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  ULONGLONG ullTotalPhys;
  ULONGLONG ullAvailPhys;
  ULONGLONG ullTotalPageFile;
  ULONGLONG ullAvailPageFile;
  ULONGLONG ullTotalVirtual;
  ULONGLONG ullAvailVirtual;
  ULONGLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);

typedef DWORD_PTR* PDWORD_PTR;
// The current process's pseudo-handle, and the processors it may run on (bit n: processor
// n, the first 64) beside the machine's.
HANDLE GetCurrentProcess();
// Ends the current process at once with exitCode: no destructor, no exit handler runs.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask);

// The reason for a last-error code, in English. Only FORMAT_MESSAGE_FROM_SYSTEM, for the
// codes this subset gives: the text ends with "\r\n" as the system's messages do (not with
// a width in FORMAT_MESSAGE_MAX_WIDTH_MASK). Into buffer (size characters with the
// terminator; 0 and ERROR_INSUFFICIENT_BUFFER when too small) or, with
// FORMAT_MESSAGE_ALLOCATE_BUFFER, into a block stored at *(LPWSTR*)buffer that LocalFree
// releases. Returns the length; 0 and ERROR_MR_MID_NOT_FOUND for a code it has no text for.
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(primary, sub) ((((WORD)(sub)) << 10) | (WORD)(primary))
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments);

#define STILL_ACTIVE 259u

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
