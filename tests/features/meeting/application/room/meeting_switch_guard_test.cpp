// The own microphone and camera switches' guards as a table: the host's mutes and the mic queue refuse
// only turning on, in that order; turning off always goes through.

#include "features/meeting/application/room/meeting_switch_guard.h"

#include "support/active_language.h"

#include <gtest/gtest.h>

namespace velmora::meeting::meeting_switch_guard_test {
namespace {

using namespace Qt::StringLiterals;

// Feeds meetingMediaSwitchRefusal a room, the member rows and a user id, and compares the returned
// refusal text, or its absence, with the expected one. roomWith builds the room from a Queue value
// and rowsWith builds the rows from two mute flags, so a table row stays one line long. The three
// ids must stay distinct and nonzero, because they tell my row, the host and the floor holder
// apart and 0 stands for a missing profile. The refusals are translated text, so each test picks
// its language before it calls the guard.
constexpr qint64 kMe = 5;
constexpr qint64 kHost = 1;
constexpr qint64 kOther = 9;

// These texts are compared in full, so rewording an English refusal means changing it here too.
const QString kMicHostMuted = u"Muted by host"_s;
const QString kCamHostMuted = u"Camera stopped by host"_s;
const QString kMicQueue =
    u"Mic queue is on. Only the member on the floor can unmute. Join the queue in Members, or wait for the host to hand you the floor."_s;
const QString kCamQueue = u"Mic queue is on. Only the member on the floor can turn the camera on."_s;

// meHost also turns the queue on but leaves the floor with the other member: host 5, floor 9, me
// 5. A pass there comes from being the host, not from holding the floor.
enum class Queue { off, meOnFloor, otherOnFloor, meHost };

std::optional<MeetingRoom> roomWith(Queue queue)
{
    MeetingRoom room;
    room.id = 7;
    room.hostUserId = queue == Queue::meHost ? kMe : kHost;
    room.micQueueEnabled = queue != Queue::off;
    // Queue::off still names member 9 as floor holder, so the off cases also show that the floor
    // is ignored while queue mode is off.
    room.floorUserId = queue == Queue::meOnFloor ? kMe : kOther;
    return room;
}

QList<MeetingMemberRow> rowsWith(bool micMuted, bool camMuted)
{
    // The other member's row goes first in the list with both mutes set, so a guard that read the
    // first row instead of mine would refuse the free cases.
    MeetingMemberRow other;
    other.userId = kOther;
    // Another member's mutes never count for me.
    other.micMutedByHost = true;
    other.camMutedByHost = true;
    MeetingMemberRow mine;
    mine.userId = kMe;
    mine.micMutedByHost = micMuted;
    mine.camMutedByHost = camMuted;
    return {other, mine};
}

TEST(MeetingSwitchGuardTest, RefusesOnlyTurningOnWithTheHostsMuteFirstThenTheFloor)
{
    testing::ActiveLanguage english{"en-US"};
    struct Case
    {
        const char *name;
        MeetingMediaSwitch which;
        bool turningOn;
        bool micMuted;
        bool camMuted;
        Queue queue;
        // nullopt means that the switch goes through.
        std::optional<QString> refusal;
    };
    using enum MeetingMediaSwitch;
    // Neighbouring rows differ in few inputs, which pins a result to its cause. With host 1 and
    // floor 9, turning on my mic as user 5 gives kMicQueue; moving the floor to 5 gives no
    // refusal.
    const Case cases[] = {
        {"free mic on", microphone, true, false, false, Queue::off, std::nullopt},
        {"free camera on", camera, true, false, false, Queue::off, std::nullopt},
        {"host-muted mic on", microphone, true, true, false, Queue::off, kMicHostMuted},
        {"host-stopped camera on", camera, true, false, true, Queue::off, kCamHostMuted},
        // A row that still says muted while my switch is on: muting myself goes through.
        {"host-muted mic off", microphone, false, true, false, Queue::off, std::nullopt},
        {"host-stopped camera off", camera, false, false, true, Queue::off, std::nullopt},
        // The mic's mute does not hold the camera, nor the other way round.
        {"camera on, mic muted", camera, true, true, false, Queue::off, std::nullopt},
        {"mic on, camera stopped", microphone, true, false, true, Queue::off, std::nullopt},
        {"mic on off the floor", microphone, true, false, false, Queue::otherOnFloor, kMicQueue},
        {"camera on off the floor", camera, true, false, false, Queue::otherOnFloor, kCamQueue},
        {"mic off off the floor", microphone, false, false, false, Queue::otherOnFloor, std::nullopt},
        {"camera off off the floor", camera, false, false, false, Queue::otherOnFloor, std::nullopt},
        {"mic on holding the floor", microphone, true, false, false, Queue::meOnFloor, std::nullopt},
        {"camera on as the host in queue mode", camera, true, false, false, Queue::meHost, std::nullopt},
        {"host's mute before the floor", microphone, true, true, false, Queue::otherOnFloor, kMicHostMuted},
        {"host's mute holds the floor holder", camera, true, false, true, Queue::meOnFloor, kCamHostMuted},
        {"both guards, turning off", camera, false, true, true, Queue::otherOnFloor, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole optional also catches a refusal for the wrong reason: with a host
        // mute and the floor elsewhere both guards would refuse, and just kMicHostMuted passes.
        EXPECT_EQ(meetingMediaSwitchRefusal(c.which, c.turningOn, roomWith(c.queue), rowsWith(c.micMuted, c.camMuted), kMe),
                  c.refusal);
    }
}

TEST(MeetingSwitchGuardTest, WithoutARoomOrAProfileNeitherGuardHasAnythingToGoOn)
{
    testing::ActiveLanguage english{"en-US"};
    // No room yet: no queue; the rows still count.
    EXPECT_EQ(meetingMediaSwitchRefusal(MeetingMediaSwitch::microphone, true, std::nullopt, rowsWith(false, false), kMe),
              std::nullopt);
    EXPECT_EQ(meetingMediaSwitchRefusal(MeetingMediaSwitch::microphone, true, std::nullopt, rowsWith(true, false), kMe),
              kMicHostMuted);
    // No profile (user id 0): no row is mine and the floor lets the switch through.
    EXPECT_EQ(meetingMediaSwitchRefusal(MeetingMediaSwitch::camera, true, roomWith(Queue::otherOnFloor),
                                        rowsWith(true, true), 0),
              std::nullopt);
}

TEST(MeetingSwitchGuardTest, RefusalsAreInTheActiveLanguage)
{
    testing::ActiveLanguage chinese{"zh-CN"};
    // The floor is with the other member, so muted decides which guard answers: true shows the
    // host's mute text, false lets the call reach the queue text. The flag sets both mutes, so the
    // lambda serves either switch.
    const auto refusal = [](MeetingMediaSwitch which, bool muted) {
        return meetingMediaSwitchRefusal(which, true, roomWith(Queue::otherOnFloor), rowsWith(muted, muted), kMe);
    };
    EXPECT_EQ(refusal(MeetingMediaSwitch::microphone, true), u"主持人静音"_s);
    EXPECT_EQ(refusal(MeetingMediaSwitch::camera, true), u"主持人已关闭摄像头"_s);
    EXPECT_EQ(refusal(MeetingMediaSwitch::microphone, false),
              u"已开启麦序，仅当前持麦成员可以开麦。请在「成员」里抱麦排队，或等待主持切到你。"_s);
    EXPECT_EQ(refusal(MeetingMediaSwitch::camera, false), u"已开启麦序，仅当前持麦成员可以开摄像头。"_s);
}

} // namespace
} // namespace velmora::meeting::meeting_switch_guard_test
