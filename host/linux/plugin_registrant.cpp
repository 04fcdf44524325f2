/*
 * Creates the host's services from a table of names and factories and registers them one by one.
 * The table follows the order of kHostPluginOrder and the loop walks both by index, so position
 * ties a factory to its name. Two of the services share one MediaLibrary; the rest take just their
 * owner.
 */
#include "linux/plugin_registrant.h"

#include "core/plugin_order.h"
#include "core/platform/plugin_registry.h"
#include "linux/deferred_media_plugins.h"
#include "linux/media_library.h"
#include "linux/module_loader.h"

#include "plugins/cloud_platform_core/cloud_platform_core_service.h"
#include "plugins/file_saving/file_saving_service.h"
#include "plugins/file_selection/file_selection_service.h"
#include "plugins/permissions/permissions_service.h"
#include "plugins/secure_storage/secure_storage_service.h"
#include "plugins/url_opening/url_opening_service.h"
#include "plugins/webrtc/webrtc_service.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace velmora::host {

namespace {

using Factory = std::function<QObject *(QObject *owner)>;

template<class Service>
QObject *make(QObject *owner)
{
    return new Service(owner);
}

// Binds the library into the factory, because the Factory signature passes nothing but the owner.
// The lambda holds its own shared_ptr, so the MediaLibrary outlives the local variable it came
// from.
template<class Service>
Factory makeDeferred(std::shared_ptr<MediaLibrary> library)
{
    return [library](QObject *owner) -> QObject * { return new Service(library, owner); };
}

} // namespace

void registerHostPlugins(platform::PluginRegistry &registry, QObject *owner)
{
    // Audio playback and recording live in the media library, opened when one of them is first used.
    const auto media = std::make_shared<MediaLibrary>(EngineProject::besideExecutable({}).mediaLibraryPath());
    const std::pair<std::string_view, Factory> factories[] = {
        {"audio_playback", makeDeferred<DeferredAudioPlaybackService>(media)},
        {"file_saving", make<plugins::FileSavingService>},
        {"file_selection", make<plugins::FileSelectionService>},
        {"cloud_platform_core", make<plugins::CloudPlatformCoreService>},
        {"secure_storage", make<plugins::SecureStorageService>},
        {"webrtc", make<plugins::WebRtcService>},
        {"permissions", make<plugins::PermissionsService>},
        {"audio_recording", makeDeferred<DeferredAudioRecordingService>(media)},
        {"url_opening", make<plugins::UrlOpeningService>},
    };
    // Stops the build when an entry is added to one list and not the other. Equal lengths say
    // nothing about the order, which the assertion in the loop compares; that one does nothing
    // when QT_NO_DEBUG is defined.
    static_assert(std::size(factories) == kHostPluginOrder.size());
    for (std::size_t i = 0; i < kHostPluginOrder.size(); ++i) {
        Q_ASSERT(factories[i].first == kHostPluginOrder[i]);
        // The size goes along with the pointer, so the name need not end in a nul.
        const QString name = QString::fromLatin1(kHostPluginOrder[i].data(), qsizetype(kHostPluginOrder[i].size()));
        QObject *service = factories[i].second(owner);
        service->setObjectName(name);
        registry.add(name, service);
    }
}

} // namespace velmora::host
