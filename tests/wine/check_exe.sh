#!/usr/bin/env bash
# Checks what the Windows build of Plenwick is made of, without running it:
# a 32-bit GUI-subsystem executable that speaks the wide interface, imports only the
# system DLLs it is meant to (no C++ runtime or thread DLL: those are linked in), and
# carries the icon group ICON_MAIN and the glyph sheet RTYPE of type BINARYDATA; and that the
# portable libraries' test programs need no window DLL.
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
# Every translation unit: SSE2 arithmetic for floats (rounding as on x86-64, so pictures
# match the Linux build bit for bit) and a stack realigned where a routine needs 16 bytes
# (Windows promises threads and callbacks only 4).
compiles=$(grep -E '"command": "[^"]*i686-w64-mingw32-g(cc|\+\+)' "$build/compile_commands.json" 2>/dev/null)
total=$(grep -c . <<<"$compiles")
flagged=$(grep -- '-msse2' <<<"$compiles" | grep -- '-mfpmath=sse' | grep -c -- '-mstackrealign')
expect "all $total compiles use -msse2 -mfpmath=sse -mstackrealign" test "$total" -gt 0 -a "$flagged" -eq "$total"
# The portable libraries' tests are built on base alone: none of them needs a window DLL.
for test in base render disc input; do
  program="$tests_build/bin/wine_test_$test.exe"
  test_dlls=$($objdump -p "$program" 2>/dev/null | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | tr '\n' ' ')
  expect "wine_test_$test.exe imports no user32, gdi32 or gdiplus (${test_dlls% })" \
    test -n "$test_dlls" -a -z "$(grep -oE '\b(user32|gdi32|gdiplus)\.dll' <<<"$test_dlls")"
done

echo "check-exe: $passed passed, $failed failed"
((failed == 0))
