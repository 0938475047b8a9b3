// The program's entry point outside Windows: hands over to WinMain, as the Windows start-up
// code does, and ends the program with its result.
#include "windows.h"
#include "win32/compat.h"

int main(int argc, char** argv) {
  CompatSetProgramArguments(argc, argv);
  CompatHandleTerminationSignals();
  const int code =
      WinMain(GetModuleHandleW(nullptr), nullptr, argc > 1 ? argv[1] : nullptr, SW_SHOWDEFAULT);
  CompatExit(code);
}
