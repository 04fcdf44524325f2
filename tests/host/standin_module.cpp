// A stand-in for data/app.so, driven by its entry arguments:
//   --no-root            the entry returns no root view
//   --close-when-shown   once the window is visible, close it as the user would
//   --probe-media        use audio playback and audio recording once, before returning
// It prints what it received so that the test can check it:
//   arg=<hex of each argument's UTF-8 bytes>, plugins=<registration names in order>, interfaces=<how many
//   of the nine interfaces it reaches>, hidden-before=<0|1>, shown=<w>x<h> min=<w>x<h>;
//   with --probe-media: multimedia=<0|1> (whether Qt Multimedia is mapped) before, player=<ok|error code>,
//   recorder=<ok|error code>, alert=played, multimedia=<0|1> after.

#include "core/platform/audio_playback_plugin.h"
#include "core/platform/audio_recording_plugin.h"
#include "core/platform/cloud_platform_core_plugin.h"
#include "core/platform/file_saving_plugin.h"
#include "core/platform/file_selection_plugin.h"
#include "core/platform/module_entry.h"
#include "core/platform/permissions_plugin.h"
#include "core/platform/platform_exception.h"
#include "core/platform/secure_storage_plugin.h"
#include "core/platform/url_opening_plugin.h"
#include "core/webrtc/webrtc_plugin.h"
#include "core/platform/plugin_registry.h"
#include "standin_root_view.h"

#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

class ReportingRootView : public velmora::host::testing::StandinRootView
{
public:
    bool closeWhenShown = false;

protected:
    void showEvent(QShowEvent *event) override
    {
        StandinRootView::showEvent(event);
        QWidget *window = this->window();
        std::printf("shown=%dx%d min=%dx%d\n", window->width(), window->height(), window->minimumWidth(),
                    window->minimumHeight());
        std::fflush(stdout);
        if (closeWhenShown)
            QTimer::singleShot(0, window, &QWidget::close);
    }
};

// Whether Qt Multimedia is mapped into this process.
int multimediaMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return maps.readAll().contains("libQt6Multimedia") ? 1 : 0;
}

template<typename Make>
void probe(const char *name, Make make)
{
    try {
        std::printf("%s=%s\n", name, make() ? "ok" : "null");
    } catch (const velmora::platform::PlatformException &e) {
        std::printf("%s=%s\n", name, qPrintable(e.code()));
    }
}

void probeMedia(const velmora::platform::PluginRegistry &registry)
{
    using namespace velmora::platform;
    auto *playback = registry.find<AudioPlaybackPlugin>(QStringLiteral("audio_playback"));
    auto *recording = registry.find<AudioRecordingPlugin>(QStringLiteral("audio_recording"));
    if (!playback || !recording)
        return;
    std::printf("multimedia=%d\n", multimediaMapped());
    probe("player", [&] { return playback->createPlayer() != nullptr; });
    probe("recorder", [&] { return recording->createRecorder() != nullptr; });
    playback->playSystemAlertSound();
    std::printf("alert=played\n");
    std::printf("multimedia=%d\n", multimediaMapped());
}

} // namespace

extern "C" Q_DECL_EXPORT QWidget *velmora_module_entry(int argc, const char *const *argv,
                                                      velmora::platform::PluginRegistry *registry)
{
    bool noRoot = false;
    bool closeWhenShown = false;
    bool probeMediaServices = false;
    for (int i = 0; i < argc; ++i) {
        std::printf("arg=%s\n", QByteArray(argv[i]).toHex().constData());
        noRoot = noRoot || std::strcmp(argv[i], "--no-root") == 0;
        closeWhenShown = closeWhenShown || std::strcmp(argv[i], "--close-when-shown") == 0;
        probeMediaServices = probeMediaServices || std::strcmp(argv[i], "--probe-media") == 0;
    }
    std::printf("plugins=%s\n", qPrintable(registry ? registry->names().join(QLatin1Char(',')) : QString()));
    if (registry) {
        // Reached through their interfaces, across the host/module boundary.
        using namespace velmora::platform;
        const bool reachable[] = {
            registry->find<AudioPlaybackPlugin>(QStringLiteral("audio_playback")) != nullptr,
            registry->find<FileSavingPlugin>(QStringLiteral("file_saving")) != nullptr,
            registry->find<FileSelectionPlugin>(QStringLiteral("file_selection")) != nullptr,
            registry->find<CloudPlatformCorePlugin>(QStringLiteral("cloud_platform_core")) != nullptr,
            registry->find<SecureStoragePlugin>(QStringLiteral("secure_storage")) != nullptr,
            registry->find<WebRtcPlugin>(QStringLiteral("webrtc")) != nullptr,
            registry->find<PermissionsPlugin>(QStringLiteral("permissions")) != nullptr,
            registry->find<AudioRecordingPlugin>(QStringLiteral("audio_recording")) != nullptr,
            registry->find<UrlOpeningPlugin>(QStringLiteral("url_opening")) != nullptr,
        };
        int count = 0;
        for (bool found : reachable)
            count += found ? 1 : 0;
        std::printf("interfaces=%d\n", count);
        if (probeMediaServices)
            probeMedia(*registry);
    }
    std::fflush(stdout);
    if (noRoot)
        return nullptr;

    auto *root = new ReportingRootView;
    root->closeWhenShown = closeWhenShown;
    // The first frame comes a moment after the entry returned; the window must still be hidden until then.
    QTimer::singleShot(50, root, [root] {
        std::printf("hidden-before=%d\n", root->window()->isVisible() ? 0 : 1);
        std::fflush(stdout);
        root->reportFirstFrame();
    });
    return root;
}

static_assert(std::is_same_v<decltype(&velmora_module_entry), velmora::platform::ModuleEntryFunction>);
