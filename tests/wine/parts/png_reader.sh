# The converter's PNG reader on Windows, sourced by run.sh:
#   - its tests as a Windows program read the PNG conformance suite to the pixels the Linux
#     build's image library gives (dumped by png_reference), refuse the same damaged files,
#     and keep the size rule and the memory reasons;
#   - converting 3 PNGs decodes no picture through GDI+: a trace of the run counts one call
#     of its decoder (GdipCreateBitmapFromStream or ...FromFile), the font's.
suite="$root/build-deps/fixtures/pngsuite"
reader_test="$windows_tests_build/bin/wine_test_png_read.exe"
if [[ ! -f "$reader_test" ]]; then
  fail "PNG reader: $reader_test was not built (no GoogleTest sources?)"
elif [[ ! -d "$suite" ]]; then
  fail "PNG reader: the conformance suite is missing ($suite: scripts/setup.sh unpacks it)"
elif ! "$linux_build/wine/png_reference" "$suite" "$work/png-reference" >"$work/png-reference.log" 2>&1; then
  fail "PNG reader: the Linux build's reference pixels" "$(cat "$work/png-reference.log")"
else
  PLENWICK_PNG_SUITE="Z:$suite" PLENWICK_PNG_REFERENCE="Z:$work/png-reference" \
    wine "$reader_test" --gtest_brief=1 >"$work/test_png_read.log" 2>&1 </dev/null
  reader_status=$?
  if ((reader_status == 0)) && ! grep -q "SKIPPED" "$work/test_png_read.log"; then
    pass "PNG reader under Wine: the suite's $(find "$suite" -name '*.png' | wc -l) files as the Linux build reads them, $(grep -o '[0-9]* tests\? from [0-9]* test suites\?' "$work/test_png_read.log" | head -1)"
  else
    fail "PNG reader under Wine (exit code $reader_status)" \
      "$(grep -vE '^Running main|^\[==' "$work/test_png_read.log" | head -40)"
  fi
fi

decode_folder=$(program_folder gdiplus-decodes)
mkdir -p "$decode_folder/Input"
find "$root/samples/Input" -name '*.png' | LC_ALL=C sort | head -3 |
  while IFS= read -r picture; do cp "$picture" "$decode_folder/Input/"; done
export WINEDEBUG=+gdiplus
run_until_finished "$decode_folder/Plenwick.exe" "$decode_folder/log"
export WINEDEBUG=-all
press_key_in_window
wait_for "$pid" 20
decodes=$(grep -cE 'trace:gdiplus:GdipCreateBitmapFrom(Stream|File)\b' "$decode_folder/log")
tiles=$(find "$decode_folder/Output" -name '*.png' 2>/dev/null | wc -l)
if ((finished)) && [[ "$status" == 0 ]] && ((tiles == 3 && decodes == 1)); then
  pass "3 PNGs converted with one call of GDI+'s decoder (the font's), exit code 0"
else
  fail "3 PNGs: $tiles tiles, $decodes calls of GDI+'s decoder (want 3 and 1), exit code $status" \
    "$(grep -E 'trace:gdiplus:GdipCreateBitmapFrom' "$decode_folder/log" | head -10)"
fi
