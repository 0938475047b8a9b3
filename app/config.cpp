// The converter's configuration, a static initialiser of the program itself: it runs
// after the framework's start-up steps and before WinMain.
#include "app/conversion.h"

namespace {
struct Configuration {
  Configuration() { ConfigureConverter(); }
} configuration;
}  // namespace
