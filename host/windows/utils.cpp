/*
 * Gives the process a console on demand and turns its command line into UTF-8 strings.
 * AttachDebugConsole() points stdout and stderr at the new console, then brings the C++ streams
 * and the embedding library back in step. CollectEntrypointArguments() converts through
 * WideToUtf8(), so an argument that cannot be converted stays in the list as an empty string and
 * the others keep their positions.
 */
#include "windows/utils.h"

#include "windows/embedding.h"

#include <windows.h>

#include <shellapi.h>

#include <climits>
#include <cstdio>
#include <io.h>
#include <iostream>

namespace velmora::host::win32 {

void AttachDebugConsole()
{
    if (!AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    resyncOutputStreams();
}

std::vector<std::string> CollectEntrypointArguments()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(WideToUtf8(argv[i]));
    // The array and its strings are one block, so a single call frees both once the copies are
    // made.
    LocalFree(argv);
    return arguments;
}

std::string WideToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // The length counts the terminating nul; 0 means failure.
    if (length <= 1 || length - 1 > INT_MAX - 1)
        return {};
    // For "hé" the first call reports 4 bytes with the nul, so the string gets 3; the second call
    // writes its nul onto the string's own terminator.
    std::string utf8(size_t(length - 1), '\0');
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, utf8.data(), length,
                                              nullptr, nullptr);
    if (converted == 0)
        return {};
    return utf8;
}

} // namespace velmora::host::win32
