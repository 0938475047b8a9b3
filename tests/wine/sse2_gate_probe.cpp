// The SSE2 gate's probe for the Wine run: a program whose gate (host/sse2_gate.cpp, built
// with PLENWICK_GATE_PROBE) is told the processor has no SSE2, so it must show its box and
// end with exit code 1 before any of the program runs. The program's static initialiser
// and its WinMain each add a line to gate_probe_ran.txt in the current folder; the check
// expects no such file, and both lines in that order when PLENWICK_GATE_PROBE_SSE2=1 lets
// the probe through.
#include <windows.h>

#include <cstdio>

namespace {

void Record(const char* line) {
  if (std::FILE* file = std::fopen("gate_probe_ran.txt", "a")) {
    std::fputs(line, file);
    std::fclose(file);
  }
}

struct Initialiser {
  Initialiser() { Record("static initialiser\n"); }
};
Initialiser initialiser;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Record("WinMain\n");
  return 0;
}
