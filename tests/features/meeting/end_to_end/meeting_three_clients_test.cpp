// A meeting of three client processes as people hold one: Alice hosts from the hub with a password, Bob
// joins through the invitation's link, Carol by number with the password dialog; they see and hear each
// other, raise a hand, chat, share a screen, hand the host role over, and the meeting ends. And people
// going: a member who leaves, one whose process is killed, a host who quits with the meeting up.

#include "meeting_clients_suite.h"

#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <vector>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class MeetingThreeClientsTest : public MeetingClientsSuite
{
protected:
    // The member ids the client's in-meeting controller holds, as it prints them.
    static QString membersOf(ChatClientProcess &viewer) { return valueOf(viewer.run(u"meeting-state"_s), u"members"_s); }

    // Both viewers' member lists come to `members` within `limit`.
    static bool bothSee(ChatClientProcess &first, ChatClientProcess &second, const QString &members,
                        std::chrono::milliseconds limit)
    {
        return eventually([&] { return membersOf(first) == members && membersOf(second) == members; }, limit);
    }

    // The room event sockets of `users` go, and every new one is refused until the rules are cleared.
    static void holdRoomSocketsDown(qint64 roomId, std::initializer_list<SeedUser> users)
    {
        ServiceRule refusal;
        refusal.path = u"/meeting/ws"_s;
        refusal.method = "GET";
        refusal.status = 503;
        velmora::testing::waitFor(service->addRule(refusal));
        for (const SeedUser &user : users)
            velmora::testing::waitFor(service->dropMeetingSockets(roomId, user.id));
        ASSERT_TRUE(eventually([&] {
            const MeetingSocketCounts counts = velmora::testing::waitFor(service->meetingSockets());
            return std::all_of(users.begin(), users.end(),
                               [&](const SeedUser &user) { return counts.openFor(roomId, user.id) == 0; });
        }, kStep));
    }

    // The room as the service holds it, read as Bob.
    QJsonObject roomAsBob(qint64 roomId)
    {
        const QString access = velmora::testing::waitFor(service->login(u"bob"_s, u"bob-password"_s));
        return velmora::testing::waitFor(service->callAs(access, "GET", u"/meeting/rooms/%1"_s.arg(roomId)))
            .toObject()
            .value(u"room"_s)
            .toObject();
    }
};

// The sanitized build's clients are several times slower.
#if VELMORA_SANITIZED_BUILD
constexpr auto kGoneAfterLeave = 6s;
#else
constexpr auto kGoneAfterLeave = 2s;
#endif
// A killed member's SFU session ends 8 s after its socket and her media stopped (the SFU's wait for a
// silent member), and she leaves the room with it.
constexpr auto kGoneAfterKill = 20s;
// What the others are promised of a killed member: gone from their stages and lists within 10 s.
#if VELMORA_SANITIZED_BUILD
constexpr auto kGoneAfterKillPromised = 12s;
#else
constexpr auto kGoneAfterKillPromised = 10s;
#endif

// From a camera turned off to its placeholder on the others' stages.
#if VELMORA_SANITIZED_BUILD
constexpr auto kPlaceholderAfterCameraOff = 3s;
#else
constexpr auto kPlaceholderAfterCameraOff = 1s;
#endif

// The frame size of a "video <w>x<h> <n>" line.
QString frameSize(const QString &videoLine)
{
    return videoLine.section(u' ', 1, 1);
}

int countOf(const QStringList &chatLines, const QString &text)
{
    return int(std::count_if(chatLines.cbegin(), chatLines.cend(),
                             [&text](const QString &line) { return line.section(u'\t', 2) == text; }));
}

TEST_F(MeetingThreeClientsTest, AMeetingRunsFromTheHubToTheHostsEndAcrossThreeClients)
{
    // Only Carol's microphone carries a tone: she is the one who speaks.
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    auto carol = person(kCarol, true);

    const StartedMeeting meeting = host(*alice);
    ASSERT_GT(meeting.roomId, 0);
    ASSERT_EQ(meeting.number.size(), 9) << qPrintable(meeting.number);
    ASSERT_FALSE(meeting.password.isEmpty());
    ASSERT_TRUE(meeting.invitation.contains(meeting.password)) << qPrintable(meeting.invitation);

    // Bob through the invitation's link: the landing page finds the room and the password beside the link.
    joinsByInvitation(*bob, meeting);
    // Carol by number, typing the password into the dialog.
    joinsByNumber(*carol, meeting);
    // Guests come in with the camera off and turn it on.
    bob->run(u"meeting-camera on"_s, kStep);
    carol->run(u"meeting-camera on"_s, kStep);

    // Everyone sees the two others' video, decoded, and their own preview.
    const std::array<std::pair<ChatClientProcess *, SeedUser>, 3> people{
        std::pair{alice.get(), kAlice}, std::pair{bob.get(), kBob}, std::pair{carol.get(), kCarol}};
    for (const auto &[viewer, self] : people) {
        for (const auto &[other, member] : people) {
            if (member.id != self.id) {
                EXPECT_EQ(frameSize(seesVideo(*viewer, member)), u"320x240"_s) << self.userName << " watching " << member.userName;
            }
        }
        EXPECT_EQ(frameSize(seesVideo(*viewer, u"self"_s, 5)), u"320x240"_s) << self.userName << "'s preview";
    }

    // Carol's tone makes her the speaker on the two others' stages, once she turns on the microphone that
    // the password dialog started off.
    carol->run(u"meeting-mic on"_s, kStep);
    for (ChatClientProcess *listener : {alice.get(), bob.get()})
        EXPECT_NO_THROW(listener->run(u"meeting-speaking %1"_s.arg(kCarol.id), kStep));

    // Bob raises his hand; Alice sees it in the members sheet.
    bob->run(u"meeting-hand up"_s, kStep);
    QString bobRow;
    ASSERT_TRUE(eventually([&] {
        for (const QString &line : alice->run(u"meeting-members"_s, kStep)) {
            if (line.startsWith(u"member %1\t"_s.arg(kBob.id)))
                bobRow = line;
        }
        return bobRow.contains(u"已举手"_s) || bobRow.contains(u"Hand raised"_s);
    }, kStep)) << qPrintable(bobRow);

    // A message from Carol reaches both others' open chat, once each: a second copy of it would have come
    // before her next message.
    for (ChatClientProcess *reader : {alice.get(), bob.get()})
        reader->run(u"meeting-chat"_s, kStep);
    const QString hello = u"hello from carol %1"_s.arg(QRandomGenerator::global()->generate());
    const QString next = hello + u" again"_s;
    carol->run(u"meeting-chat-send "_s + hello, kStep);
    carol->run(u"meeting-chat-send "_s + next, kStep);
    for (ChatClientProcess *reader : {alice.get(), bob.get()}) {
        const QStringList chat = reader->run(u"meeting-chat "_s + next, kStep);
        EXPECT_EQ(countOf(chat, hello), 1) << qPrintable(chat.join(u'\n'));
    }

    // Bob shares his screen: the others see it in the presenter overlay, the screen's picture in place of
    // his camera's.
    bob->run(u"meeting-share-start"_s, kStep);
    for (ChatClientProcess *viewer : {alice.get(), carol.get()}) {
        QString overlay;
        EXPECT_TRUE(eventually([&] {
            overlay = viewer->run(u"meeting-overlay %1"_s.arg(kBob.id), kStep).value(0);
            return overlay != u"overlay 320x240"_s;
        }, kStep)) << qPrintable(overlay);
    }

    // Alice hands the host role to Bob and leaves; Bob ends the meeting; Carol lands on the ended page.
    alice->run(u"meeting-transfer %1"_s.arg(kBob.id), kStep);
    alice->run(u"meeting-leave-room"_s, kStep);
    EXPECT_TRUE(eventually([&] { return valueOf(bob->run(u"meeting-state"_s), u"host"_s) == u"1"_s; }, kStep));
    bob->run(u"meeting-end"_s, kStep);
    const QStringList ended = carol->run(u"meeting-ended"_s, kStep);
    const QString reason = valueOf(ended, u"reason"_s);
    EXPECT_TRUE(reason == u"主持人已解散会议"_s || reason == u"The host has ended this meeting"_s) << qPrintable(reason);
    EXPECT_EQ(valueOf(ended, u"number"_s).remove(u' '), meeting.number);

    // The service holds the room as closed, with the host role where Alice left it.
    const QJsonObject room = roomAsBob(meeting.roomId);
    EXPECT_TRUE(room.value(u"closed"_s).toBool());
    EXPECT_EQ(room.value(u"host_user_id"_s).toInteger(), kBob.id);
}

// Carol leaves, comes back and is killed; then Alice, the host, quits with the meeting up (her client
// releases the media and leaves as it ends, with no leak and exit status 0). Each time the others' member
// lists drop whoever went, and the host role passes to Bob, in the room longest, who can end the meeting.
// Carol leaves and Alice quits while the others' room sockets are down: the SFU's word that they left
// the call is enough.
TEST_F(MeetingThreeClientsTest, MembersWhoLeaveOrAreKilledAndAHostWhoQuitsAreGoneFromTheOthers)
{
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    auto carol = person(kCarol, false);
    const StartedMeeting meeting = host(*alice);
    const auto joinByNumber = [&meeting](ChatClientProcess &who) {
        joinsByNumber(who, meeting);
    };
    joinByNumber(*bob);
    joinByNumber(*carol);
    const QString everyone = u"%1 %2 %3"_s.arg(kAlice.id).arg(kBob.id).arg(kCarol.id);
    const QString aliceAndBob = u"%1 %2"_s.arg(kAlice.id).arg(kBob.id);
    ASSERT_TRUE(bothSee(*alice, *bob, everyone, kStep)) << qPrintable(membersOf(*alice));

    holdRoomSocketsDown(meeting.roomId, {kAlice, kBob});
    carol->run(u"meeting-leave-room"_s, kStep);
    EXPECT_TRUE(bothSee(*alice, *bob, aliceAndBob, kGoneAfterLeave)) << "after Carol left: " << qPrintable(membersOf(*alice));
    velmora::testing::waitFor(service->clearRules());

    carol->run(u"back"_s);
    joinByNumber(*carol);
    ASSERT_TRUE(bothSee(*alice, *bob, everyone, kStep)) << qPrintable(membersOf(*alice));
    carol->kill();
    EXPECT_TRUE(bothSee(*alice, *bob, aliceAndBob, kGoneAfterKill)) << "after Carol was killed: " << qPrintable(membersOf(*alice));

    holdRoomSocketsDown(meeting.roomId, {kBob});
    alice.reset();
    EXPECT_TRUE(eventually([&] { return valueOf(bob->run(u"meeting-state"_s), u"host"_s) == u"1"_s; }, kGoneAfterLeave));
    EXPECT_EQ(membersOf(*bob), QString::number(kBob.id));
    velmora::testing::waitFor(service->clearRules());
    bob->run(u"meeting-end"_s, kStep);
    const QJsonObject room = roomAsBob(meeting.roomId);
    EXPECT_TRUE(room.value(u"closed"_s).toBool());
}

// Carol joins and is killed (kill -9), ten times in a row: each time her tile leaves Alice's and Bob's stages
// and she leaves their member lists, and the members sheet, within 10 s of the kill.
TEST_F(MeetingThreeClientsTest, AKilledMemberLeavesEveryStageAndListWithinTenSecondsTenTimesInARow)
{
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    const StartedMeeting meeting = host(*alice);
    joinsByNumber(*bob, meeting);
    const QString everyone = u"%1 %2 %3"_s.arg(kAlice.id).arg(kBob.id).arg(kCarol.id);
    const QString aliceAndBob = u"%1 %2"_s.arg(kAlice.id).arg(kBob.id);
    const QString carolsTile = QString::number(kCarol.id);
    const std::array<std::pair<ChatClientProcess *, const char *>, 2> viewers{std::pair{alice.get(), kAlice.userName},
                                                                              std::pair{bob.get(), kBob.userName}};
    std::vector<long long> figures; // milliseconds from the kill to the last stage or list that dropped her

    for (int trial = 1; trial <= 10; ++trial) {
        SCOPED_TRACE(trial);
        auto carol = person(kCarol, false);
        joinsByNumber(*carol, meeting);
        ASSERT_TRUE(bothSee(*alice, *bob, everyone, kStep)) << qPrintable(membersOf(*alice));
        for (const auto &[viewer, name] : viewers) {
            viewer->run(u"meeting-watch-tile "_s + carolsTile, kStep);
            viewer->run(u"meeting-tile %1 placeholder"_s.arg(carolsTile), kStep);
        }

        const auto killedAt = std::chrono::steady_clock::now();
        carol->kill();
        std::chrono::nanoseconds last{};
        // Her tile, as each stage painted it.
        for (const auto &[viewer, name] : viewers) {
            const QString look = valueOf(viewer->run(u"meeting-tile %1 none"_s.arg(carolsTile), kStep), u"look"_s);
            const auto after = std::chrono::nanoseconds(look.section(u' ', 1).toLongLong())
                               - killedAt.time_since_epoch();
            EXPECT_LE(after, kGoneAfterKillPromised) << name << "'s stage dropped her tile "
                << std::chrono::duration_cast<std::chrono::milliseconds>(after).count() << " ms after the kill";
            last = std::max(last, after);
        }
        // The member lists the controllers hold; then the members sheet, read from the service as it opens.
        ASSERT_TRUE(bothSee(*alice, *bob, aliceAndBob, kStep)) << qPrintable(membersOf(*alice));
        const auto listed = std::chrono::steady_clock::now() - killedAt;
        EXPECT_LE(listed, kGoneAfterKillPromised) << "the lists dropped her "
            << std::chrono::duration_cast<std::chrono::milliseconds>(listed).count() << " ms after the kill";
        last = std::max<std::chrono::nanoseconds>(last, listed);
        for (const auto &[viewer, name] : viewers) {
            const QStringList rows = viewer->run(u"meeting-members"_s, kStep);
            EXPECT_FALSE(rows.join(u'\n').contains(u"member %1\t"_s.arg(kCarol.id))) << name << ": " << qPrintable(rows.join(u'\n'));
        }
        figures.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(last).count());
    }
    std::sort(figures.begin(), figures.end());
    std::cout << "killed member gone after (ms, sorted):";
    for (const long long figure : figures)
        std::cout << ' ' << figure;
    std::cout << std::endl;
}

// A member who turns her camera off shows her placeholder on every other stage within a second, as the
// others' tiles show it in their pixels; turned on again, her picture comes back. Twice, so that the
// second time does not live off the first.
TEST_F(MeetingThreeClientsTest, ACameraTurnedOffShowsItsPlaceholderOnEveryOtherStageWithinASecond)
{
    auto alice = person(kAlice, false);
    auto bob = person(kBob, false);
    auto carol = person(kCarol, false);
    const StartedMeeting meeting = host(*alice);
    for (ChatClientProcess *guest : {bob.get(), carol.get()}) {
        joinsByNumber(*guest, meeting);
    }
    carol->run(u"meeting-camera on"_s, kStep);
    const QString carolsTile = QString::number(kCarol.id);
    const std::array<std::pair<ChatClientProcess *, const char *>, 2> viewers{std::pair{alice.get(), kAlice.userName},
                                                                              std::pair{bob.get(), kBob.userName}};
    for (const auto &[viewer, name] : viewers) {
        ASSERT_EQ(frameSize(seesVideo(*viewer, kCarol)), u"320x240"_s);
        viewer->run(u"meeting-watch-tile "_s + carolsTile, kStep);
        viewer->run(u"meeting-tile %1 video"_s.arg(carolsTile), kStep);
    }

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const qint64 clicked = valueOf(carol->run(u"meeting-camera off"_s, kStep), u"clicked"_s).toLongLong();
        ASSERT_GT(clicked, 0);
        for (const auto &[viewer, name] : viewers) {
            const QString look = valueOf(viewer->run(u"meeting-tile %1 placeholder"_s.arg(carolsTile), kStep), u"look"_s);
            const auto after = std::chrono::nanoseconds(look.section(u' ', 1).toLongLong() - clicked);
            EXPECT_LE(after, kPlaceholderAfterCameraOff)
                << name << " showed the placeholder " << std::chrono::duration_cast<std::chrono::milliseconds>(after).count()
                << " ms after the click";
        }
        carol->run(u"meeting-camera on"_s, kStep);
        for (const auto &[viewer, name] : viewers) {
            viewer->run(u"meeting-tile %1 video"_s.arg(carolsTile), kStep);
            EXPECT_EQ(frameSize(seesVideo(*viewer, kCarol)), u"320x240"_s) << name << " sees her picture again";
        }
    }
}

} // namespace
