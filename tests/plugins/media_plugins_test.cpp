// Audio playback and audio recording. There is no sound card here: playback runs on Qt Multimedia's
// FFmpeg backend without an output device, recording on a synthetic engine.

#include "core/platform/platform_exception.h"
#include "plugins/audio_playback/audio_playback_service.h"
#include "plugins/audio_recording/audio_recording_service.h"

#include "support/tone_wav.h"
#include "support/wait_for.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora::plugins::media_plugins_test {
namespace {

using platform::AudioPlayerState;
using platform::PlatformException;

// Lets a plain test body wait for a coroutine. An exception thrown in the task comes out of this
// call, which the EXPECT_THROW checks and catch blocks below need.
template<typename T>
T await(QCoro::Task<T> task)
{
    return velmora::testing::waitFor(std::move(task));
}

using velmora::testing::toneWav;

TEST(AudioPlaybackServiceTest, AssetPathsStayInsideTheAssetsFolder)
{
    const QString assets = QStringLiteral("/opt/velmora/data/vantrel_assets");
    EXPECT_EQ(AudioPlaybackService::assetFilePath(assets, QStringLiteral("wav/notice.wav")),
              assets + QStringLiteral("/wav/notice.wav"));
    // Dots are allowed as long as the resolved path stays inside: wav/../wav/notice.wav becomes
    // wav/notice.wav.
    EXPECT_EQ(AudioPlaybackService::assetFilePath(assets, QStringLiteral("wav/../wav/notice.wav")),
              assets + QStringLiteral("/wav/notice.wav"));
    // The refusal is an empty path. wav/../../app.so climbs one level above the folder, an
    // absolute path ignores it, and an empty name or a single dot means the folder itself, not a
    // file in it.
    for (const char *escape : {"../app.so", "wav/../../app.so", "/etc/passwd", "..", "", "."})
        EXPECT_TRUE(AudioPlaybackService::assetFilePath(assets, QString::fromUtf8(escape)).isEmpty()) << escape;
}

TEST(AudioPlaybackServiceTest, TheMimeTypeChoosesTheDecoder)
{
    // The comparison ignores letter case, as Audio/X-WAV shows, and an unknown type falls back to
    // m4a.
    const std::pair<const char *, const char *> cases[] = {
        {"audio/mpeg", "mp3"}, {"audio/wav", "wav"}, {"Audio/X-WAV", "wav"}, {"audio/aac", "aac"},
        {"audio/ogg", "ogg"},  {"audio/mp4", "m4a"}, {"application/octet-stream", "m4a"},
    };
    for (const auto &[mime, suffix] : cases)
        EXPECT_EQ(AudioPlaybackService::suffixForMimeType(QString::fromUtf8(mime)), QString::fromUtf8(suffix)) << mime;
}

TEST(AudioPlaybackServiceTest, TheSystemAlertSoundIsTheInjectedOne)
{
    int alerts = 0;
    // The injected function replaces the real sound, so the test can count calls on a silent
    // machine.
    AudioPlaybackService service(nullptr, {.systemAlertSound = [&] { ++alerts; }});
    service.playSystemAlertSound();
    EXPECT_EQ(alerts, 1);
}

class AudioPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp also keeps the test body from running, so no test plays from a
        // folder that was not prepared.
        ASSERT_TRUE(assets.isValid());
        ASSERT_TRUE(QDir(assets.path()).mkpath(QStringLiteral("wav")));
        QFile file(assets.filePath(QStringLiteral("wav/notice.wav")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toneWav(300));
    }

    QTemporaryDir assets;
    // Declared after assets because its initializer reads the folder's path. The default
    // QAudioDevice is a null device, which selects playback without output.
    AudioPlaybackService service{nullptr, {.assetsDirectory = assets.path(), .outputDevice = QAudioDevice()}};
};

TEST_F(AudioPlayerTest, PlaysAnInMemoryBufferAndReportsItsLength)
{
    auto player = service.createPlayer();
    QList<AudioPlayerState> states;
    qint64 reportedDuration = 0;
    // Set before playback starts, so the first state and the duration report are not missed.
    player->setCallbacks({.durationChanged = [&](qint64 duration) { reportedDuration = duration; },
                          .stateChanged = [&](AudioPlayerState state) { states.append(state); }});
    await(player->playBytes(toneWav(400), QStringLiteral("audio/wav")));
    EXPECT_EQ(player->state(), AudioPlayerState::playing);
    EXPECT_EQ(states.value(0), AudioPlayerState::playing);
    // Checked directly after the await: by the time playBytes completes, the player is playing and
    // the length of the 400 ms tone is known.
    EXPECT_EQ(player->durationMs(), std::optional<qint64>(400));
    EXPECT_EQ(reportedDuration, 400);

    await(player->pause());
    EXPECT_EQ(player->state(), AudioPlayerState::paused);
    await(player->stop());
    EXPECT_EQ(player->state(), AudioPlayerState::stopped);
}

TEST_F(AudioPlayerTest, PlaysAnAssetAndRefusesMissingOrEscapingOnes)
{
    auto player = service.createPlayer();
    await(player->playAsset(QStringLiteral("wav/notice.wav")));
    EXPECT_EQ(player->state(), AudioPlayerState::playing);
    EXPECT_EQ(player->durationMs(), std::optional<qint64>(300));

    // A missing file and a path that leaves the folder give the same error code, so a caller
    // handles both alike.
    for (const char *asset : {"wav/missing.wav", "../notice.wav"}) {
        try {
            await(player->playAsset(QString::fromUtf8(asset)));
            ADD_FAILURE() << asset;
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.code(), QStringLiteral("asset-not-found")) << asset;
        }
    }
}

TEST_F(AudioPlayerTest, AnEmptyBufferIsRefused)
{
    auto player = service.createPlayer();
    // The refusal comes as an exception, and the player is still stopped afterwards, not left in a
    // half-started state.
    EXPECT_THROW(await(player->playBytes(QByteArray(), QStringLiteral("audio/mpeg"))), PlatformException);
    EXPECT_EQ(player->state(), AudioPlayerState::stopped);
}

// Writes a small file when started; can be told to refuse.
class SyntheticEngine : public RecordingEngine
{
public:
    // Both pointers are optional outputs owned by the test; null means the value is not wanted.
    // They must outlive the engine's start.
    explicit SyntheticEngine(bool refuse = false, QString *lastPath = nullptr, platform::RecordConfig *lastConfig = nullptr)
        : m_refuse(refuse), m_lastPath(lastPath), m_lastConfig(lastConfig)
    {}

    QCoro::Task<void> start(const platform::RecordConfig &config, const QString &path) override
    {
        // Path and configuration are noted before anything can fail, so a refused start still
        // shows what was asked for.
        if (m_lastPath)
            *m_lastPath = path;
        if (m_lastConfig)
            *m_lastConfig = config;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw PlatformException(QStringLiteral("recording-failed"), path);
        // Written before the refusal on purpose of the failure test: a refused start then leaves a
        // partial file that the recorder has to remove.
        file.write("partial");
        if (m_refuse)
            throw PlatformException(QStringLiteral("recording-failed"), QStringLiteral("device lost"));
        co_return;
    }

    // Nothing to finish here, since start has already written the whole file.
    QCoro::Task<void> stop() override { co_return; }

private:
    bool m_refuse;
    QString *m_lastPath;
    platform::RecordConfig *m_lastConfig;
};

TEST(AudioRecorderTest, RecordsIntoTheGivenFileAndStopGivesItsPath)
{
    QTemporaryDir folder;
    // Declared before the service, so it is still alive whenever an engine made by the factory
    // writes to it.
    platform::RecordConfig seen;
    AudioRecordingService service(nullptr, [&] { return std::make_unique<SyntheticEngine>(false, nullptr, &seen); });
    auto recorder = service.createRecorder();
    EXPECT_TRUE(await(recorder->hasPermission()));
    EXPECT_FALSE(recorder->isRecording());

    const QString path = folder.filePath(QStringLiteral("im_voice_1.m4a"));
    await(recorder->start({}, path));
    EXPECT_TRUE(recorder->isRecording());
    // start was given an empty configuration, so these are the defaults as they reach the engine:
    // 128000 bits per second, 44100 Hz, mono, with no voice processing.
    EXPECT_EQ(seen.bitRate, 128000);
    EXPECT_EQ(seen.sampleRate, 44100);
    EXPECT_EQ(seen.channels, 1);
    EXPECT_FALSE(seen.autoGain || seen.echoCancel || seen.noiseSuppress);
    EXPECT_THROW(await(recorder->start({}, path)), PlatformException); // one recording at a time

    // The refused second start must not disturb the first recording: stop still returns its path
    // and the file is kept.
    EXPECT_EQ(await(recorder->stop()), std::optional<QString>(path));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(await(recorder->stop()), std::nullopt); // nothing left to stop
}

TEST(AudioRecorderTest, CancelDeletesTheRecording)
{
    QTemporaryDir folder;
    AudioRecordingService service(nullptr, [] { return std::make_unique<SyntheticEngine>(); });
    auto recorder = service.createRecorder();
    const QString path = folder.filePath(QStringLiteral("im_voice_2.m4a"));
    await(recorder->start({}, path));
    // Unlike stop, cancel removes the file that the engine wrote at the start.
    await(recorder->cancel());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(AudioRecorderTest, AFailedStartSurfacesAndLeavesNoFile)
{
    QTemporaryDir folder;
    // The true argument makes the engine throw after it has created its file, so the last check
    // proves a cleanup and not just that nothing was written.
    AudioRecordingService service(nullptr, [] { return std::make_unique<SyntheticEngine>(true); });
    auto recorder = service.createRecorder();
    const QString path = folder.filePath(QStringLiteral("im_voice_3.m4a"));
    EXPECT_THROW(await(recorder->start({}, path)), PlatformException);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(AudioRecorderTest, QtMultimediaWithoutAMicrophoneRefusesToStart)
{
    // The refusal can only be seen without an input device, so a machine that has one skips the
    // test instead of recording from it.
    if (!QMediaDevices::audioInputs().isEmpty())
        GTEST_SKIP() << "this machine has a microphone";
    QTemporaryDir folder;
    // No engine factory is given, so the service uses its own recording engine in place of the
    // synthetic one.
    AudioRecordingService service;
    auto recorder = service.createRecorder();
    const QString path = folder.filePath(QStringLiteral("im_voice_4.m4a"));
    EXPECT_THROW(await(recorder->start({}, path)), PlatformException);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace velmora::plugins::media_plugins_test
