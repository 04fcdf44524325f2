// The services that velmorax registers for audio playback and recording, against the built media library
// (data/plugins/media.so). There is no sound card here: playback runs on Qt Multimedia's FFmpeg backend
// without an output device.

#include "core/log/log.h"
#include "core/platform/platform_exception.h"
#include "core/platform/video_playback_plugin.h"
#include "linux/deferred_media_plugins.h"
#include "linux/media_library.h"

#include "support/tone_wav.h"
#include "support/wait_for.h"

#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace velmora::host {
namespace {

using platform::AudioPlayerState;
using platform::PlatformException;

bool isMapped(const char *pathPart)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(pathPart);
}

bool mediaLibraryLoaded()
{
    void *handle = ::dlopen(MEDIA_LIBRARY_PATH, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

TEST(MediaLibraryTest, TheServicesOpenTheLibraryOnFirstUseAndPlayThroughIt)
{
    // This executable does not link Qt Multimedia: unless an earlier test opened the library, nothing
    // has mapped it yet.
    if (!mediaLibraryLoaded()) {
        EXPECT_FALSE(isMapped("libQt6Multimedia"));
    }

    auto library = std::make_shared<MediaLibrary>(QStringLiteral(MEDIA_LIBRARY_PATH));
    DeferredAudioPlaybackService playback(library);
    DeferredAudioRecordingService recording(library);
    EXPECT_FALSE(library->openAttempted());

    auto player = playback.createPlayer();
    ASSERT_TRUE(player);
    EXPECT_TRUE(library->openAttempted());
    EXPECT_TRUE(mediaLibraryLoaded());
    EXPECT_TRUE(isMapped("libQt6Multimedia"));

    QList<AudioPlayerState> states;
    qint64 reportedDuration = 0;
    player->setCallbacks({.durationChanged = [&](qint64 duration) { reportedDuration = duration; },
                          .stateChanged = [&](AudioPlayerState state) { states.append(state); }});
    velmora::testing::waitFor(player->playBytes(velmora::testing::toneWav(400), QStringLiteral("audio/wav")));
    EXPECT_EQ(player->state(), AudioPlayerState::playing);
    EXPECT_EQ(states.value(0), AudioPlayerState::playing);
    EXPECT_EQ(player->durationMs(), std::optional<qint64>(400));
    EXPECT_EQ(reportedDuration, 400);
    velmora::testing::waitFor(player->stop());
    EXPECT_EQ(player->state(), AudioPlayerState::stopped);

    // Failures of the library's players come through unchanged.
    try {
        velmora::testing::waitFor(player->playAsset(QStringLiteral("../app.so")));
        ADD_FAILURE() << "an asset outside the assets folder was played";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("asset-not-found"));
    }
}

TEST(MediaLibraryTest, VideoPlayersComeFromThePlaybackServiceAndOpenOnlyWebUrls)
{
    auto library = std::make_shared<MediaLibrary>(QStringLiteral(MEDIA_LIBRARY_PATH));
    DeferredAudioPlaybackService playback(library);
    // The module finds video playback on the registered audio playback service.
    auto *video = qobject_cast<platform::VideoPlaybackPlugin *>(&playback);
    ASSERT_TRUE(video);
    auto player = video->createVideoPlayer();
    ASSERT_TRUE(player);
    QWidget parent;
    QPointer<QWidget> view = player->createView(&parent);
    EXPECT_EQ(view->parent(), &parent);

    const std::pair<const char *, const char *> cases[] = {
        {"file:///etc/hostname", "unsupported-url"},
        {"smb://server/clip.mp4", "unsupported-url"},
        {"http://127.0.0.1:9/clip.mp4", "video-failed"}, // nothing listens there
    };
    for (const auto &[url, code] : cases) {
        try {
            velmora::testing::waitFor(player->initialize(QUrl(QString::fromUtf8(url))));
            ADD_FAILURE() << url;
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.code(), QString::fromUtf8(code)) << url << ": " << qPrintable(e.message());
        }
    }
    // The player goes before its view; the view stays usable.
    player.reset();
    EXPECT_TRUE(view);
}

TEST(MediaLibraryTest, RecordersComeFromTheLibrary)
{
    auto library = std::make_shared<MediaLibrary>(QStringLiteral(MEDIA_LIBRARY_PATH));
    DeferredAudioRecordingService recording(library);
    auto recorder = recording.createRecorder();
    ASSERT_TRUE(recorder);
    EXPECT_TRUE(velmora::testing::waitFor(recorder->hasPermission()));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(velmora::testing::waitFor(recorder->stop()), std::nullopt);

    // Without a microphone (a build machine) the library's Qt Multimedia engine refuses to start and
    // leaves no file; with one, cancelling removes what was recorded.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im_voice_1.m4a"));
    bool started = false;
    try {
        velmora::testing::waitFor(recorder->start({}, path));
        started = true;
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("no-input-device")) << qPrintable(e.message());
    }
    if (started)
        velmora::testing::waitFor(recorder->cancel());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(QFile::exists(path));
}

class UnavailableMediaLibraryTest : public ::testing::TestWithParam<QString>
{
protected:
    void SetUp() override
    {
        log::resetThrottle();
        log::setSink([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override { log::setSink({}); }

    QStringList lines;
};

TEST_P(UnavailableMediaLibraryTest, CreatingFailsTheAlertSoundFallsBackAndTheFailureIsLoggedOnce)
{
    const QString path = GetParam();
    auto library = std::make_shared<MediaLibrary>(path);
    int bells = 0;
    DeferredAudioPlaybackService playback(library, nullptr, [&] { ++bells; });
    DeferredAudioRecordingService recording(library);

    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            playback.createPlayer();
            ADD_FAILURE() << "a player without the media library";
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.code(), QStringLiteral("media-unavailable"));
            EXPECT_TRUE(e.message().contains(path)) << qPrintable(e.message());
        }
        try {
            recording.createRecorder();
            ADD_FAILURE() << "a recorder without the media library";
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.code(), QStringLiteral("media-unavailable"));
        }
        playback.playSystemAlertSound();
    }
    EXPECT_EQ(bells, 2);

    ASSERT_EQ(lines.size(), 1) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[velmorax] [media] libraryUnavailable reason="))) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].contains(path)) << qPrintable(lines[0]);
}

INSTANTIATE_TEST_SUITE_P(
    MissingOrForeign, UnavailableMediaLibraryTest,
    ::testing::Values(
        // Not built or not installed.
        QStringLiteral("/nonexistent/data/plugins/media.so"),
        // A shared library that is no Qt plug-in.
        QStringLiteral(NOT_A_PLUGIN_PATH),
        // A Qt plug-in that gives neither service (the offscreen platform this test runs on).
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqoffscreen.so")));

} // namespace
} // namespace velmora::host
