// Basic Win32 types and macros the framework uses, declared from what the code needs.
// Sizes follow the Windows ABI where files or callers depend on them (BYTE, WORD, DWORD
// and LONG are 8, 16, 32 and 32 bits); handles are pointer-sized opaque values.
#pragma once
#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// A fixed 32-bit type rather than long, which has 64 bits on 64-bit Linux and would change every
// structure built from it.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef int32_t HRESULT;
// wchar_t has 4 bytes on Linux and 2 on Windows, so WCHAR text must not be copied byte for byte to
// or from UTF-16 data.
typedef wchar_t WCHAR;
typedef char CHAR;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;

typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER;
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;

// Distinct handle types, as with STRICT on Windows, so overloads and mistakes show.
#define PLENWICK_DECLARE_HANDLE(name) \
  struct name##__ {                   \
    int unused;                       \
  };                                  \
  typedef struct name##__* name
typedef void* HANDLE;
PLENWICK_DECLARE_HANDLE(HWND);
PLENWICK_DECLARE_HANDLE(HINSTANCE);
PLENWICK_DECLARE_HANDLE(HDC);
PLENWICK_DECLARE_HANDLE(HBITMAP);
PLENWICK_DECLARE_HANDLE(HBRUSH);
PLENWICK_DECLARE_HANDLE(HICON);
PLENWICK_DECLARE_HANDLE(HMENU);
PLENWICK_DECLARE_HANDLE(HRSRC);
PLENWICK_DECLARE_HANDLE(HFONT);
PLENWICK_DECLARE_HANDLE(HPEN);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
// An untyped pointer, so bitmap, brush, font and pen handles all convert to it without a cast; the
// way back needs one.
typedef HANDLE HGDIOBJ;
typedef HANDLE HGLOBAL;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define S_OK ((HRESULT)0)
// A success code despite its name: SUCCEEDED(S_FALSE) is true, so a short stream read shows only
// in a comparison with S_OK.
#define S_FALSE ((HRESULT)1)
// The cast to a signed 32-bit type makes codes with the top bit set negative, which is what FAILED
// tests.
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// The first argument is the low half: MAKELONG(0x1234, 0x5678) is 0x56781234.
#define MAKELONG(a, b) \
  ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
// True for null as well, so code that treats null separately, as FindResourceW does, must test for
// it first.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE;
