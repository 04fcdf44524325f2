/*
 * Shows one centred title label; the registry is held as a plain pointer, so the view does not own
 * it.
 */
#include "app/root_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora::app {

RootView::RootView(platform::PluginRegistry *registry, QWidget *parent)
    : QWidget(parent)
    , m_registry(registry)
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Velmora"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

} // namespace velmora::app
