/*
 * Ties the engine's view controller to the life of the top-level window. Creation makes the
 * controller at the client size, registers the plug-ins, embeds the view and requests a frame,
 * whose callback shows the window. While the controller exists it gets window messages ahead of
 * the base class.
 */
#include "windows/vantrel_window.h"

#include "windows/plugin_registrant.h"

namespace velmora::host::win32 {

VantrelWindow::VantrelWindow(EngineProject project, ViewControllerFactory viewControllerFactory)
    : m_project(std::move(project))
    , m_viewControllerFactory(std::move(viewControllerFactory))
{}

VantrelWindow::~VantrelWindow()
{
    // The base destructor destroys the window; the controller must go while this object is whole.
    DestroyTopLevelWindow();
}

bool VantrelWindow::OnWindowCreated()
{
    if (!Win32Window::OnWindowCreated())
        return false;

    const RECT frame = ClientRectangle();
    // Shuts down any earlier engine first; assignment alone would build the new one while the old
    // still ran.
    m_viewController.reset();
    m_viewController = m_viewControllerFactory(frame.right - frame.left, frame.bottom - frame.top, m_project);
    if (!m_viewController || !m_viewController->engine() || !m_viewController->viewWindow())
        return false;

    RegisterHostPlugins(*m_viewController->engine());
    EmbedChildView(m_viewController->viewWindow());
    // Set before the redraw is requested, so that this very frame shows the still hidden window.
    m_viewController->engine()->setNextFrameCallback([this] { ShowMainWindow(); });
    m_viewController->engine()->forceRedraw();
    return true;
}

void VantrelWindow::OnWindowDestroyed()
{
    m_viewController.reset();
    Win32Window::OnWindowDestroyed();
}

LRESULT VantrelWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // There is no controller while CreateWindowW sends its first messages, nor after
    // OnWindowDestroyed(); those messages go straight to the base class.
    if (m_viewController) {
        if (const std::optional<LRESULT> result = m_viewController->handleTopLevelWindowProc(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && m_viewController && m_viewController->engine())
        m_viewController->engine()->reloadSystemFonts();
    return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

} // namespace velmora::host::win32
