// Voice messages of a conversation against the local test service, with a scripted player: one plays at
// a time, a pause resumes without a new download, the failure texts, the MIME type, and the bearer sent
// only to the service's own origin.

#include "features/im/chat/im_voice_playback.h"

#include "features/im/application/im_state_providers.h"
#include "features/im/application/im_state_test_context.h"

#include "core/network/api_client.h"
#include "core/platform/platform_exception.h"
#include "core/platform/platform_providers.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace vt = velmora::testing;

namespace velmora::im::im_voice_playback_test {
namespace {

using Playback = ImAudioMessageTile::Playback;

// Players that record what they are asked, report what the test tells them, and can refuse to play.
class ScriptedPlayback : public platform::AudioPlaybackPlugin
{
public:
    // A player uses its owner's lists, even from its destructor, so it must be destroyed before
    // the ScriptedPlayback that made it. Its calls finish without suspending, which keeps the
    // recorded order equal to the order of the calls.
    class Player : public platform::AudioPlayer
    {
    public:
        Player(ScriptedPlayback &owner, QString name) : m_owner(owner), m_name(std::move(name)) {}
        // Taking the pointer out keeps players free of dangling entries, but it also shifts the
        // index of the later ones.
        ~Player() override { m_owner.players.removeAll(this); }

        void setCallbacks(Callbacks callbacks) override { this->callbacks = std::move(callbacks); }
        QCoro::Task<void> playAsset(QString) override { co_return; }
        QCoro::Task<void> playBytes(QByteArray bytes, QString mimeType) override
        {
            // The call is recorded before the refusal, so a refused play still shows up in calls,
            // while m_state keeps its old value.
            m_owner.calls.append(u"%1 play %2 %3"_s.arg(m_name, mimeType, QString::fromUtf8(bytes)));
            if (m_owner.refusePlay)
                throw platform::PlatformException(u"play-failed"_s, u"cannot decode"_s);
            m_state = platform::AudioPlayerState::playing;
            co_return;
        }
        QCoro::Task<void> pause() override { co_return record(u"pause"_s, platform::AudioPlayerState::paused); }
        QCoro::Task<void> resume() override { co_return record(u"resume"_s, platform::AudioPlayerState::playing); }
        QCoro::Task<void> stop() override { co_return record(u"stop"_s, platform::AudioPlayerState::stopped); }
        platform::AudioPlayerState state() const override { return m_state; }
        std::optional<qint64> durationMs() const override { return m_owner.durationMs; }
        qint64 positionMs() const override { return 0; }

        Callbacks callbacks;

    private:
        void record(const QString &what, platform::AudioPlayerState next)
        {
            m_owner.calls.append(m_name + u' ' + what);
            m_state = next;
        }

        ScriptedPlayback &m_owner;
        QString m_name;
        platform::AudioPlayerState m_state = platform::AudioPlayerState::stopped;
    };

    std::unique_ptr<platform::AudioPlayer> createPlayer() override
    {
        // The name counts the players alive at this moment: the first is p1 and, while it lives,
        // the next is p2. If p1 went away with p2 still there, the next would be p2 again, so
        // expectations by name rely on players staying alive.
        auto player = std::make_unique<Player>(*this, u"p%1"_s.arg(players.size() + 1));
        players.append(player.get());
        return player;
    }
    void playSystemAlertSound() override {}

    // Handing the list over also empties it, so an expectation covers just the calls since the
    // previous takeCalls.
    QStringList takeCalls() { return std::exchange(calls, {}); }

    QList<Player *> players;
    QStringList calls;
    std::optional<qint64> durationMs = 3000;
    bool refusePlay = false;
};

class ImVoicePlaybackTest : public vt::ImStateSuite
{
protected:
    void SetUp() override
    {
        // The steps below use the container and the service, so the base set-up goes first. Both
        // overrides have to be in place before ImVoicePlayback is built on that container, or it
        // could pick up other HTTP options or another player.
        ImStateSuite::SetUp();
        // A short receive time-out, so that a held download fails quickly as a time-out.
        container().overrideWith(network::httpClientOptionsProvider,
                                 state::Provider<network::HttpClientOptions>([](state::Ref) {
                                     network::HttpClientOptions options = network::defaultHttpClientOptions();
                                     options.baseUrl = service->baseUrl();
                                     // One second lies between the two delays the tests use: a
                                     // download held for 400 ms still succeeds, and one held for 5
                                     // s times out.
                                     options.receiveTimeout = 1s;
                                     return options;
                                 }));
        container().overrideWith(platform::audioPlaybackPluginProvider,
                                 state::Provider<platform::AudioPlaybackPlugin *>(
                                     [this](state::Ref) -> platform::AudioPlaybackPlugin * { return &playback; }));
        signIn(vt::kAlice);
        voice = std::make_unique<ImVoicePlayback>(container());
        serve(u"/media/im/a.wav"_s, u"voice-a"_s);
        serve(u"/media/im/b.m4a"_s, u"voice-b"_s);
    }

    void TearDown() override
    {
        // The object was built on the container, so it goes before the base class tears its state
        // down. Players it still holds also need playback alive while they are destroyed.
        voice.reset();
        ImStateSuite::TearDown();
    }

    void serve(const QString &path, const QString &text, std::chrono::milliseconds delay = 0ms)
    {
        vt::ServiceRule rule;
        rule.path = path;
        rule.method = "GET";
        rule.status = 200;
        rule.bodyText = text;
        // This type says nothing about audio, so the audio/wav and audio/mp4 the player receives
        // come from the URL's ending and not from the response header.
        rule.contentType = u"application/octet-stream"_s;
        rule.delay = delay;
        vt::waitFor(service->addRule(rule));
    }

    QString url(const QString &path) const { return service->baseUrl() + path; }
    // Waits until the toggle has run to its end, download and player call included, so the checks
    // after a tap need no further waiting.
    void tap(const QString &key, const QString &path) { vt::waitFor(voice->toggle(key, url(path))); }
    Playback playbackOf(const QString &key) const { return voice->tileState(key).playback; }
    // The key lives in the container rather than in voice, so several ImVoicePlayback objects on
    // one container can share it.
    std::optional<QString> playingKey() { return container().read(imChatPlayingAudioKeyProvider); }

    ScriptedPlayback playback;
    std::unique_ptr<ImVoicePlayback> voice;
};

TEST_F(ImVoicePlaybackTest, OneMessagePlaysAtATimeAndAPauseResumesWithoutANewDownload)
{
    tap(u"a"_s, u"/media/im/a.wav"_s);
    EXPECT_EQ(playbackOf(u"a"_s), Playback::playing);
    EXPECT_EQ(voice->tileState(u"a"_s).playerDurationMs, 3000);
    EXPECT_EQ(playingKey(), std::optional<QString>(u"a"_s));
    EXPECT_EQ(playback.takeCalls(), QStringList{u"p1 play audio/wav voice-a"_s});

    // Position reports move the tile while it plays.
    playback.players.at(0)->callbacks.positionChanged(1200);
    EXPECT_EQ(voice->tileState(u"a"_s).positionMs, 1200);

    // The second tap on the same key pauses. The playing key is cleared although the tile keeps
    // its place at 1200 ms, and the third tap goes on from there.
    tap(u"a"_s, u"/media/im/a.wav"_s);
    EXPECT_EQ(playbackOf(u"a"_s), Playback::paused);
    EXPECT_EQ(playingKey(), std::nullopt);
    tap(u"a"_s, u"/media/im/a.wav"_s);
    EXPECT_EQ(playbackOf(u"a"_s), Playback::playing);
    EXPECT_EQ(voice->tileState(u"a"_s).positionMs, 1200);
    EXPECT_EQ(playingKey(), std::optional<QString>(u"a"_s));
    EXPECT_EQ(playback.takeCalls(), (QStringList{u"p1 pause"_s, u"p1 resume"_s}));
    EXPECT_EQ(requestsTo(u"/media/im/a.wav"_s).size(), 1);

    // Another message stops the first and sends it back to its start.
    tap(u"b"_s, u"/media/im/b.m4a"_s);
    EXPECT_EQ(playbackOf(u"b"_s), Playback::playing);
    EXPECT_EQ(playbackOf(u"a"_s), Playback::stopped);
    EXPECT_EQ(voice->tileState(u"a"_s).positionMs, 0);
    EXPECT_EQ(playingKey(), std::optional<QString>(u"b"_s));
    // The old player stops before the new one plays, so the two do not overlap. The second key
    // gets a player of its own, p2.
    EXPECT_EQ(playback.takeCalls(), (QStringList{u"p1 stop"_s, u"p2 play audio/mp4 voice-b"_s}));

    // A paused message is stopped too when another starts, and plays from the start with a new download.
    tap(u"b"_s, u"/media/im/b.m4a"_s);
    tap(u"a"_s, u"/media/im/a.wav"_s);
    EXPECT_EQ(playbackOf(u"b"_s), Playback::stopped);
    EXPECT_EQ(playbackOf(u"a"_s), Playback::playing);
    // The tap on b pauses p2. The tap on a then stops p2, and stops p1 as well before playing on
    // it, although p1 was stopped already. Key a gets its earlier player back instead of a new p3.
    EXPECT_EQ(playback.takeCalls(), (QStringList{u"p2 pause"_s, u"p2 stop"_s, u"p1 stop"_s, u"p1 play audio/wav voice-a"_s}));
    EXPECT_EQ(requestsTo(u"/media/im/a.wav"_s).size(), 2);

    // The end: back to the start, and nothing plays.
    playback.players.at(0)->callbacks.completed();
    EXPECT_EQ(playbackOf(u"a"_s), Playback::completed);
    EXPECT_EQ(voice->tileState(u"a"_s).positionMs, 0);
    EXPECT_EQ(playingKey(), std::nullopt);
}

TEST_F(ImVoicePlaybackTest, AnotherChatStartingAVoiceMessageStopsThisOne)
{
    tap(u"a"_s, u"/media/im/a.wav"_s);
    // Both objects sit on one container, and that is the link through which the start in otherChat
    // reaches voice. Nothing is called on voice itself between its tap and the check.
    ImVoicePlayback otherChat(container());
    vt::waitFor(otherChat.toggle(u"b"_s, url(u"/media/im/b.m4a"_s)));
    EXPECT_EQ(playbackOf(u"a"_s), Playback::stopped);
    EXPECT_EQ(otherChat.tileState(u"b"_s).playback, Playback::playing);
}

TEST_F(ImVoicePlaybackTest, ASecondTapDuringTheDownloadIsIgnoredAndALaterStartWins)
{
    serve(u"/media/im/slow.wav"_s, u"voice-slow"_s, 400ms);
    // The task starts running when toggle is called and is kept without waiting, so its download
    // is under way when the second tap arrives.
    auto first = voice->toggle(u"slow"_s, url(u"/media/im/slow.wav"_s));
    vt::waitFor(voice->toggle(u"slow"_s, url(u"/media/im/slow.wav"_s))); // ignored at once
    vt::waitFor(std::move(first));
    EXPECT_EQ(playbackOf(u"slow"_s), Playback::playing);
    EXPECT_EQ(requestsTo(u"/media/im/slow.wav"_s).size(), 1);
    EXPECT_EQ(playback.takeCalls(), QStringList{u"p1 play audio/wav voice-slow"_s});

    // A message started while another still downloads: the earlier one never starts.
    tap(u"slow"_s, u"/media/im/slow.wav"_s); // pause
    serve(u"/media/im/slow2.wav"_s, u"voice-slow2"_s, 400ms);
    auto late = voice->toggle(u"slow2"_s, url(u"/media/im/slow2.wav"_s));
    tap(u"b"_s, u"/media/im/b.m4a"_s);
    // The overtaken task has to be awaited before the checks. Its download ends about 400 ms after
    // its start, and until then it would not be playing in any case.
    vt::waitFor(std::move(late));
    EXPECT_EQ(playbackOf(u"b"_s), Playback::playing);
    EXPECT_NE(playbackOf(u"slow2"_s), Playback::playing);
    EXPECT_EQ(playingKey(), std::optional<QString>(u"b"_s));
    EXPECT_FALSE(playback.takeCalls().contains(u"p3 play audio/wav voice-slow2"_s));
}

TEST_F(ImVoicePlaybackTest, AFailureLeavesTheTileAtItsStartAndSaysWhy)
{
    vt::ServiceRule missing;
    missing.path = u"/media/im/gone.wav"_s;
    missing.method = "GET";
    missing.status = 404;
    missing.reason = u"Not Found"_s;
    vt::waitFor(service->addRule(missing));
    serve(u"/media/im/empty.wav"_s, QString());
    serve(u"/media/im/held.wav"_s, u"voice-held"_s, 5s);

    const struct
    {
        const char *name;
        QString url;
        bool refusePlay;
        QString notice; // empty: any text of the transport but the playback's
    } cases[] = {
        {"missing", url(u"/media/im/gone.wav"_s), false, u"Not Found"_s},
        {"empty body", url(u"/media/im/empty.wav"_s), false, u"无法播放该语音"_s},
        {"player refuses", url(u"/media/im/a.wav"_s), true, u"无法播放该语音"_s},
        {"timed out", url(u"/media/im/held.wav"_s), false, u"网络错误"_s},
        {"refused connection", u"http://127.0.0.1:9/v.wav"_s, false, QString()},
        {"not a web URL", u"file:///etc/hostname"_s, false, QString()},
    };
    // The cases share the key k, so each toggle after the first also shows that a failure leaves
    // the key free to be tried again.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        playback.refusePlay = c.refusePlay;
        // A fresh spy per case starts at zero, so the count of one below belongs to this toggle
        // alone.
        QSignalSpy failures(voice.get(), &ImVoicePlayback::failed);
        vt::waitFor(voice->toggle(u"k"_s, c.url));
        ASSERT_EQ(failures.size(), 1);
        const QString notice = failures.at(0).at(0).toString();
        if (c.notice.isEmpty())
            EXPECT_FALSE(notice.isEmpty() || notice == u"无法播放该语音"_s) << notice.toStdString();
        else
            EXPECT_EQ(notice, c.notice);
        EXPECT_EQ(playbackOf(u"k"_s), Playback::stopped);
        EXPECT_EQ(voice->tileState(u"k"_s).positionMs, 0);
        EXPECT_EQ(playingKey(), std::nullopt);
    }
}

TEST_F(ImVoicePlaybackTest, TheBearerGoesOnlyToTheServicesOrigin)
{
    // The same service under another host name is another origin; a redirect there drops the token.
    const QString otherOrigin = u"http://localhost:%1"_s.arg(service->port());
    vt::ServiceRule away;
    away.path = u"/media/im/moved.wav"_s;
    away.method = "GET";
    away.status = 302;
    away.headers = {{u"Location"_s, otherOrigin + u"/media/im/b.m4a"_s}};
    vt::waitFor(service->addRule(away));

    // Three routes are taken: straight to the own origin, straight to the other one, and to the
    // own origin with a redirect to the other. The order matters because toA is read by position:
    // entry 0 comes from the key own, entry 1 from other.
    tap(u"own"_s, u"/media/im/a.wav"_s);
    vt::waitFor(voice->toggle(u"other"_s, otherOrigin + u"/media/im/a.wav"_s));
    tap(u"moved"_s, u"/media/im/moved.wav"_s);
    EXPECT_EQ(playbackOf(u"moved"_s), Playback::playing);

    const QList<vt::RecordedRequest> toA = requestsTo(u"/media/im/a.wav"_s);
    ASSERT_EQ(toA.size(), 2);
    EXPECT_TRUE(toA.at(0).header("Authorization").value_or(QByteArray()).startsWith("Bearer "));
    EXPECT_EQ(toA.at(1).header("Authorization"), std::nullopt);
    // The token goes out with the first hop and is missing on the second. No tap here asks for
    // b.m4a directly, so the single request recorded for it is the redirected one.
    EXPECT_TRUE(requestsTo(u"/media/im/moved.wav"_s).value(0).header("Authorization").has_value());
    const QList<vt::RecordedRequest> landed = requestsTo(u"/media/im/b.m4a"_s);
    ASSERT_EQ(landed.size(), 1);
    EXPECT_EQ(landed.at(0).header("Authorization"), std::nullopt);
}

TEST(ImVoiceMimeTypeTest, TheUrlChoosesTheDecoder)
{
    // The ending is compared without regard to case (.WAV, .OPUS) and without the query, so
    // 1.aac?x=1 still counts as .aac. Opus shares the Ogg type, and a URL without an ending falls
    // back to audio/mp4.
    const std::pair<const char *, const char *> cases[] = {
        {"http://h/v/1.mp3", "audio/mpeg"},      {"http://h/v/1.WAV", "audio/wav"},
        {"http://h/v/1.aac?x=1", "audio/aac"},   {"http://h/v/1.ogg", "audio/ogg"},
        {"http://h/v/1.OPUS", "audio/ogg"},      {"http://h/v/1.m4a", "audio/mp4"},
        {"http://h/v/voice", "audio/mp4"},
    };
    for (const auto &[url, mime] : cases)
        EXPECT_EQ(imVoiceMimeTypeForUrl(QString::fromUtf8(url)), QString::fromUtf8(mime)) << url;
}

} // namespace
} // namespace velmora::im::im_voice_playback_test
