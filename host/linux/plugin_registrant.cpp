#include "linux/plugin_registrant.h"

#include "core/plugin_order.h"
#include "core/platform/plugin_registry.h"

#include <QObject>
#include <QString>

#include <functional>
#include <utility>

namespace velmora::host {

namespace {

using Factory = std::function<QObject *(QObject *owner)>;

QObject *placeholder(QObject *owner)
{
    return new QObject(owner);
}

} // namespace

void registerHostPlugins(platform::PluginRegistry &registry, QObject *owner)
{
    const std::pair<std::string_view, Factory> factories[] = {
        {"audio_playback", placeholder},
        {"file_saving", placeholder},
        {"file_selection", placeholder},
        {"cloud_platform_core", placeholder},
        {"secure_storage", placeholder},
        {"webrtc", placeholder},
        {"permissions", placeholder},
        {"audio_recording", placeholder},
        {"url_opening", placeholder},
    };
    static_assert(std::size(factories) == kHostPluginOrder.size());
    for (std::size_t i = 0; i < kHostPluginOrder.size(); ++i) {
        Q_ASSERT(factories[i].first == kHostPluginOrder[i]);
        const QString name = QString::fromLatin1(kHostPluginOrder[i].data(), qsizetype(kHostPluginOrder[i].size()));
        QObject *service = factories[i].second(owner);
        service->setObjectName(name);
        registry.add(name, service);
    }
}

} // namespace velmora::host
