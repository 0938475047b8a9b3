#!/usr/bin/env bash
# Builds the consumer project (tests/consumer) the two ways another project takes the
# framework, and runs what it can:
#   - the README's template is the one in template/, and its screensaver examples/saver/,
#     line for line;
#   - add_subdirectory of the tree: only the framework's libraries come with it (no test,
#     benchmark, example or converter), and of them only what the programs link is built;
#     configured with no build type its libraries are compiled optimised, with Debug they
#     stay debuggable (the compile commands, configured only);
#   - for Windows, the tree's consumer builds with libdeflate's source pointed at an empty
#     folder (neither program writes a PNG file), and with the check program linked to the
#     PNG writer its configure stops with a message naming that program;
#   - cmake --install of the framework's build into a prefix of its own: the headers, the
#     libraries, the package configuration, the resource tools and files, with no path of
#     the tree or its build left in them; find_package(Plenwick) from the consumer, every
#     installed header compiling on its own;
#   - on Linux, for both: the check program, without a display, with standard input at its
#     end and a time limit, saves its frame (the right size, the pixels it drew) and ends
#     with exit code 0; the template program runs until it is told to close.
# The Windows programs are only built here; tests/wine/parts/consumer.sh runs them.
#
#   tests/consumer/run.sh linux <Linux build folder>
#   tests/consumer/run.sh windows <Windows build folder>
#
# The framework's build folder must be built (its own configuration, any options); the
# consumer's builds go to "<build folder>-consumer" (tree/, prefix/, installed/, the runs in
# run-tree/ and run-installed/, the logs beside them). Exit code 0
# when every check passed, 1 when one failed.
set -uo pipefail
system=${1:?linux or windows}
build=$(cd "${2:?the build folder of the framework}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$build-consumer"
mkdir -p "$out"
source "$root/tests/support/checks.sh"
source "$root/tests/consumer/frame.sh"

case "$system" in
  linux) options=() ;;
  windows) options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake") ;;
  *) echo "consumer: the system is linux or windows, not '$system'"; exit 1 ;;
esac
exe=""
[[ "$system" == windows ]] && exe=.exe
jobs=(-j 8)

# Runs a command with its output in a log; on failure the log's end is the detail.
logged() {  # <what> <log> <command...>
  local what=$1 log=$2
  shift 2
  if "$@" >"$log" 2>&1; then
    return 0
  fi
  fail "$what" "$(tail -25 "$log")"
  return 1
}

# --- the README shows the template's files as they are -----------------------------------
# Each "<!-- tests/consumer/... -->" line of the README is followed by a fenced block that
# must equal that file.
readme_blocks() {
  awk '
    /^<!-- (tests\/consumer|examples\/saver)\/.* -->$/ { file = $2; next }
    file != "" && /^```/ && !inside { inside = 1; text = ""; next }
    inside && /^```$/ {
      name = file; gsub(/\//, "_", name); print file; printf "%s", text > (dir "/" name)
      inside = 0; file = ""; next
    }
    inside { text = text $0 "\n" }
  ' dir="$1" "$root/README.md"
}
blocks=$(mktemp -d /tmp/plenwick-consumer-readme.XXXXXX)
trap 'rm -rf "$blocks"' EXIT
shown=$(readme_blocks "$blocks")
same=1
for file in tests/consumer/template/CMakeLists.txt tests/consumer/template/bounce.cpp \
            examples/saver/CMakeLists.txt examples/saver/saver.cpp; do
  if ! grep -qxF "$file" <<<"$shown"; then
    same=0; fail "the README does not show $file"
  elif ! diff "$blocks/${file//\//_}" "$root/$file" >"$blocks/diff"; then
    same=0; fail "the README's $file differs from the file" "$(head -20 "$blocks/diff")"
  fi
done
((same)) && pass "the README's template and screensaver are tests/consumer/template/ and examples/saver/ as they are"

# --- the screensaver -------------------------------------------------------------------
# plenwick_add_program(saver ... SCREENSAVER): on Linux the executable saver; for Windows
# saver.scr and no saver.exe, its version information naming saver.scr.
check_saver() {  # <name> <consumer build>
  local name=$1 folder=$2/saver
  if [[ "$system" == linux ]]; then
    if [[ -x "$folder/saver" ]]; then
      pass "$name: the screensaver is the executable saver"
    else
      fail "$name: no executable $folder/saver"
    fi
    return
  fi
  local info
  info=$(i686-w64-mingw32-windres -i "$folder/saver.scr" -O rc 2>&1)
  if [[ ! -f "$folder/saver.scr" || -e "$folder/saver.exe" ]]; then
    fail "$name: the screensaver is not saver.scr alone" "$(ls "$folder" 2>&1)"
  elif ! grep -qE '^ +VALUE "OriginalFilename", "saver\.scr"$' <<<"$info" ||
       ! grep -qE '^ +VALUE "InternalName", "saver\.scr"$' <<<"$info" ||
       grep -qE '^ +VALUE "[A-Za-z]+", "[^"]*\.exe"$' <<<"$info"; then
    fail "$name: saver.scr's version information does not name saver.scr" \
      "$(grep -E '^ +VALUE' <<<"$info")"
  else
    pass "$name: the screensaver is saver.scr, its version information naming saver.scr"
  fi
}

# --- runs on Linux ----------------------------------------------------------------------
# The check program in a folder of its own, with no display, no standard input and a time
# limit; its frame must have its size and the pixels it drew (see check/check.cpp).
run_check() {  # <name> <consumer build>
  local name=$1 consumer=$2 folder="$out/run-$1"
  rm -rf "$folder" && mkdir -p "$folder"
  (cd "$folder" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    timeout 60 "$consumer/bin/consumer_check" </dev/null >log 2>&1)
  local code=$?
  if [[ "$code" != 0 ]]; then
    fail "$name: the check program ended with exit code $code" "$(tail -10 "$folder/log")"
    return
  fi
  local result
  if result=$("$consumer/bin/frame_check" "$folder/consumer_frame.png" "${consumer_frame[@]}" 2>&1); then
    pass "$name: the check program saved its 200 x 120 frame with what it drew, exit code 0"
  else
    fail "$name: the saved frame" "$result" "$(tail -5 "$folder/log")"
  fi
}

# The template program runs (a second, without a display) until the close that SIGTERM
# stands for ends it.
run_template() {  # <name> <consumer build>
  local name=$1 consumer=$2 folder="$out/run-$1"
  (cd "$folder" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    "$consumer/template/Bounce" </dev/null >bounce.log 2>&1) &
  local pid=$!
  sleep 1
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    fail "$name: the template program ended by itself (exit code $?)" "$(tail -5 "$folder/bounce.log")"
    return
  fi
  kill -TERM "$pid"
  if wait_for "$pid" 10; then
    pass "$name: the template program runs until it is closed"
  else
    fail "$name: the template program did not end on its close"
  fi
}

# --- what the framework's code is compiled with, by the consumer's build type -----------
# Configured only (nothing is built), the compile commands say it: with no build type
# (CMake's default, no -O at all) the framework's libraries are optimised while the
# consumer's own sources keep the empty type; with Debug both stay debuggable.
build_type_check() {  # <name> <framework rule> <consumer rule> <cmake option...>
  local name=$1 framework=$2 consumer=$3 folder="$out/$1"
  shift 3
  rm -rf "$folder"
  logged "$name: configure" "$out/$name-configure.log" \
    cmake -S "$root/tests/consumer" -B "$folder" -G Ninja "$@" "${options[@]}" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DPLENWICK_TREE="$root" || return
  local result
  if result=$(python3 "$root/tests/consumer/compile_levels.py" "$folder/compile_commands.json" \
                "$root" "$framework" "$consumer" 2>&1); then
    pass "$name: $result"
  else
    fail "$name: what the sources are compiled with" "$result"
  fi
  rm -rf "$folder"
}
build_type_check tree-no-build-type optimised none
build_type_check tree-debug debug debug -DCMAKE_BUILD_TYPE=Debug

# --- add_subdirectory of the tree -------------------------------------------------------
# Neither program writes a PNG file: for Windows the tree's libdeflate source is pointed at
# an empty folder, which the build must never need, and no object of the PNG writer or of
# libdeflate is built there.
tree="$out/tree"
rm -rf "$tree"
no_deflate=()
if [[ "$system" == windows ]]; then
  rm -rf "$out/no-libdeflate" && mkdir -p "$out/no-libdeflate"
  no_deflate=(-DPLENWICK_LIBDEFLATE_SOURCE="$out/no-libdeflate")
fi
if logged "tree: configure" "$out/tree-configure.log" \
     cmake -S "$root/tests/consumer" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
     "${options[@]}" "${no_deflate[@]}" -DPLENWICK_TREE="$root"; then
  extra=""
  for dir in tests bench app examples; do
    [[ -d "$tree/plenwick/$dir" ]] && extra+=" $dir"
  done
  if [[ -z "$extra" ]]; then
    pass "tree: add_subdirectory brings the framework's libraries only"
  else
    fail "tree: add_subdirectory also configured:$extra"
  fi
  if logged "tree: build" "$out/tree-build.log" cmake --build "$tree" "${jobs[@]}"; then
    without=""
    ((${#no_deflate[@]})) && without=" without libdeflate's source"
    pass "tree: the consumer builds (Bounce$exe, consumer_check$exe)$without"
    check_saver tree "$tree"
    # (On Linux compat's PNG encoder is the writer, so every program links it there.)
    if [[ "$system" == windows ]]; then
      unlinked=$(find "$tree/plenwick" \( -path '*/plenwick_pngwrite.dir/*' -o -path '*/plenwick_libdeflate.dir/*' \) \
                   \( -name '*.o' -o -name '*.obj' \) | wc -l)
      if [[ ! -d "$tree/plenwick/pngwrite" ]]; then
        fail "tree: no build folder of the PNG writer to look into ($tree/plenwick/pngwrite)"
      elif ((unlinked == 0)); then
        pass "tree: nothing of the PNG writer or libdeflate built for programs that write no PNG"
      else
        fail "tree: $unlinked objects of the PNG writer or libdeflate built, which neither program links"
      fi
    fi
    if [[ "$system" == linux ]]; then
      run_check tree "$tree"
      run_template tree "$tree"
    fi
  fi
fi

# A program that links the PNG writer needs libdeflate's source for Windows: without it the
# configure stops, naming the program and how to fetch the source (configured only).
if [[ "$system" == windows ]]; then
  writer="$out/tree-writer"
  rm -rf "$writer"
  if cmake -S "$root/tests/consumer" -B "$writer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
       "${options[@]}" "${no_deflate[@]}" -DCONSUMER_PNG_WRITER=ON -DPLENWICK_TREE="$root" \
       >"$out/tree-writer.log" 2>&1; then
    fail "tree-writer: the configure of a program on the PNG writer passed without libdeflate's source"
  elif ! grep -q "consumer_check" "$out/tree-writer.log" ||
       ! grep -q "scripts/fetch_sources.sh" "$out/tree-writer.log"; then
    fail "tree-writer: the error names neither the program that needs libdeflate nor how to fetch it" \
      "$(grep -A8 'CMake Error' "$out/tree-writer.log" | head -12)"
  else
    pass "tree-writer: without libdeflate's source the configure stops, naming consumer_check and scripts/fetch_sources.sh"
  fi
  rm -rf "$writer"
fi

# --- installed, found with find_package -------------------------------------------------
prefix="$out/prefix"
installed="$out/installed"
rm -rf "$prefix" "$installed"
if logged "install" "$out/install.log" cmake --install "$build" --prefix "$prefix"; then
  missing=""
  for file in include/host/host.h include/host/program.h include/render/viewport.h \
      include/sprite/font.h include/imageio/imageio.h include/input/input.h include/base/memory.h \
      share/plenwick/cmake/PlenwickConfig.cmake \
      share/plenwick/cmake/PlenwickConfigVersion.cmake share/plenwick/cmake/PlenwickResources.cmake \
      share/plenwick/cmake/PlenwickResourcesGenerate.cmake share/plenwick/cmake/PlenwickWindows.cmake \
      share/plenwick/cmake/PlenwickProgram.cmake share/plenwick/cmake/mingw-i686.cmake \
      share/plenwick/resources/glyphs.gif share/plenwick/resources/icon.ico \
      share/plenwick/resources/windows/program.manifest.in \
      share/plenwick/resources/windows/program.rc.in lib/libplenwick_host.a lib/libplenwick_base.a \
      lib/libplenwick_pngwrite.a include/pngwrite/pngwrite.h lib/libplenwick_sync.a \
      include/sync/sync.h; do
    [[ -f "$prefix/$file" ]] || missing+=" $file"
  done
  if [[ "$system" == linux ]]; then
    for file in include/compat/include/windows.h include/compat/include/gdiplus.h \
        include/compat/win32/resource_table.h \
        include/compat/include/win32/base.h lib/libplenwick_compat.a lib/libplenwick_compat_win32.a \
        lib/libplenwick_compat_main.a; do
      [[ -f "$prefix/$file" ]] || missing+=" $file"
    done
  else
    for file in lib/libplenwick_entry.a lib/libplenwick_libdeflate.a share/plenwick/host/sse2_gate.cpp; do
      [[ -f "$prefix/$file" ]] || missing+=" $file"
    done
    [[ -e "$prefix/include/compat" && -n "$(ls "$prefix/include/compat/include" 2>/dev/null)" ]] &&
      missing+=" (compat's platform headers, which the Windows build must not install)"
  fi
  if [[ -z "$missing" ]]; then
    pass "install: headers, libraries, package configuration, resource tools, glyph sheet, icon and Windows templates"
  else
    fail "install: missing$missing"
  fi
  if [[ ! -d "$prefix/share/plenwick/cmake" ]]; then
    fail "install: no package configuration to look into"
  elif leftover=$(grep -rlF -e "$root" -e "$build" "$prefix/share/plenwick/cmake"); then
    fail "install: the package names the tree or its build" "$leftover"
  else
    pass "install: the package names no path of the tree or its build"
  fi

  # The installed toolchain file, and the package by its folder: the cross build finds
  # packages only under the toolchain's own root otherwise.
  found=(-DCMAKE_PREFIX_PATH="$prefix")
  [[ "$system" == windows ]] && found=(-DCMAKE_TOOLCHAIN_FILE="$prefix/share/plenwick/cmake/mingw-i686.cmake"
                                       -DPlenwick_DIR="$prefix/share/plenwick/cmake")
  if logged "installed: configure" "$out/installed-configure.log" \
       cmake -S "$root/tests/consumer" -B "$installed" -G Ninja -DCMAKE_BUILD_TYPE=Release "${found[@]}" &&
     logged "installed: build" "$out/installed-build.log" cmake --build "$installed" "${jobs[@]}"; then
    headers=$(find "$installed/CMakeFiles/installed_headers.dir" -name '*.o' -o -name '*.obj' | wc -l)
    pass "installed: find_package(Plenwick) and the consumer builds; $headers installed headers compile on their own"
    check_saver installed "$installed"
    if [[ "$system" == linux ]]; then
      run_check installed "$installed"
      run_template installed "$installed"
    fi
  fi
fi

echo "consumer ($system): $passed passed, $failed failed"
((failed == 0))
