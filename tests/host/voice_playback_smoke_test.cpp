// A voice message played for real: a WAV recording stored on the local test service is downloaded by the
// chat's voice playback and played through the media library that velmorax opens on first use, into the
// null sink of a private sound server (tests/support/with_sound_server.sh). What reaches the sink is read
// back from its monitor, so the test fails when nothing was heard.

#include "features/im/chat/im_voice_playback.h"

#include "features/im/application/im_state_providers.h"
#include "features/im/application/im_state_test_context.h"
#include "linux/deferred_media_plugins.h"
#include "linux/media_library.h"

#include "core/network/api_client.h"
#include "core/network/http_client.h"
#include "core/platform/plugin_names.h"
#include "support/tone_wav.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im {
namespace {

using Playback = ImAudioMessageTile::Playback;

// The loudest sample of signed 16-bit little-endian audio.
int peakOf(const QByteArray &pcm)
{
    int peak = 0;
    for (qsizetype at = 0; at + 1 < pcm.size(); at += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + at))));
    return peak;
}

class VoicePlaybackSmokeTest : public vt::ImStateSuite
{
protected:
    void SetUp() override
    {
        ImStateSuite::SetUp();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "run under tests/support/with_sound_server.sh";
        context->registry.add(QString(platform::kAudioPlaybackPlugin), &playback);
        signIn(vt::kAlice);
    }

    // Stores `wav` as an attachment, as the composer sends a recording; gives its URL.
    QString upload(const QByteArray &wav)
    {
        const QString path = folder.filePath(u"voice.wav"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wav);
        file.close();
        network::MultipartBody body;
        body.files.append({u"file"_s, path, u"voice.wav"_s, "audio/wav"});
        auto client = container().read(network::httpClientProvider);
        const network::HttpResponse answer = vt::waitFor(client->upload(u"/im/attachments"_s, body));
        return answer.data.toObject().value(u"url"_s).toString();
    }

    QTemporaryDir folder;
    host::DeferredAudioPlaybackService playback{std::make_shared<host::MediaLibrary>(QStringLiteral(MEDIA_LIBRARY_PATH))};
};

TEST_F(VoicePlaybackSmokeTest, AWavMessagePlaysIntoTheSoundServer)
{
    const QString url = upload(vt::toneWav(1500));
    ASSERT_TRUE(url.endsWith(u".wav"_s)) << url.toStdString();

    // Everything that reaches the null sink, as mono 16-bit samples.
    QProcess monitor;
    monitor.start(u"parec"_s, {u"--device=velmora_null_sink.monitor"_s, u"--format=s16le"_s, u"--rate=8000"_s,
                               u"--channels=1"_s, u"--raw"_s, u"--latency-msec=50"_s});
    ASSERT_TRUE(monitor.waitForStarted(30'000));
    QByteArray heard;
    QObject::connect(&monitor, &QProcess::readyReadStandardOutput, [&] { heard += monitor.readAllStandardOutput(); });
    // The monitor stream is connected once the first (silent) samples arrive.
    ASSERT_TRUE(vt::eventually([&] { return !heard.isEmpty(); }, 30'000));
    EXPECT_LT(peakOf(heard), 50);
    heard.clear();

    ImVoicePlayback voice(container());
    const QString key = u"10001_c1_1760000000"_s;
    vt::waitFor(voice.toggle(key, url));
    ImAudioTileState shown = voice.tileState(key);
    ASSERT_EQ(shown.playback, Playback::playing);
    EXPECT_NEAR(double(shown.playerDurationMs), 1500, 50);
    EXPECT_EQ(container().read(imChatPlayingAudioKeyProvider), std::optional<QString>(key));

    // It plays to its end in real time, and the sink heard the tone.
    EXPECT_TRUE(vt::eventually([&] { return voice.tileState(key).playback == Playback::completed; }, 30'000));
    EXPECT_EQ(voice.tileState(key).positionMs, 0);
    EXPECT_EQ(container().read(imChatPlayingAudioKeyProvider), std::nullopt);
    // The player is done before the sound server's monitor has handed on the last of it.
    EXPECT_TRUE(vt::eventually([&] { return peakOf(heard) > 1000; }, 10'000)) << heard.size() << " bytes heard";
    monitor.terminate();
    monitor.waitForFinished(10'000);
}

} // namespace
} // namespace velmora::im
