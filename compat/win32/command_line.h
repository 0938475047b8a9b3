// The command line's quoting (command_line.cpp), for the fuzzing of CommandLineToArgvW.
#pragma once
#include <string>

namespace compat {

// Appends one argument to a command line, quoted so CommandLineToArgvW gives it back
// unchanged.
void AppendQuoted(std::wstring& out, const std::wstring& argument);

}  // namespace compat
