#pragma once

// The command-line arguments that the host hands to the application module: every argument after the
// program path, in order, as UTF-8. An argument that is not valid text is handed over as "" in its place,
// so the module still sees the right count and order.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::host {

// Strict UTF-16 to UTF-8: an unpaired surrogate anywhere makes the whole result "" (as does an empty
// input).
std::string wideToUtf8(std::u16string_view text);

// Whether `text` is well-formed UTF-8 (no overlong forms, no encoded surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);

// The entry arguments from a UTF-16 argument vector whose first element is the program path.
std::vector<std::string> entryArgumentsFromWide(const std::vector<std::u16string> &argv);

// The entry arguments from a byte argument vector (argc/argv of a POSIX main) whose first element is the
// program path; each argument must already be UTF-8 and is replaced by "" when it is not.
std::vector<std::string> entryArgumentsFromUtf8(int argc, const char *const *argv);

} // namespace velmora::host
