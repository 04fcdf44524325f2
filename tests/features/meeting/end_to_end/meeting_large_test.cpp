// A large meeting of client processes: Alice hosts with her camera on among a hundred bots of the test SFU that
// publish camera and microphone. Bob, a newcomer, shows her picture within a second of joining; the SFU forwards
// him the video of the tiles on his screen and no other; and a tile he scrolls out of view and back shows its
// placeholder until its picture comes again, never the picture it had.

#include "meeting_clients_suite.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

using namespace velmora;
using namespace velmora::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kBots = 100;
constexpr int kBotsPerCall = 16;
constexpr qint64 kFirstBot = 9001;

class MeetingLargeTest : public MeetingClientsSuite
{
protected:
    // The user ids whose video the SFU forwards Bob now, ascending.
    static QString videoForwardedToBob()
    {
        QList<qint64> ids;
        for (const QJsonObject &session : velmora::testing::waitFor(service->sfuSessions())) {
            if (session.value(u"user_id"_s).toInteger() != kBob.id)
                continue;
            for (const QJsonValue &link : session.value(u"sending"_s).toArray()) {
                const QJsonObject sent = link.toObject();
                if (sent.value(u"kind"_s).toString() == u"video" && !sent.value(u"mid"_s).toString().isEmpty())
                    ids.append(sent.value(u"stream_id"_s).toString().mid(4).toLongLong());
            }
        }
        std::sort(ids.begin(), ids.end());
        QStringList texts;
        for (const qint64 id : ids)
            texts.append(QString::number(id));
        return texts.join(u' ');
    }
    // What Bob's stage says it shows: its user ids ascending.
    static QString shownByBob(ChatClientProcess &bob)
    {
        return valueOf(bob.run(u"meeting-shown"_s), u"shown"_s).section(u' ', 1);
    }
};

TEST_F(MeetingLargeTest, ANewcomerAmongAHundredPublishersSeesTheHostAtOnceAndReceivesOnlyWhatHeShows)
{
    auto alice = person(kAlice, false);
    const StartedMeeting meeting = host(*alice);
    seesVideo(*alice, u"self"_s, 5);
    for (int added = 0; added < kBots; added += kBotsPerCall) {
        velmora::testing::waitFor(service->sfuControl(u"bots"_s, {{u"meeting_room_id"_s, meeting.roomId},
                                                                   {u"count"_s, std::min(kBotsPerCall, kBots - added)},
                                                                   {u"speaking"_s, false}}));
    }

    auto bob = person(kBob, false);
    bob->run(u"open /meeting/prejoin?roomId=%1&mode=video&t=Large&code=%2"_s.arg(meeting.roomId).arg(meeting.number));
    bob->run(u"fill meetingPrejoinPassword "_s + meeting.password);
    const QStringList joined = bob->run(u"meeting-join-timed %1"_s.arg(kAlice.id), kStep);
    const auto ms = [&](const QString &step) { return valueOf(joined, step).toDouble() / 1e6; };
    EXPECT_LT(ms(u"first"_s), 1000.0) << "ms from \"join\" to Alice's picture (the consent asked after " << ms(u"asked"_s)
                                      << " ms, connected after " << ms(u"connected"_s) << " ms)";

    // The SFU forwards the video of the tiles on his screen (Alice first as the host, then bots), and no other.
    ASSERT_TRUE(eventually([&] { return videoForwardedToBob() == shownByBob(*bob); }, 10s))
        << "forwarded " << videoForwardedToBob().toStdString() << ", shown " << shownByBob(*bob).toStdString();
    const QStringList shown = shownByBob(*bob).split(u' ');
    EXPECT_TRUE(shown.contains(QString::number(kAlice.id)));
    EXPECT_TRUE(shown.contains(QString::number(kFirstBot)));
    EXPECT_LT(shown.size(), 10) << "a phone-sized gallery of a hundred shows a few";

    // A bot's tile scrolled out of view loses its video; back in view it shows its placeholder, then its picture.
    bob->run(u"meeting-watch-tile %1"_s.arg(kFirstBot));
    for (int row = 0; row < 3; ++row)
        bob->run(u"meeting-scroll-timed"_s, kStep);
    ASSERT_FALSE(shownByBob(*bob).split(u' ').contains(QString::number(kFirstBot)));
    ASSERT_TRUE(eventually([&] { return videoForwardedToBob() == shownByBob(*bob); }, 10s))
        << "forwarded " << videoForwardedToBob().toStdString() << ", shown " << shownByBob(*bob).toStdString();
    for (int row = 0; row < 3; ++row)
        bob->run(u"meeting-scroll-timed up"_s, kStep);
    const QStringList looks = valueOf(bob->run(u"meeting-tile-looks %1"_s.arg(kFirstBot)), u"looks"_s).split(u' ');
    const qsizetype back = looks.lastIndexOf(u"none"_s);
    ASSERT_GE(back, 0) << looks.join(u' ').toStdString();
    EXPECT_EQ(looks.mid(back), (QStringList{u"none"_s, u"placeholder"_s, u"video"_s})) << looks.join(u' ').toStdString();
}

} // namespace
