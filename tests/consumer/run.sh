#!/usr/bin/env bash
# Builds the consumer project (tests/consumer) the two ways another project takes the
# framework, and runs what it can:
#   - the README's template is the one in template/, line for line;
#   - add_subdirectory of the tree: only the framework's libraries come with it (no test,
#     benchmark, example or converter);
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
    /^<!-- tests\/consumer\/.* -->$/ { file = $2; next }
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
for file in template/CMakeLists.txt template/bounce.cpp; do
  if ! grep -qxF "tests/consumer/$file" <<<"$shown"; then
    same=0; fail "the README does not show tests/consumer/$file"
  elif ! diff "$blocks/tests_consumer_${file//\//_}" "$root/tests/consumer/$file" >"$blocks/diff"; then
    same=0; fail "the README's tests/consumer/$file differs from the file" "$(head -20 "$blocks/diff")"
  fi
done
((same)) && pass "the README's template is template/CMakeLists.txt and template/bounce.cpp as they are"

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

# --- add_subdirectory of the tree -------------------------------------------------------
tree="$out/tree"
rm -rf "$tree"
if logged "tree: configure" "$out/tree-configure.log" \
     cmake -S "$root/tests/consumer" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
     "${options[@]}" -DPLENWICK_TREE="$root"; then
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
    pass "tree: the consumer builds (Bounce$exe, consumer_check$exe)"
    if [[ "$system" == linux ]]; then
      run_check tree "$tree"
      run_template tree "$tree"
    fi
  fi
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
        include/compat/gdiplus/resource_table.h \
        include/compat/include/win32/base.h lib/libplenwick_compat.a lib/libplenwick_compat_main.a; do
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
    if [[ "$system" == linux ]]; then
      run_check installed "$installed"
      run_template installed "$installed"
    fi
  fi
fi

echo "consumer ($system): $passed passed, $failed failed"
((failed == 0))
