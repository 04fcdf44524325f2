// Process entry of velmorax on Windows.

#include "core/console_rules.h"
#include "core/window_rules.h"
#include "windows/standin_engine.h"
#include "windows/utils.h"
#include "windows/vantrel_window.h"

#include <windows.h>

#include <objbase.h>

namespace {

// Replaces the last component of the executable's path: C:\apps\client.exe gives C:\apps\data. A
// path without a separator gives .\data, relative to the working directory.
std::wstring dataFolderBesideExecutable()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash);
    return folder + L"\\data";
}

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    using namespace velmora::host;

    // The parent's console is tried first; decideConsole() then weighs the outcome and the
    // debugger state to say whether a console of our own is opened.
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    if (decideConsole(attached, IsDebuggerPresent() != 0) == ConsoleAction::openDebugConsole)
        win32::AttachDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    win32::EngineProject project{dataFolderBesideExecutable(), win32::CollectEntrypointArguments()};
    win32::VantrelWindow window(std::move(project), win32::standinViewControllerFactory());
    const std::wstring title(kMainWindowTitle.begin(), kMainWindowTitle.end());
    if (!window.CreateTopLevelWindow(title, kMainWindowOrigin, kMainWindowSize))
        return EXIT_FAILURE;
    // From here on WM_DESTROY posts the quit message, which makes GetMessageW return 0 and ends
    // the loop below.
    window.QuitOnClose(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // Balances CoInitializeEx once the loop has ended, on the same thread.
    CoUninitialize();
    return EXIT_SUCCESS;
}
