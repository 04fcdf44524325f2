/*
 * Implements the embedding interfaces with one plain window, and adds the DPI lookup and an empty
 * stream hook. The factory makes a controller, which creates the engine and then a view window
 * whose user data points to that engine. forceRedraw() posts a private message to the view, and
 * the view procedure answers it with drawFrame(), which runs the stored callback. The window's
 * thread must therefore pump messages, and the callback must be set before that message is
 * dispatched.
 */
#include "windows/standin_engine.h"

#include <map>

namespace velmora::host::win32 {

namespace {

constexpr const wchar_t kViewClassName[] = L"VELMORAX_STANDIN_VIEW";
// The engine draws frames on its own schedule, not in answer to WM_PAINT (a hidden window gets none).
constexpr UINT kDrawFrameMessage = WM_APP + 1;

class StandinRegistrar : public PluginRegistrar
{};

class StandinEngine : public Engine
{
public:
    PluginRegistrar *registrarForPlugin(std::string_view pluginName) override
    {
        // The first request for a name creates its registrar and later ones return the same
        // object. Map nodes do not move, so the pointer holds for the engine's lifetime even as
        // names are added.
        return &m_registrars[std::string(pluginName)];
    }

    // Holds one callback: a second call before the next frame replaces the first.
    void setNextFrameCallback(std::function<void()> callback) override { m_nextFrame = std::move(callback); }
    void forceRedraw() override
    {
        // Posted, not sent, so the frame and its callback run from the message loop after the
        // caller has returned.
        if (m_view)
            PostMessageW(m_view, kDrawFrameMessage, 0, 0);
    }
    void reloadSystemFonts() override {}

    // Draws a frame (the stand-in's frame is a plain background, shown by WM_PAINT) and then runs the
    // next-frame callback once.
    void drawFrame()
    {
        ++m_framesDrawn;
        InvalidateRect(m_view, nullptr, FALSE);
        // Taken out and cleared before it runs: a callback that sets another one for the following
        // frame keeps it, and the same callback cannot run twice.
        std::function<void()> callback = std::move(m_nextFrame);
        m_nextFrame = nullptr;
        if (callback)
            callback();
    }

    HWND m_view = nullptr;
    int m_framesDrawn = 0;

private:
    std::map<std::string, StandinRegistrar> m_registrars;
    std::function<void()> m_nextFrame;
};

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null until the controller's constructor stores the engine, so messages sent while the window
    // is being created find none.
    auto *engine = reinterpret_cast<StandinEngine *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also validates the update region; without it WM_PAINT would keep coming back.
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(RGB(0xF3, 0xF4, 0xF6));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    case kDrawFrameMessage:
        if (engine)
            engine->drawFrame();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

class StandinViewController : public ViewController
{
public:
    // Stops early according to the options: failEngine leaves both engine and view null, failView
    // leaves an engine without a view. Callers see these states through engine() and viewWindow().
    StandinViewController(int width, int height, StandinOptions options)
    {
        if (options.failEngine)
            return;
        m_engine = std::make_unique<StandinEngine>();
        if (options.failView)
            return;
        // The window class is shared by all controllers in the process. The flag stays false when
        // registration fails, so the next controller tries again.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW viewClass{};
            viewClass.lpfnWndProc = viewProcedure;
            viewClass.hInstance = GetModuleHandleW(nullptr);
            viewClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            viewClass.lpszClassName = kViewClassName;
            registered = RegisterClassW(&viewClass) != 0;
        }
        // Made as a hidden pop-up and turned into a child when the window embeds it.
        m_view = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                 HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (m_view) {
            SetWindowLongPtrW(m_view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_engine.get()));
            m_engine->m_view = m_view;
        }
    }

    // Runs before the members are destroyed, so the engine behind the window's user data still
    // exists while DestroyWindow sends its last messages.
    ~StandinViewController() override
    {
        if (m_view)
            DestroyWindow(m_view);
    }

    Engine *engine() override { return m_engine.get(); }
    HWND viewWindow() override { return m_view; }
    std::optional<LRESULT> handleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }

private:
    std::unique_ptr<StandinEngine> m_engine;
    HWND m_view = nullptr;
};

} // namespace

ViewControllerFactory standinViewControllerFactory(StandinOptions options)
{
    return [options](int width, int height, const EngineProject &) -> std::unique_ptr<ViewController> {
        return std::make_unique<StandinViewController>(width, height, options);
    };
}

// Asks Shcore.dll for the DPI of the monitor itself. If that library cannot be loaded, the DPI of
// the whole screen is used; if it loads but the function is absent or fails, the result stays 96
// and the screen is not asked.
UINT monitorDpi(HMONITOR monitor)
{
    // GetDpiForMonitor lives in Shcore.dll from Windows 8.1 on; looked up at run time.
    UINT dpi = 96;
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        using GetDpiForMonitorFunction = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
        auto getDpi = reinterpret_cast<GetDpiForMonitorFunction>(
            reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        if (getDpi && SUCCEEDED(getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0)
            dpi = x;
        FreeLibrary(shcore);
        return dpi;
    }
    if (HDC screen = GetDC(nullptr)) {
        dpi = UINT(GetDeviceCaps(screen, LOGPIXELSX));
        ReleaseDC(nullptr, screen);
    }
    return dpi;
}

void resyncOutputStreams() {}

} // namespace velmora::host::win32
