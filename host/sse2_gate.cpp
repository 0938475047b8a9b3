// The Windows programs' entry point: the processor check that runs before any of our code.
//
// Every other file is compiled with SSE2 (and floats computed in it, so they round as on
// x86-64): on a processor without it the first such instruction ends the program with an
// illegal-instruction crash and no word why. The C runtime's start-up runs the static
// initialisers (ours among them, SSE2 code) before WinMain, so the check cannot wait for
// WinMain: the linker makes PlenwickEntry the executable's entry point instead of the C
// runtime's WinMainCRTStartup, and PlenwickEntry hands over to it once the processor is
// known to be fit. This one file is compiled for a plain Pentium (no MMX, no SSE, floats on
// the x87), so the check itself runs anywhere Windows does. It calls only what the system
// DLLs offer since Windows XP, and nothing of the C or C++ runtime, which is not yet set up.
// (The loader does run the runtime libraries' thread-local callbacks first; they are the
// toolchain's own code, built for a plain x86, none of ours.)
#include <windows.h>

// The C runtime's own entry point for a GUI program: sets up the runtime, runs the static
// initialisers, then WinMain; it ends the process and never returns.
extern "C" int WinMainCRTStartup();

namespace {

bool ProcessorHasSse2() {
#ifdef PLENWICK_GATE_PROBE
  // The Wine run's probe: every processor it meets has SSE2, so the probe is told it has
  // none unless PLENWICK_GATE_PROBE_SSE2=1 lets it through to show what a pass does.
  char value[2] = "";
  return GetEnvironmentVariableA("PLENWICK_GATE_PROBE_SSE2", value, sizeof(value)) == 1 &&
         value[0] == '1';
#else
  return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0;
#endif
}

}  // namespace

extern "C" void PlenwickEntry() {
  if (!ProcessorHasSse2()) {
    MessageBoxW(nullptr,
                L"This program needs a processor with SSE2 (a Pentium 4, an Athlon 64 or any "
                L"later processor).\n\nThis computer's processor does not have SSE2, so the "
                L"program cannot run here.",
                L"Plenwick", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    ExitProcess(1);
  }
  WinMainCRTStartup();
}
