#pragma once

// The operations the host window needs from the UI toolkit's embedding library on Windows: an engine and a
// view controller of a given size for a project, the engine's plug-in registrars, a callback after the
// next frame, a forced redraw, the engine's first look at top-level window messages, font reloads, the DPI
// of a monitor and the re-synchronisation of output streams after a console was attached. The engine
// itself is outside this build; ViewControllerFactory is where one is plugged in (standin_engine.h is the
// module stand-in used by the Windows build here and by its test).

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::host::win32 {

// Where the engine finds its assets (data\vantrel_assets), its ICU data (data\icudtl.dat) and the
// application module (data\app.so), and the arguments for the module's entry.
struct EngineProject
{
    std::wstring dataDirectory;
    std::vector<std::string> entrypointArguments;

    std::wstring assetsPath() const { return dataDirectory + L"\\vantrel_assets"; }
    std::wstring icuDataPath() const { return dataDirectory + L"\\icudtl.dat"; }
    std::wstring modulePath() const { return dataDirectory + L"\\app.so"; }
};

// A registrar handed to one plug-in library's registration function.
class PluginRegistrar
{
public:
    virtual ~PluginRegistrar() = default;
};

class Engine
{
public:
    virtual ~Engine() = default;
    virtual PluginRegistrar *registrarForPlugin(std::string_view pluginName) = 0;
    // Runs `callback` once, on the window's thread, after the engine has drawn its next frame.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    virtual void forceRedraw() = 0;
    virtual void reloadSystemFonts() = 0;
};

class ViewController
{
public:
    virtual ~ViewController() = default; // destroying the controller shuts the engine down
    virtual Engine *engine() = 0;        // null when the engine could not be made
    virtual HWND viewWindow() = 0;       // null when there is no view
    // The engine's first look at a top-level window message: its result when it handled the message.
    virtual std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                            LPARAM lparam) = 0;
};

using ViewControllerFactory =
    std::function<std::unique_ptr<ViewController>(int width, int height, const EngineProject &project)>;

// The DPI of `monitor` (96 where the system cannot tell).
UINT monitorDpi(HMONITOR monitor);

// Re-synchronises the embedding library's own output streams with a newly attached console.
void resyncOutputStreams();

} // namespace velmora::host::win32
