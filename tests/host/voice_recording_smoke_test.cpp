// A voice message recorded for real: the built media library (data/plugins/media.so) records from the
// default microphone, which the private sound server of the run makes a null source, into an AAC file
// in an MP4 container with the voice settings, and the same library's player decodes that file again.

#include "core/platform/audio_recording_plugin.h"
#include "core/platform/platform_exception.h"
#include "linux/deferred_media_plugins.h"
#include "linux/media_library.h"

#include "support/wait_for.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::host {
namespace {

using platform::AudioPlayerState;

TEST(VoiceRecordingSmokeTest, AVoiceRecordingFromTheNullSourceIsAnM4aFileThatDecodesAgain)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "run through with_sound_server.sh";
    auto library = std::make_shared<MediaLibrary>(QStringLiteral(MEDIA_LIBRARY_PATH));
    DeferredAudioRecordingService recording(library);
    DeferredAudioPlaybackService playback(library);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("im_voice_1.m4a"));

    auto recorder = recording.createRecorder();
    ASSERT_TRUE(velmora::testing::waitFor(recorder->hasPermission()));
    velmora::testing::waitFor(recorder->start(platform::RecordConfig{}, path), std::chrono::seconds(30));
    ASSERT_TRUE(recorder->isRecording());
    QTest::qWait(1500);
    const std::optional<QString> finished = velmora::testing::waitFor(recorder->stop(), std::chrono::seconds(30));
    ASSERT_EQ(finished, std::optional<QString>(path));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 1000);
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("ftyp")); // an MP4 container
    EXPECT_TRUE(bytes.contains("mp4a"));           // holding AAC

    auto player = playback.createPlayer();
    velmora::testing::waitFor(player->playBytes(bytes, QStringLiteral("audio/mp4")), std::chrono::seconds(30));
    EXPECT_EQ(player->state(), AudioPlayerState::playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->durationMs().has_value(); }, 10000));
    // About the time recorded: a loaded machine starts and stops the recording late, never early.
    EXPECT_GE(*player->durationMs(), 1000);
    EXPECT_LE(*player->durationMs(), 10000);
    velmora::testing::waitFor(player->stop());
}

} // namespace
} // namespace velmora::host
