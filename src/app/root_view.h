#pragma once

#include <QWidget>

namespace velmora::platform {
class PluginRegistry;
}

namespace velmora::app {

// The module's root view: the one child of the host's main window.
class RootView : public QWidget
{
    Q_OBJECT
public:
    explicit RootView(platform::PluginRegistry *registry, QWidget *parent = nullptr);

private:
    platform::PluginRegistry *m_registry;
};

} // namespace velmora::app
