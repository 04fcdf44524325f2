#pragma once

// A mapped top-level window on the X display that DISPLAY names, with a known title and painted in one
// colour: what screen-sharing tests list and capture. There is no window manager on the test display, so
// the window carries the WM_STATE a manager would give it (that is what marks an application's window
// among the display's top-level windows). Include it after every other header: Xlib defines macros
// (None, Bool, Status, ...) that other headers use as names.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velmora::testing {

class X11HelperWindow
{
public:
    // `pixel` is 0xRRGGBB on the test display's 24-bit visual.
    X11HelperWindow(const char *title, unsigned long pixel, int width = 200, int height = 120)
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 20, 20, unsigned(width),
                                       unsigned(height), 0, 0, pixel);
        XStoreName(m_display, m_window, title);
        const Atom wmState = XInternAtom(m_display, "WM_STATE", False);
        const long normalState[2] = {1 /* NormalState */, 0 /* no icon window */};
        XChangeProperty(m_display, m_window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(normalState), 2);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
    }
    ~X11HelperWindow()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    X11HelperWindow(const X11HelperWindow &) = delete;
    X11HelperWindow &operator=(const X11HelperWindow &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // The window's X id: the number in its capture source id ("window:<id>").
    unsigned long id() const { return m_window; }

private:
    Display *m_display = nullptr;
    Window m_window = 0;
};

} // namespace velmora::testing
