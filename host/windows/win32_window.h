#pragma once

#include "core/window_rules.h"

#include <windows.h>

#include <string>

namespace velmora::host::win32 {

// A top-level window scaled for its monitor's DPI that keeps 9:16 and a minimum size while the user
// resizes it, follows the user's light or dark app theme in its title bar and keeps one child content
// window filling its client area.
class Win32Window
{
public:
    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, not yet visible, at `origin` with `size` (logical pixels, scaled by the DPI of
    // the monitor nearest to the origin). Returns whether creation and OnWindowCreated succeeded.
    bool CreateTopLevelWindow(const std::wstring &title, Point origin, Size size);

    // Shows the window in its normal state; returns whether it was visible before.
    bool ShowMainWindow();

    // Runs OnWindowDestroyed, destroys the window and unregisters the window class once no window object
    // is left.
    void DestroyTopLevelWindow();

    // Makes `content` the child filling the client area, with the keyboard focus.
    void EmbedChildView(HWND content);

    HWND GetHandle() const { return m_window; }
    RECT ClientRectangle() const;
    void QuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }

    static const wchar_t *WindowClassName();

protected:
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

    HWND ChildContent() const { return m_childContent; }

private:
    static LRESULT CALLBACK RouteWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static Win32Window *ObjectFromHandle(HWND window);
    void ApplyTitleBarTheme();

    HWND m_window = nullptr;
    HWND m_childContent = nullptr;
    bool m_quitOnClose = false;
};

} // namespace velmora::host::win32
