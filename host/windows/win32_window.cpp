/*
 * Runs a top-level window whose messages are handled by a C++ object, with size rules and one
 * embedded child. CreateTopLevelWindow() hands the object to CreateWindowW, and
 * RouteWindowMessage() stores it in the window's user data at WM_NCCREATE and forwards later
 * messages to HandleWindowMessage(). Subclasses hook in through OnWindowCreated(),
 * OnWindowDestroyed() and their own message handler. The window class is shared, and a count of
 * live objects decides when it is unregistered.
 */
#include "windows/win32_window.h"

#include "windows/embedding.h"

#include <dwmapi.h>

namespace velmora::host::win32 {

namespace {

constexpr const wchar_t kWindowClassName[] = L"VANTREL_RUNNER_WIN32_WINDOW";
constexpr int kAppIconResource = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kThemeValue[] = L"AppsUseLightTheme";

// Counts objects, not windows: an object that has no window yet still keeps the class registered.
int g_liveWindowObjects = 0;
bool g_classRegistered = false;

// Enables automatic scaling of the non-client area where the system has the function (Windows 10 1607
// and later); older systems go without it.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window()
{
    ++g_liveWindowObjects;
}

// The count drops first, so that DestroyTopLevelWindow() sees zero when the last object goes.
// Virtual calls from here no longer reach a subclass, which has to do its own teardown in its own
// destructor.
Win32Window::~Win32Window()
{
    --g_liveWindowObjects;
    DestroyTopLevelWindow();
}

const wchar_t *Win32Window::WindowClassName()
{
    if (!g_classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = RouteWindowMessage;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kAppIconResource));
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        // Without a brush the system does not erase the client area, which the embedded child is
        // sized to fill.
        windowClass.hbrBackground = nullptr;
        windowClass.lpszMenuName = nullptr;
        windowClass.lpszClassName = kWindowClassName;
        if (RegisterClassW(&windowClass))
            g_classRegistered = true;
    }
    return kWindowClassName;
}

bool Win32Window::CreateTopLevelWindow(const std::wstring &title, Point origin, Size size)
{
    // A repeated call replaces the window; the hook for destruction runs even when there was none.
    DestroyTopLevelWindow();
    const wchar_t *className = WindowClassName();

    const POINT target{origin.x, origin.y};
    // The DPI is needed before a window exists, so it comes from the monitor nearest to the
    // requested origin.
    const HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const Rect rect = scaledCreationRect(origin, size, monitorDpi(monitor));

    const HWND window = CreateWindowW(className, title.c_str(), WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                                      rect.width(), rect.height(), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    // m_window is set by now: WM_NCCREATE arrived inside CreateWindowW.
    ApplyTitleBarTheme();
    return OnWindowCreated();
}

bool Win32Window::ShowMainWindow()
{
    // ShowWindow reports the earlier visibility, not success, so the first showing of a hidden
    // window returns false.
    return ShowWindow(m_window, SW_SHOWNORMAL) != 0;
}

void Win32Window::DestroyTopLevelWindow()
{
    // Runs whether or not a window exists, so overrides must bear repeated calls: closing the
    // window brings one through WM_DESTROY and the destructor brings another.
    OnWindowDestroyed();
    if (m_window) {
        const HWND window = m_window;
        // Cleared before DestroyWindow, which sends WM_DESTROY at once; its handler calls this
        // method again, and the nested call must find no window to destroy.
        m_window = nullptr;
        DestroyWindow(window);
    }
    if (g_liveWindowObjects == 0 && g_classRegistered) {
        UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr));
        g_classRegistered = false;
    }
}

void Win32Window::EmbedChildView(HWND content)
{
    m_childContent = content;
    // Comes before the move, because MoveWindow places a child relative to its parent's client
    // area.
    SetParent(content, m_window);
    const RECT frame = ClientRectangle();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(m_childContent);
}

RECT Win32Window::ClientRectangle() const
{
    RECT frame{};
    GetClientRect(m_window, &frame);
    return frame;
}

Win32Window *Win32Window::ObjectFromHandle(HWND window)
{
    return reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::RouteWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        // CreateWindowW was given a Win32Window pointer, so the cast back from void * must name
        // that same type.
        auto *object = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        enableNonClientDpiScaling(window);
        object->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Null for a message that comes before WM_NCCREATE, such as the first WM_GETMINMAXINFO, which
    // therefore gets the default treatment.
    if (Win32Window *object = ObjectFromHandle(window))
        return object->HandleWindowMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // The window is already being destroyed; with the handle cleared, the call below does the
        // teardown without a second DestroyWindow.
        m_window = nullptr;
        DestroyTopLevelWindow();
        // Reached for a window the program destroys itself too, not just for one the user closes.
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;

    case WM_SIZE:
        if (m_childContent) {
            const RECT frame = ClientRectangle();
            MoveWindow(m_childContent, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;

    case WM_ACTIVATE:
        if (m_childContent)
            SetFocus(m_childContent);
        return 0;

    case WM_GETMINMAXINFO: {
        auto *info = reinterpret_cast<MINMAXINFO *>(lparam);
        // The track size covers the whole window with its frame, and the minimum is applied
        // unscaled at any DPI.
        info->ptMinTrackSize.x = kMinimumTrackSize.width;
        info->ptMinTrackSize.y = kMinimumTrackSize.height;
        return 0;
    }

    case WM_SIZING: {
        // The system reads the rectangle back, so changing it in place and returning 1 steers the
        // drag; wparam tells the rule which edge or corner is being pulled.
        auto *proposed = reinterpret_cast<RECT *>(lparam);
        const Rect ruled = applyAspectRule({proposed->left, proposed->top, proposed->right, proposed->bottom}, int(wparam));
        *proposed = RECT{ruled.left, ruled.top, ruled.right, ruled.bottom};
        return 1;
    }

    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        // Takes over the size the system suggests for the new DPI; a changed size brings a
        // WM_SIZE, which refits the child.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme();
        return 0;
    }
    // After WM_DESTROY m_window is null, yet messages such as WM_NCDESTROY still follow, so the
    // handle from the call steps in.
    return DefWindowProcW(m_window ? m_window : window, message, wparam, lparam);
}

bool Win32Window::OnWindowCreated()
{
    return true;
}

void Win32Window::OnWindowDestroyed() {}

void Win32Window::ApplyTitleBarTheme()
{
    DWORD value = 0;
    DWORD valueSize = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD, nullptr,
                                        &value, &valueSize);
    // A failed read is passed on as no value and not as 0, since 0 is a real setting that means
    // dark; without an answer from the rule the title bar stays as it is.
    const std::optional<bool> dark =
        darkTitleBarFor(status == ERROR_SUCCESS ? std::optional<std::uint32_t>(value) : std::nullopt);
    if (!dark)
        return;
    const BOOL enableDark = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(m_window, kImmersiveDarkModeAttribute, &enableDark, sizeof(enableDark));
}

} // namespace velmora::host::win32
