// The Win32 host under a real Win32 implementation (wine in CI) with the module stand-in: creation
// rectangle, first-frame show, the 9:16 rule through WM_SIZING, the minimum size, the plug-in order, the
// strict argument conversion and the exit on close. Prints "N passed, M failed".

#include "core/entry_arguments.h"
#include "core/plugin_order.h"
#include "core/window_rules.h"
#include "windows/plugin_registrant.h"
#include "windows/standin_engine.h"
#include "windows/utils.h"
#include "windows/vantrel_window.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace velmora::host;
using namespace velmora::host::win32;

namespace {

int g_passed = 0;
int g_failed = 0;

// A failed check is counted and printed, and the test carries on, so one run can report several
// failures. The two counters become the closing line and the exit status in wmain.
void check(bool ok, const char *what, int line)
{
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAILED line %d: %s\n", line, what);
    }
}
// This has to be a macro: the expression's text is taken with the # operator, and __LINE__ must
// expand where the check is written, not inside check().
#define CHECK(condition) check((condition), #condition, __LINE__)

// Runs the message loop until `done` or two seconds passed.
template<typename Done>
bool pumpUntil(Done done)
{
    // The steady clock keeps the two-second limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // done() is asked before any message is taken, so a condition that already holds returns true
    // with the queue untouched. testFailuresAndClose relies on this.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MSG message;
        // PeekMessageW returns at once when the queue is empty; GetMessageW would block there and
        // the deadline would not be looked at. The null window handle accepts messages for any
        // window of this thread.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
    return true;
}

// Keeps the loop running for a little over 50 ms. The start tick is captured once, when the lambda
// is made, and the unsigned subtraction stays right even if the tick count wraps to zero in
// between.
void pumpBriefly()
{
    pumpUntil([start = GetTickCount()] { return GetTickCount() - start > 50; });
}

const std::wstring kTitle = L"Velmora";

void testWideToUtf8()
{
    CHECK(WideToUtf8(nullptr).empty());
    CHECK(WideToUtf8(L"").empty());
    CHECK(WideToUtf8(L"a") == "a");
    CHECK(WideToUtf8(L"\u00fc") == "\xc3\xbc");
    CHECK(WideToUtf8(L"\u4f60\u597d") == "\xe4\xbd\xa0\xe5\xa5\xbd");
    // wchar_t has 16 bits on Windows, so U+1F600 needs two units: 0x1F600 - 0x10000 = 0xF600,
    // whose upper ten bits (0x3D) give 0xD83D and lower ten bits (0x200) give 0xDE00.
    const wchar_t pair[] = {0xD83D, 0xDE00, 0};
    CHECK(WideToUtf8(pair) == "\xf0\x9f\x98\x80");
    // One unpaired surrogate empties the whole result; the valid letters around it are not kept.
    const wchar_t loneHigh[] = {L'a', 0xD83D, L'b', 0};
    CHECK(WideToUtf8(loneHigh).empty());
    const wchar_t loneLow[] = {0xDE00, 0};
    CHECK(WideToUtf8(loneLow).empty());
    // The system's conversion and the portable one agree.
    for (const wchar_t *text : {L"abc", L"\u00fc", static_cast<const wchar_t *>(pair), static_cast<const wchar_t *>(loneHigh)})
        CHECK(WideToUtf8(text) == wideToUtf8(reinterpret_cast<const char16_t *>(text)));
}

void testCreationAndFirstFrame()
{
    VantrelWindow window({L"data", {"a", "\xc3\xbc", "b"}}, standinViewControllerFactory());
    CHECK(window.CreateTopLevelWindow(kTitle, kMainWindowOrigin, kMainWindowSize));
    const HWND handle = window.GetHandle();
    CHECK(handle != nullptr);
    CHECK(!IsWindowVisible(handle)); // hidden until the engine has drawn once

    // The expected rectangle is scaled by the DPI of the monitor at (10, 10), so the comparison
    // also holds on a scaled display. The literal numbers further down apply at 96 DPI, where 414
    // / 9 * 16 = 736 gives the 9:16 shape.
    const UINT dpi = monitorDpi(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST));
    const Rect expected = scaledCreationRect(kMainWindowOrigin, kMainWindowSize, dpi);
    RECT actual{};
    GetWindowRect(handle, &actual);
    std::printf("dpi=%u created=(%ld,%ld) %ldx%ld\n", dpi, actual.left, actual.top, actual.right - actual.left,
                actual.bottom - actual.top);
    CHECK(actual.left == expected.left && actual.top == expected.top);
    CHECK(actual.right - actual.left == expected.width() && actual.bottom - actual.top == expected.height());
    if (dpi == 96)
        CHECK(actual.left == 10 && actual.top == 10 && actual.right - actual.left == 414 && actual.bottom - actual.top == 736);

    wchar_t className[64] = {};
    GetClassNameW(handle, className, 64);
    CHECK(std::wstring(className) == L"VANTREL_RUNNER_WIN32_WINDOW");
    wchar_t title[64] = {};
    GetWindowTextW(handle, title, 64);
    CHECK(std::wstring(title) == kTitle);

    // The show follows the first frame, so messages must be dispatched before the window can
    // become visible.
    CHECK(pumpUntil([&] { return IsWindowVisible(handle) != FALSE; }));

    // The view is the only child and fills the client area.
    const HWND child = GetWindow(handle, GW_CHILD);
    CHECK(child != nullptr);
    CHECK(GetWindow(child, GW_HWNDNEXT) == nullptr);
    // A client rectangle starts at (0, 0), so right and bottom are the width and height and can be
    // compared between the two windows.
    RECT client{};
    RECT childRect{};
    GetClientRect(handle, &client);
    GetClientRect(child, &childRect);
    CHECK(childRect.right == client.right && childRect.bottom == client.bottom);

    const auto &names = RegisteredPluginNames();
    // A wrong count fails here once; the loop is bounded by both sizes, so it then compares just
    // the common part.
    CHECK(names.size() == kHostPluginOrder.size());
    for (size_t i = 0; i < names.size() && i < kHostPluginOrder.size(); ++i)
        CHECK(names[i] == kHostPluginOrder[i]);
}

void testSizingRuleAndMinimum()
{
    VantrelWindow window({L"data", {}}, standinViewControllerFactory());
    CHECK(window.CreateTopLevelWindow(kTitle, kMainWindowOrigin, kMainWindowSize));
    const HWND handle = window.GetHandle();

    // Dragging the bottom edge makes the height lead: 800 * 9 / 16 = 450, so the width grows from
    // 414 while the top left corner stays.
    RECT bottom{10, 10, 424, 810};
    CHECK(SendMessageW(handle, WM_SIZING, WMSZ_BOTTOM, reinterpret_cast<LPARAM>(&bottom)) == 1);
    CHECK(bottom.right - bottom.left == 450 && bottom.bottom - bottom.top == 800 && bottom.left == 10 && bottom.top == 10);

    // Dragging the right edge makes the width lead: 400 * 16 / 9 = 711.1, rounded to 711.
    RECT right{10, 10, 410, 746};
    CHECK(SendMessageW(handle, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&right)) == 1);
    CHECK(right.right - right.left == 400 && right.bottom - right.top == 711);

    // The corner was dragged to 320x90. The height is replaced by the one that fits the width: 320
    // * 16 / 9 = 568.9, rounded to 569.
    RECT corner{10, 10, 330, 100};
    SendMessageW(handle, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&corner));
    CHECK(corner.bottom - corner.top == 569);

    MINMAXINFO info{};
    CHECK(SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)) == 0);
    CHECK(info.ptMinTrackSize.x == 320 && info.ptMinTrackSize.y == 569);

    // The system applies the minimum to a real resize too.
    SetWindowPos(handle, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT shrunk{};
    GetWindowRect(handle, &shrunk);
    std::printf("after shrinking to 100x100: %ldx%ld\n", shrunk.right - shrunk.left, shrunk.bottom - shrunk.top);
    CHECK(shrunk.right - shrunk.left >= 320 && shrunk.bottom - shrunk.top >= 569);
}

void testFailuresAndClose()
{
    VantrelWindow noEngine({L"data", {}}, standinViewControllerFactory({.failEngine = true}));
    CHECK(!noEngine.CreateTopLevelWindow(kTitle, kMainWindowOrigin, kMainWindowSize));
    VantrelWindow noView({L"data", {}}, standinViewControllerFactory({.failView = true}));
    CHECK(!noView.CreateTopLevelWindow(kTitle, kMainWindowOrigin, kMainWindowSize));

    VantrelWindow window({L"data", {}}, standinViewControllerFactory());
    CHECK(window.CreateTopLevelWindow(kTitle, kMainWindowOrigin, kMainWindowSize));
    // Without this the close would not be expected to end the message loop, and the wait for
    // WM_QUIT below depends on it.
    window.QuitOnClose(true);
    pumpBriefly();
    // Sent within one thread, the message is handled before SendMessageW returns, so the handle
    // can be checked on the next line.
    SendMessageW(window.GetHandle(), WM_CLOSE, 0, 0); // the user closes the window
    CHECK(window.GetHandle() == nullptr);
    MSG message{};
    bool quit = false;
    // The predicate drains the queue itself because pumpUntil's own loop would remove WM_QUIT
    // without anyone noticing it. It runs first, so it sees the message before that loop does.
    pumpUntil([&] {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                // For WM_QUIT, wParam carries the exit code given to PostQuitMessage.
                CHECK(message.wParam == 0);
            }
        }
        return quit;
    });
    CHECK(quit);
}

} // namespace

int wmain()
{
    testWideToUtf8();
    testCreationAndFirstFrame();
    testSizingRuleAndMinimum();
    testFailuresAndClose();
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    // A nonzero status lets the calling script notice a failure without reading the output.
    return g_failed == 0 ? 0 : 1;
}
