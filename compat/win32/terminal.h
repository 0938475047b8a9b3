// The headless keyboard (standard input); started when a window is shown without display,
// and the terminal's settings given back at the end.
#pragma once

namespace compat {

void StartTerminalKeyboard();
void RestoreTerminal();

}  // namespace compat
