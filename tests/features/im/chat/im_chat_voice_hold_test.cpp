// Hold-to-talk of the chat session with a fake recorder on a manual clock: arming, the minimum length,
// the length sent, releases during the waits, leaving the chat, and the recording file.

#include "composer_tools_fixture.h"

#include "features/im/chat/im_chat_voice_hold.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace vt = velmora::testing;

namespace velmora::im::im_chat_voice_hold_test {
namespace {

class ImChatVoiceHoldTest : public vt::ImChatComposerToolsSuite
{
protected:
    ImChatVoiceHold &hold() { return *session->uploads()->voiceHold(); }
    vt::FakeRecorderLog &recorder() { return *recording.log; }

    // Presses, waits out the arming and lets the recording start.
    void startRecording()
    {
        hold().press();
        clock.advance(ImChatVoiceHold::kArmDelay);
        ASSERT_TRUE(vt::eventually([&] { return hold().phase() == ImVoiceHoldPhase::recording; }));
    }

    QStringList notices;
};

TEST_F(ImChatVoiceHoldTest, RecordingStartsOnlyAfterTheArmingDelayWithTheVoiceSettings)
{
    openChat(vt::kAliceBobChat);
    // A tap shorter than the delay: nothing is asked, nothing recorded, nothing said.
    QSignalSpy said(&hold(), &ImChatVoiceHold::notice);
    hold().press();
    EXPECT_EQ(hold().phase(), ImVoiceHoldPhase::arming);
    clock.advance(200ms);
    hold().release();
    // The arming's first step, asking for the permission, would run inside clock.advance() and be
    // recorded at once.
    clock.advance(1s);
    EXPECT_EQ(hold().phase(), ImVoiceHoldPhase::idle);
    EXPECT_TRUE(recorder().calls.isEmpty());
    EXPECT_EQ(said.size(), 0);

    hold().press();
    clock.advance(259ms);
    EXPECT_TRUE(recorder().calls.isEmpty());
    clock.advance(1ms);
    ASSERT_TRUE(vt::eventually([&] { return hold().phase() == ImVoiceHoldPhase::recording; }));
    EXPECT_EQ(recorder().calls, (QStringList{u"permission"_s, u"start"_s}));
    ASSERT_TRUE(recorder().config);
    EXPECT_EQ(recorder().config->bitRate, 128000);
    EXPECT_EQ(recorder().config->sampleRate, 44100);
    EXPECT_EQ(recorder().config->channels, 1);
    EXPECT_FALSE(recorder().config->autoGain || recorder().config->echoCancel || recorder().config->noiseSuppress);
    const QFileInfo file(recorder().path);
    EXPECT_TRUE(file.fileName().startsWith(u"im_voice_"_s));
    EXPECT_TRUE(file.fileName().endsWith(u".m4a"_s));
    EXPECT_EQ(file.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
}

TEST_F(ImChatVoiceHoldTest, TheLengthIsSentRoundedToTwoDecimalsAndTheRecordingRemoved)
{
    struct Case
    {
        std::chrono::milliseconds held;
        std::optional<QString> sentDuration; // none: discarded as too short
    };
    const QList<Case> cases = {
        {300ms, std::nullopt},
        {479ms, std::nullopt},
        {480ms, u"0.48"_s},
        {1234ms, u"1.23"_s},
        {61'005ms, u"61.01"_s},
    };
    openChat(vt::kAliceBobChat);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.held.count());
        vt::waitFor(service->clearRequests());
        QSignalSpy said(&hold(), &ImChatVoiceHold::notice);
        startRecording();
        const QString path = recorder().path;
        ASSERT_TRUE(QFileInfo::exists(path));
        // The wall clock may jump back meanwhile; the length is taken on the monotonic clock.
        clock.setWallMs(clock.wallMs() - 3'600'000);
        clock.advance(c.held);
        hold().release();
        EXPECT_EQ(hold().phase(), ImVoiceHoldPhase::idle);
        if (!c.sentDuration) {
            ASSERT_TRUE(vt::eventually([&] { return said.size() == 1; }));
            EXPECT_EQ(said.first().first().toString(), u"说话时间太短"_s);
            EXPECT_EQ(recorder().calls.constLast(), u"cancel"_s);
            EXPECT_TRUE(requestsTo(u"/im/attachments"_s).isEmpty());
        } else {
            ASSERT_TRUE(vt::eventually([&] { return sentMessages().size() == 1; }));
            const auto [type, content] = sentMessages().first();
            EXPECT_EQ(type, u"audio"_s);
            EXPECT_TRUE(content.startsWith(u"{\"url\":\"http://"_s)) << content.toStdString();
            EXPECT_TRUE(content.endsWith(u"\",\"durationSec\":"_s + *c.sentDuration + u"}"_s)) << content.toStdString();
            EXPECT_EQ(said.size(), 0);
        }
        EXPECT_TRUE(vt::eventually([&] { return !QFileInfo::exists(path); }));
    }
}

TEST_F(ImChatVoiceHoldTest, AReleaseDuringAnyWaitWinsAndRefusalsAreTold)
{
    openChat(vt::kAliceBobChat);
    QSignalSpy said(&hold(), &ImChatVoiceHold::notice);
    // Released while the permission is asked: no recording starts, nothing is said.
    vt::TestGate permission;
    recorder().holdPermission = &permission;
    hold().press();
    clock.advance(ImChatVoiceHold::kArmDelay);
    ASSERT_TRUE(vt::eventually([&] { return recorder().calls == QStringList{u"permission"_s}; }));
    hold().release();
    EXPECT_EQ(hold().phase(), ImVoiceHoldPhase::idle);
    permission.release(); // the answer resumes the arming, which then ends
    ASSERT_TRUE(vt::runQueuedTurns());
    EXPECT_EQ(recorder().calls, QStringList{u"permission"_s});
    EXPECT_EQ(said.size(), 0);
    recorder().holdPermission = nullptr;

    // Refused permission, then a recorder that cannot start.
    recorder().granted = false;
    hold().press();
    clock.advance(ImChatVoiceHold::kArmDelay);
    ASSERT_TRUE(vt::eventually([&] { return said.size() == 1; }));
    EXPECT_EQ(said.last().first().toString(), u"需要麦克风权限才能录音"_s);
    EXPECT_EQ(hold().phase(), ImVoiceHoldPhase::idle);
    hold().release();

    recorder().granted = true;
    recorder().failStart = true;
    hold().press();
    clock.advance(ImChatVoiceHold::kArmDelay);
    ASSERT_TRUE(vt::eventually([&] { return said.size() == 2; }));
    EXPECT_EQ(said.last().first().toString(), u"无法开始录音"_s);
    EXPECT_EQ(hold().phase(), ImVoiceHoldPhase::idle);
    hold().release(); // a release while idle sends nothing: only a recording's release does
    ASSERT_TRUE(vt::runQueuedTurns());
    EXPECT_TRUE(sentMessages().isEmpty());
}

TEST_F(ImChatVoiceHoldTest, LeavingTheChatWhileRecordingCancelsItAndSendsNothing)
{
    openChat(vt::kAliceBobChat);
    startRecording();
    const QString path = recorder().path;
    clock.advance(2s);
    session->close();
    EXPECT_EQ(hold().phase(), ImVoiceHoldPhase::idle);
    ASSERT_TRUE(vt::eventually([&] { return recorder().calls.constLast() == u"cancel"_s; }));
    EXPECT_FALSE(QFileInfo::exists(path));
    hold().release(); // the pointer comes up after the screen has gone: the hold has ended, nothing follows
    ASSERT_TRUE(vt::runQueuedTurns());
    EXPECT_FALSE(recorder().calls.contains(u"stop"_s));
    EXPECT_TRUE(requestsTo(u"/im/attachments"_s).isEmpty());
    EXPECT_TRUE(sentMessages().isEmpty());
}

TEST_F(ImChatVoiceHoldTest, AFailedUploadIsToldAndStillRemovesTheRecording)
{
    openChat(vt::kAliceBobChat);
    vt::ServiceRule failing;
    failing.path = u"/im/attachments"_s;
    failing.method = "POST";
    failing.status = 500;
    vt::waitFor(service->addRule(failing));
    QSignalSpy said(&hold(), &ImChatVoiceHold::notice);
    startRecording();
    const QString path = recorder().path;
    clock.advance(2s);
    hold().release();
    ASSERT_TRUE(vt::eventually([&] { return said.size() == 1; }));
    EXPECT_EQ(said.first().first().toString(), u"语音上传或发送失败"_s);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(sentMessages().isEmpty());
}

} // namespace
} // namespace velmora::im::im_chat_voice_hold_test
