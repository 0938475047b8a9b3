#!/usr/bin/env bash
# Checks what the Windows build of Plenwick is made of, without running it:
# a 32-bit GUI-subsystem executable that speaks the wide interface, imports only the
# system DLLs it is meant to (no C++ runtime or thread DLL: those are linked in), and
# carries the icon group ICON_MAIN (16, 32 and 48 pixel bitmaps and a 256 pixel PNG) and the
# glyph sheet RTYPE of type BINARYDATA; that every program is large-address-aware; that the
# portable libraries' test programs need no window DLL; and, for Plenwick.exe and the
# example plenwick_sample.exe (and the screensaver example saver.scr, named as such in its
# version information), what lets a user trust them on Windows XP or later: an XP
# header (OS and subsystem version 5.1), the SSE2 gate as entry point (compiled, unlike
# every other file, without SSE), the manifest, the version information with the project's
# version, and no import that XP lacks (every import is printed).
#   tests/wine/check_exe.sh <Windows build folder> [<Windows tests build>]
# (the portable tests' programs come from a build of their own, by default
# "<Windows build folder>-tests")
set -uo pipefail
build="${1:?Windows build folder}"
tests_build="${2:-$build-tests}"
exe="$build/bin/Plenwick.exe"
objdump=i686-w64-mingw32-objdump
windres=i686-w64-mingw32-windres
[[ -f "$exe" ]] || { echo "check-exe: $exe is missing"; exit 1; }

headers=$($objdump -p "$exe")
resources=$($windres -i "$exe" -O rc 2>&1)
passed=0
failed=0
expect() {
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then
    echo "  ok   $what"; passed=$((passed + 1))
  else
    echo "  FAIL $what"; failed=$((failed + 1))
  fi
}
has() { grep -qE -- "$1" <<<"$2"; }
lacks() { ! grep -qE -- "$1" <<<"$2"; }

dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
echo "check-exe: $exe imports: $dlls"
expect "32-bit executable (PE32, i386)" has 'file format pei-i386' "$headers"
expect "GUI subsystem" has '^Subsystem\s+00000002\s+\(Windows GUI\)' "$headers"
for dll in user32 gdi32 gdiplus ole32 shell32 shlwapi winmm; do
  expect "imports $dll.dll" has "\b$dll\.dll\b" "$dlls"
done
allowed=' advapi32.dll gdi32.dll gdiplus.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll shlwapi.dll user32.dll winmm.dll '
stray=""
for dll in $dlls; do [[ "$allowed" == *" $dll "* ]] || stray+=" $dll"; done
expect "no other DLL (C++ runtime linked in)${stray:+, found:$stray}" test -z "$stray"
imports=$(awk 'NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print $3 }' <<<"$headers")
for call in CreateWindowExW RegisterClassW MessageBoxW; do
  expect "wide interface: imports $call" has "^$call\$" "$imports"
done
expect "no narrow window or box calls" lacks '^(CreateWindowExA|MessageBoxA|RegisterClassA|RegisterClassExA|LoadIconA)$' "$imports"
expect "resource ICON_MAIN (icon group)" has '^"ICON_MAIN" 14 /\* RT_GROUP_ICON' "$resources"
expect "resource RTYPE of type BINARYDATA" has '^"RTYPE" "BINARYDATA"' "$resources"
# The icon's sizes: bitmaps of 16, 32 and 48 pixels, which every Windows reads, and one of
# 256 (a 0 in the group's width and height) stored as a PNG, for Explorer's large views.
icon_group=$(awk '/^"ICON_MAIN" 14 /,/^END/' <<<"$resources")
for size in 16:020 32:040 48:060 256:000; do
  octal="\\${size#*:}"
  expect "icon ICON_MAIN holds a ${size%%:*} pixel image" grep -qF "\"$octal$octal\\000\\000\", 1, 32," <<<"$icon_group"
done
large_icon=$(grep -F '"\000\000\000\000", 1, 32,' <<<"$icon_group" | sed -E 's/.*, ([0-9]+)\s*(\/\*.*)?$/\1/')
large_start=$(awk -v id="${large_icon:-none}" '$1 == id && $2 == 3 { getline; getline; print $1; exit }' <<<"$resources")
expect "icon ICON_MAIN's 256 pixel image is a PNG (${large_start:-not found})" test "$large_start" = "0x474e5089L,"
# Every other program of the build, and the portable tests' programs: large-address-aware too.
for program in "$build"/bin/*.exe "$tests_build"/bin/*.exe; do
  [[ -f "$program" ]] || continue
  case "$(basename "$program")" in Plenwick.exe | plenwick_sample.exe) continue ;; esac
  expect "$(basename "$program"): large-address-aware" has '^\s+large address aware$' "$($objdump -p "$program")"
done
# Every translation unit: SSE2 arithmetic for floats (rounding as on x86-64, so pictures
# match the Linux build bit for bit) and a stack realigned where a routine needs 16 bytes
# (Windows promises threads and callbacks only 4).
# The one exception is the SSE2 gate (host/sse2_gate.cpp, compiled for the programs and for
# its probe), which runs before the check is made: compiled without SSE, whatever flags come
# first, and for a plain Pentium.
all_compiles=$(grep -E '"command": "[^"]*i686-w64-mingw32-g(cc|\+\+)' "$build/compile_commands.json" 2>/dev/null)
gate_compiles=$(grep -E -- '-c [^ ]*/host/sse2_gate\.cpp"' <<<"$all_compiles")
compiles=$(grep -vE -- '-c [^ ]*/host/sse2_gate\.cpp"' <<<"$all_compiles")
total=$(grep -c . <<<"$compiles")
flagged=$(grep -- '-msse2' <<<"$compiles" | grep -- '-mfpmath=sse' | grep -- '-mstackrealign' | grep -vc -- '-mno-sse')
expect "all $total other compiles use -msse2 -mfpmath=sse -mstackrealign" test "$total" -gt 0 -a "$flagged" -eq "$total"
gates=$(grep -c . <<<"$gate_compiles")
# The last word of each kind decides: the SSE level, the float unit, the processor.
plain=$(awk '{
    sse = ""; fpmath = ""; arch = ""; mmx = ""
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^-m(no-)?sse/) sse = $i
      if ($i ~ /^-mfpmath=/) fpmath = $i
      if ($i ~ /^-march=/) arch = $i
      if ($i ~ /^-m(no-)?mmx$/) mmx = $i
    }
    if (sse ~ /^-mno-sse/ && fpmath == "-mfpmath=387" && arch == "-march=i586" && mmx == "-mno-mmx") n++
  } END { print n + 0 }' <<<"$gate_compiles")
expect "the SSE2 gate's $gates compiles (host/sse2_gate.cpp) use no SSE: -march=i586 -mno-mmx -mno-sse -mfpmath=387 last" \
  test "$gates" -ge 2 -a "$plain" -eq "$gates"
# The portable libraries' tests are built on base alone: none of them needs a window DLL.
for test in base render disc input pngwrite png_read; do
  program="$tests_build/bin/wine_test_$test.exe"
  test_dlls=$($objdump -p "$program" 2>/dev/null | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | tr '\n' ' ')
  expect "wine_test_$test.exe imports no user32, gdi32 or gdiplus (${test_dlls% })" \
    test -n "$test_dlls" -a -z "$(grep -oE '\b(user32|gdi32|gdiplus)\.dll' <<<"$test_dlls")"
done


# --- imports that 32-bit Windows XP does not have ----------------------------------------
# One name a line (a glob: *_s is every function so named), then the first system that has
# it (its documented minimum client). XP's loader refuses an executable that imports a
# function its DLL lacks ("The procedure entry point ... could not be located"), so every
# one of these must stay out, however it came in (our code, the C++ runtime, the thread
# library). Functions on XP only with a service pack are not listed: XP here means SP3.
newer_than_xp='
GetTickCount64                    Windows Vista
QueryUnbiasedInterruptTime        Windows 7
QueryInterruptTime                Windows 10
QueryInterruptTimePrecise         Windows 10
QueryProcessCycleTime             Windows Vista
QueryThreadCycleTime              Windows Vista
GetSystemTimePreciseAsFileTime    Windows 8
InitializeConditionVariable       Windows Vista
SleepConditionVariableCS          Windows Vista
SleepConditionVariableSRW         Windows Vista
WakeConditionVariable             Windows Vista
WakeAllConditionVariable          Windows Vista
InitializeSRWLock                 Windows Vista
AcquireSRWLockExclusive           Windows Vista
AcquireSRWLockShared              Windows Vista
ReleaseSRWLockExclusive           Windows Vista
ReleaseSRWLockShared              Windows Vista
TryAcquireSRWLockExclusive        Windows 7
TryAcquireSRWLockShared           Windows 7
InitOnceInitialize                Windows Vista
InitOnceExecuteOnce               Windows Vista
InitOnceBeginInitialize           Windows Vista
InitOnceComplete                  Windows Vista
InitializeCriticalSectionEx       Windows Vista
CreateEventExA                    Windows Vista
CreateEventExW                    Windows Vista
CreateMutexExA                    Windows Vista
CreateMutexExW                    Windows Vista
CreateSemaphoreExA                Windows Vista
CreateSemaphoreExW                Windows Vista
CreateWaitableTimerExA            Windows Vista
CreateWaitableTimerExW            Windows Vista
WaitOnAddress                     Windows 8
WakeByAddressSingle               Windows 8
WakeByAddressAll                  Windows 8
InitializeSynchronizationBarrier  Windows 8
EnterSynchronizationBarrier       Windows 8
DeleteSynchronizationBarrier      Windows 8
FlsAlloc                          Windows Vista
FlsGetValue                       Windows Vista
FlsSetValue                       Windows Vista
FlsFree                           Windows Vista
CreateThreadpool                  Windows Vista
CreateThreadpoolWork              Windows Vista
SubmitThreadpoolWork              Windows Vista
WaitForThreadpoolWorkCallbacks    Windows Vista
CloseThreadpoolWork               Windows Vista
TrySubmitThreadpoolCallback       Windows Vista
CreateThreadpoolTimer             Windows Vista
SetThreadpoolTimer                Windows Vista
CreateThreadpoolWait              Windows Vista
SetThreadpoolWait                 Windows Vista
GetFileInformationByHandleEx      Windows Vista
SetFileInformationByHandle        Windows Vista
GetFinalPathNameByHandleA         Windows Vista
GetFinalPathNameByHandleW         Windows Vista
OpenFileById                      Windows Vista
ReOpenFile                        Windows Vista
CreateSymbolicLinkA               Windows Vista
CreateSymbolicLinkW               Windows Vista
CreateFile2                       Windows 8
CopyFile2                         Windows 8
FindFirstFileNameW                Windows Vista
FindFirstStreamW                  Windows Vista
GetVolumeInformationByHandleW     Windows Vista
CancelIoEx                        Windows Vista
CancelSynchronousIo               Windows Vista
GetQueuedCompletionStatusEx       Windows Vista
SetFileCompletionNotificationModes Windows Vista
GetErrorMode                      Windows Vista
GetThreadErrorMode                Windows 7
SetThreadErrorMode                Windows 7
GetCurrentProcessorNumber         Windows Vista
GetCurrentProcessorNumberEx       Windows 7
GetLogicalProcessorInformationEx  Windows 7
GetActiveProcessorCount           Windows 7
GetActiveProcessorGroupCount      Windows 7
GetMaximumProcessorCount          Windows 7
GetThreadGroupAffinity            Windows 7
SetThreadGroupAffinity            Windows 7
GetNumaNodeProcessorMaskEx        Windows 7
QueryFullProcessImageNameA        Windows Vista
QueryFullProcessImageNameW        Windows Vista
InitializeProcThreadAttributeList Windows Vista
UpdateProcThreadAttribute         Windows Vista
CreateRemoteThreadEx              Windows 7
SetThreadDescription              Windows 10
GetThreadDescription              Windows 10
GetProcessMitigationPolicy        Windows 8
SetProcessMitigationPolicy        Windows 8
Wow64DisableWow64FsRedirection    Windows Vista
Wow64RevertWow64FsRedirection     Windows Vista
RegisterApplicationRestart        Windows Vista
GetLocaleInfoEx                   Windows Vista
LCMapStringEx                     Windows Vista
CompareStringEx                   Windows Vista
CompareStringOrdinal              Windows Vista
FindNLSStringEx                   Windows Vista
GetUserDefaultLocaleName          Windows Vista
GetSystemDefaultLocaleName        Windows Vista
LocaleNameToLCID                  Windows Vista
LCIDToLocaleName                  Windows Vista
IsValidLocaleName                 Windows Vista
EnumSystemLocalesEx               Windows Vista
ResolveLocaleName                 Windows 7
GetDateFormatEx                   Windows Vista
GetTimeFormatEx                   Windows Vista
GetNumberFormatEx                 Windows Vista
GetCurrencyFormatEx               Windows Vista
GetUserPreferredUILanguages       Windows Vista
GetThreadPreferredUILanguages     Windows Vista
SetThreadPreferredUILanguages     Windows Vista
SetDefaultDllDirectories          Windows 8 (7 only with an update)
AddDllDirectory                   Windows 8 (7 only with an update)
RemoveDllDirectory                Windows 8 (7 only with an update)
RegGetValueA                      Windows Vista
RegGetValueW                      Windows Vista
RegDeleteTreeA                    Windows Vista
RegDeleteTreeW                    Windows Vista
RegCopyTreeW                      Windows Vista
RegSetKeyValueW                   Windows Vista
RegDeleteKeyValueW                Windows Vista
RegLoadMUIStringW                 Windows Vista
RegDeleteKeyExA                   Windows Vista
RegDeleteKeyExW                   Windows Vista
EventRegister                     Windows Vista
EventWrite                        Windows Vista
EventUnregister                   Windows Vista
SetProcessDPIAware                Windows Vista
IsProcessDPIAware                 Windows Vista
SetProcessDpiAwareness            Windows 8.1
GetProcessDpiAwareness            Windows 8.1
GetDpiForMonitor                  Windows 8.1
SetProcessDpiAwarenessContext     Windows 10
SetThreadDpiAwarenessContext      Windows 10
GetDpiForWindow                   Windows 10
GetDpiForSystem                   Windows 10
GetSystemMetricsForDpi            Windows 10
AdjustWindowRectExForDpi          Windows 10
EnableNonClientDpiScaling         Windows 10
LogicalToPhysicalPoint            Windows Vista
PhysicalToLogicalPoint            Windows Vista
ChangeWindowMessageFilter         Windows Vista
ChangeWindowMessageFilterEx       Windows 7
AddClipboardFormatListener        Windows Vista
RemoveClipboardFormatListener     Windows Vista
ShutdownBlockReasonCreate         Windows Vista
ShutdownBlockReasonDestroy        Windows Vista
RegisterPowerSettingNotification  Windows Vista
RegisterTouchWindow               Windows 7
GetTouchInputInfo                 Windows 7
GetGestureInfo                    Windows 7
SetGestureConfig                  Windows 7
GetPointerInfo                    Windows 8
EnableMouseInPointer              Windows 8
SetWindowDisplayAffinity          Windows 7
CalculatePopupWindowPosition      Windows 7
QueryDisplayConfig                Windows 7
GetDisplayConfigBufferSizes       Windows 7
SHGetKnownFolderPath              Windows Vista
SHCreateItemFromParsingName       Windows Vista
SHGetStockIconInfo                Windows Vista
SetCurrentProcessExplicitAppUserModelID Windows 7
CoGetApartmentType                Windows 7
GdipBitmapConvertFormat           Windows Vista (GDI+ 1.1)
GdipInitializePalette             Windows Vista (GDI+ 1.1)
GdipCreateEffect                  Windows Vista (GDI+ 1.1)
GdipBitmapApplyEffect             Windows Vista (GDI+ 1.1)
GdipBitmapCreateApplyEffect       Windows Vista (GDI+ 1.1)
GdipDrawImageFX                   Windows Vista (GDI+ 1.1)
GdipBitmapGetHistogram            Windows Vista (GDI+ 1.1)
GdipImageSetAbort                 Windows Vista (GDI+ 1.1)
inet_pton                         Windows Vista
inet_ntop                         Windows Vista
InetPtonW                         Windows Vista
InetNtopW                         Windows Vista
WSAPoll                           Windows Vista
*_s                               Windows Vista (the secure C runtime; XP'"'"'s msvcrt.dll has none of it)
_fseeki64                         Windows Vista (msvcrt.dll)
_ftelli64                         Windows Vista (msvcrt.dll)
_get_errno                        Windows Vista (msvcrt.dll)
_set_errno                        Windows Vista (msvcrt.dll)
_set_invalid_parameter_handler    Windows Vista (msvcrt.dll)
_get_invalid_parameter_handler    Windows Vista (msvcrt.dll)
_configthreadlocale               Windows Vista (msvcrt.dll)
_create_locale                    Windows Vista (msvcrt.dll)
_free_locale                      Windows Vista (msvcrt.dll)
_get_current_locale               Windows Vista (msvcrt.dll)
_set_output_format                Windows Vista (msvcrt.dll)
__stdio_common_*                  Windows 10 (the universal C runtime)
'
# DLLs a 32-bit XP system does not have (a glob a line, then the first system that has it).
dlls_newer_than_xp='
api-ms-win-*.dll                  Windows 7 (an API set)
ext-ms-win-*.dll                  Windows 8 (an API set)
ucrtbase.dll                      Windows 10 (the universal C runtime)
vcruntime*.dll                    no system (the Visual C++ runtime)
msvcp1*.dll                       no system (the Visual C++ runtime)
kernelbase.dll                    Windows 7
dwmapi.dll                        Windows Vista
shcore.dll                        Windows 8.1
bcrypt.dll                        Windows Vista
ncrypt.dll                        Windows Vista
propsys.dll                       Windows Vista
dxgi.dll                          Windows Vista
d3d10*.dll                        Windows Vista
d3d11.dll                         Windows 7
d2d1.dll                          Windows 7
dwrite.dll                        Windows 7
dcomp.dll                         Windows 8
combase.dll                       Windows 8
mfplat.dll                        Windows Vista
wevtapi.dll                       Windows Vista
'
# "<dll> <function>" for every import, lower-case DLL names; an import by number is "#<n>".
import_list() {
  $objdump -p "$1" | awk '
    /^[ \t]*DLL Name:/ { dll = tolower($3); next }
    /^PE File|^The / { dll = "" }
    dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ {
      print dll, ($3 == "<none>" ? "#" $2 : $3)
    }'
}
# Prints "<dll> <function>: <system>" for each import in the table above.
newer_imports() {
  awk -v functions="$newer_than_xp" -v libraries="$dlls_newer_than_xp" '
    function load(text, names, since,   lines, n, i, fields) {
      n = split(text, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (split(lines[i], fields, " ") < 2) continue
        names[++names[0]] = glob(fields[1])
        since[names[0]] = substr(lines[i], index(lines[i], fields[2]))
      }
    }
    function glob(pattern) {
      gsub(/[.]/, "[.]", pattern)
      gsub(/[*]/, ".*", pattern)
      return "^" pattern "$"
    }
    BEGIN { load(functions, fn, fnSince); load(libraries, lib, libSince) }
    {
      for (i = 1; i <= lib[0]; i++)
        if ($1 ~ lib[i]) { print $1 ": " libSince[i]; break }
      for (i = 1; i <= fn[0]; i++)
        if ($2 ~ fn[i]) { print $1 " " $2 ": " fnSince[i]; break }
    }' | sort -u
}
imports_of() {  # prints the import list, one DLL a line, and checks it against the tables
  local program=$1 name list newer
  name=$(basename "$program")
  list=$(import_list "$program")
  echo "check-exe: $name imports:"
  awk '{ names[$1] = names[$1] " " $2 } END { for (dll in names) print dll ":" names[dll] }' <<<"$list" |
    sort | awk '{  # wrapped at 100 columns, the continuation lines indented
      line = "    " $1
      for (i = 2; i <= NF; i++) {
        if (length(line) + 1 + length($i) > 100) { print line; line = "       " }
        line = line " " $i
      }
      print line
    }'
  newer=$(newer_imports <<<"$list")
  expect "$name imports nothing newer than Windows XP${newer:+, found: $(tr '\n' ';' <<<"$newer" | sed 's/;$//; s/;/; /g')}" test -z "$newer"
}

# --- what a Windows user trusts: header, entry gate, manifest, version information --------
version=$(tr -d ' \r\n' <"$build/version.txt" 2>/dev/null)
[[ -n "$version" ]] || version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
version_commas=$(awk -F. '{ printf "%d, %d, %d, %d", $1, $2, $3, $4 }' <<<"$version")
# The gate compiled into the programs and its probe's copy: no SSE, no MMX and no cmov (the
# Pentium has none of them) anywhere in their code.
gate_objects=$(find "$build" -name 'sse2_gate.cpp.obj' 2>/dev/null | sort)
plain_x86_code() {  # fails, printing the offending lines, on an instruction a Pentium lacks
  ! grep -E '%x?mm[0-9]|%ymm|\bcmov|\bfcmov|\bfcomip?\b|\bfucomip?\b' <<<"$1"
}

# The manifest's text, without its comments (so that a comment never passes for an element).
manifest_of() {
  awk '/^1 24 /{ inside = 1; next } inside && /^END/{ exit } inside && /^  "/' <<<"$1" |
    sed 's/^  "//; s/"$//; s/""/"/g; s/\\n$//' | perl -0pe 's/<!--.*?-->//gs'
}

# program_checks <program> <product name> [<version> [<copyright text, a pattern>]]: the
# version is the build's and the copyright names the MIT licence unless given.
program_checks() {
  local program=$1 product=$2 name headers resources manifest entry symbol next code
  local version=${3:-$version} copyright=${4:-MIT licen[cs]e} version_commas
  version_commas=$(awk -F. '{ printf "%d, %d, %d, %d", $1, $2, $3, $4 }' <<<"$version")
  name=$(basename "$program")
  if [[ ! -f "$program" ]]; then
    expect "$name was built" test -f "$program"
    return
  fi
  headers=$($objdump -p "$program")
  resources=$($windres -i "$program" -O rc 2>&1)
  local os sub
  os=$(awk '/^MajorOSystemVersion/{ a = $2 } /^MinorOSystemVersion/{ b = $2 } END { print a "." b }' <<<"$headers")
  sub=$(awk '/^MajorSubsystemVersion/{ a = $2 } /^MinorSubsystemVersion/{ b = $2 } END { print a "." b }' <<<"$headers")
  expect "$name: large-address-aware (4 GB of addresses on 64-bit Windows)" \
    has '^\s+large address aware$' "$headers"
  expect "$name: OS version $os and subsystem version $sub are at most 5.1 (XP's loader takes it)" \
    awk -v a="$os" -v b="$sub" 'BEGIN { split(a, x, "."); split(b, y, ".");
      exit !(x[1] * 100 + x[2] <= 501 && y[1] * 100 + y[2] <= 501) }'
  expect "$name: both versions are XP's 5.1 (a later system sees an XP-era program)" \
    test "$os" = 5.1 -a "$sub" = 5.1

  # The entry point is the SSE2 gate: its code, from the entry to the next symbol, uses no
  # SSE, asks the processor and hands over to the C runtime's own entry.
  local base rva
  base=$(awk '/^ImageBase/{ print $2 }' <<<"$headers")
  rva=$(awk '/^AddressOfEntryPoint/{ print $2 }' <<<"$headers")
  entry=$(printf '%08x' $((16#${base:-0} + 16#${rva:-0})))
  # Addresses compare as text (same width, lower-case hex): as numbers, awk would read one
  # like 00401e60 as 401 times ten to the 60th.
  symbol=$(i686-w64-mingw32-nm -n "$program" | awk -v at="$entry" '$1 "" == at "" && $2 ~ /^[Tt]$/ && $3 !~ /^[.]/ { print $3; exit }')
  expect "$name: the entry point is the SSE2 gate (_PlenwickEntry, found: ${symbol:-no symbol at 0x$entry})" \
    test "$symbol" = _PlenwickEntry
  next=$(i686-w64-mingw32-nm -n "$program" | awk -v at="$entry" 'NF == 3 && $1 "" > at "" { print $1; exit }')
  code=$($objdump -d --start-address="0x$entry" --stop-address="0x${next:-$entry}" "$program" 2>/dev/null |
    grep -E '^ +[0-9a-f]+:')
  expect "$name: the gate asks for SSE2 and then jumps to the C runtime's WinMainCRTStartup" \
    eval 'grep -q "<_IsProcessorFeaturePresent@4>" <<<"$code" && grep -qE "jmp +[0-9a-f]+ <_WinMainCRTStartup>" <<<"$code"'
  expect "$name: the gate's code has no SSE instruction (no xmm register)" \
    eval 'test -n "$code" && plain_x86_code "$code"'

  manifest=$(manifest_of "$resources")
  expect "$name: manifest resource (RT_MANIFEST, id 1)" test -n "$manifest"
  expect "$name: manifest asks to run asInvoker" \
    has '<requestedExecutionLevel level="asInvoker"' "$manifest"
  local id os_name
  for id in Vista:e2011457-1546-43c5-a5fe-008deee3d3f0 7:35138b9a-5d96-4fbd-8e2d-a2440225f93a \
            8:4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 8.1:1f676c76-80e1-4239-95bb-83d0f6d0da78 \
            10/11:8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    os_name=${id%%:*}
    expect "$name: manifest names Windows $os_name as supported" has "<supportedOS Id=\"\\{${id#*:}\\}\"/>" "$manifest"
  done
  expect "$name: manifest depends on Common Controls 6" \
    eval 'tr "\n" " " <<<"$manifest" | grep -qE "<dependentAssembly>\s*<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" processorArchitecture=\"(x86|\*)\" publicKeyToken=\"6595b64144ccf1df\""'
  expect "$name: manifest is longPathAware" \
    has '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "$manifest"
  expect "$name: manifest claims no DPI awareness" lacks '<dpiAware|<dpiAwareness' "$manifest"

  expect "$name: version information $version_commas (the project's ${version:-unknown version})" \
    eval 'test -n "$version" && has "^ FILEVERSION $version_commas\$" "$resources" && has "^ PRODUCTVERSION $version_commas\$" "$resources"'
  local field
  for field in "ProductName:$product" "ProductVersion:$version" "FileVersion:$version" \
               "OriginalFilename:$name" "InternalName:${name%.exe}"; do
    expect "$name: version information's ${field%%:*} is \"${field#*:}\"" \
      has "^ +VALUE \"${field%%:*}\", \"${field#*:}\"\$" "$resources"
  done
  expect "$name: version information has a FileDescription" has '^ +VALUE "FileDescription", "[^"]+"$' "$resources"
  expect "$name: version information's LegalCopyright says \"$copyright\"" \
    has "^ +VALUE \"LegalCopyright\", \"[^\"]*$copyright" "$resources"
  expect "$name: version information is US English, Unicode (040904B0)" has '^ +BLOCK "040904B0"$' "$resources"

  imports_of "$program"
}
program_checks "$exe" Plenwick
expect "Plenwick.exe: FileDescription says what the converter does" \
  has '^ +VALUE "FileDescription", "Turns every PNG of a folder into a seamless 2 x 2 mirror tile"$' "$resources"
program_checks "$build/bin/plenwick_sample.exe" Plenwick
# The screensaver example, a project of its own (examples/saver, version 1.0) made with
# plenwick_add_program(saver ... SCREENSAVER): a .scr, whose version information names the
# .scr, never an .exe.
saver_scr="$build/examples/saver/saver.scr"
program_checks "$saver_scr" saver 1.0 "the saver authors"
expect "saver.scr: no saver.exe beside it" test ! -e "$build/examples/saver/saver.exe"
expect "saver.scr: no \".exe\" in its version information" \
  lacks '^ +VALUE "[A-Za-z]+", "[^"]*\.exe"$' "$($windres -i "$saver_scr" -O rc 2>&1)"
expect "the SSE2 gate's objects were found (${gate_objects//$'\n'/, })" test -n "$gate_objects"
for object in $gate_objects; do
  expect "${object#"$build"/}: no SSE, MMX or cmov in any of its code" \
    plain_x86_code "$($objdump -d "$object" | grep -E '^ +[0-9a-f]+:')"
done

echo "check-exe: $passed passed, $failed failed"
((failed == 0))
