#pragma once

#include <string>
#include <vector>

namespace velmora::host::win32 {

// Opens a console of our own for a process started under a debugger, with standard output and error on
// it.
void AttachDebugConsole();

// Every command-line argument after the program path, as UTF-8; empty when the command line cannot be
// split.
std::vector<std::string> CollectEntrypointArguments();

// UTF-16 to UTF-8 through the system; "" for a missing or empty string and for invalid UTF-16.
std::string WideToUtf8(const wchar_t *text);

} // namespace velmora::host::win32
