#pragma once

#include "windows/embedding.h"
#include "windows/win32_window.h"

#include <memory>

namespace velmora::host::win32 {

// The main window: hosts the engine's view as its only child, registers the plug-ins and shows itself
// once the engine has drawn its first frame.
class VantrelWindow : public Win32Window
{
public:
    VantrelWindow(EngineProject project, ViewControllerFactory viewControllerFactory);
    ~VantrelWindow() override;

protected:
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

private:
    EngineProject m_project;
    ViewControllerFactory m_viewControllerFactory;
    std::unique_ptr<ViewController> m_viewController;
};

} // namespace velmora::host::win32
