// Calls between real client processes (tests/support/chat_client) on the WebRTC plug-in's synthetic
// devices, through the test service's SFU, in a network namespace of their own.

#include "features/im/chat/end_to_end/chat_clients_suite.h"

#include <QColor>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using namespace std::chrono_literals;

namespace {

// Starts one chat client process per seeded user and drives each with text commands whose replies
// come back as lines. The call id read from the caller's reply is what the other clients accept or
// decline with, so the caller has to start first. Lines about remote video become RemoteVideo
// entries, whose stream ids and corner colours show whose picture arrived. What the clients wrote
// is then checked at the service, through the stored call_log messages and the recorded signal
// requests.
struct RemoteVideo
{
    QString streamId;
    QString size;
    QStringList quadrants;
};

class CallsTest : public ChatClientsSuite
{
protected:
    // Holds one profile folder per user name. The clients are locals of the test bodies, so they
    // are destroyed before this folder is removed with the fixture.
    QTemporaryDir profiles;

    std::unique_ptr<ChatClientProcess> start(const SeedUser &user)
    {
        return client(user, profiles.filePath(QString::fromLatin1(user.userName)));
    }

    // Gives the rest of the first line that starts with the key and a space: for the key "call",
    // the line "call rtc_1" gives "rtc_1", while "calls 2" does not match. Without a match the
    // result is a null string, which the callers' comparisons then reject.
    static QString valueOf(const QStringList &lines, const QString &key)
    {
        for (const QString &line : lines) {
            if (line.startsWith(key + u' '))
                return line.mid(key.size() + 1);
        }
        return {};
    }

    // Takes only lines of exactly four tab-separated fields that begin with "video": stream id,
    // size, then the colours separated by single spaces. Other lines are dropped silently, so
    // callers have to check how many videos they got.
    static QList<RemoteVideo> remoteVideos(const QStringList &lines)
    {
        QList<RemoteVideo> videos;
        for (const QString &line : lines) {
            const QStringList parts = line.split(u'\t');
            if (parts.size() == 4 && parts[0] == u"video")
                videos.append({parts[1], parts[2], parts[3].split(u' ')});
        }
        return videos;
    }

    // The pattern's quadrants: red, green, blue, yellow.
    static void expectTestPattern(const RemoteVideo &video)
    {
        // Guards the four index reads below. A fatal assertion leaves only this helper, so the
        // calling test carries on after it.
        ASSERT_EQ(video.quadrants.size(), 4) << qPrintable(video.streamId);
        const QColor tl(video.quadrants[0]), tr(video.quadrants[1]), bl(video.quadrants[2]), br(video.quadrants[3]);
        // The limits are wide because lossy video coding shifts colours: a red of 200 with a green
        // of 40 still passes as the red quadrant.
        EXPECT_TRUE(tl.red() > 150 && tl.green() < 90) << qPrintable(tl.name());
        EXPECT_TRUE(tr.green() > 150 && tr.red() < 90) << qPrintable(tr.name());
        EXPECT_TRUE(bl.blue() > 150 && bl.green() < 90) << qPrintable(bl.name());
        EXPECT_TRUE(br.red() > 150 && br.green() > 150 && br.blue() < 110) << qPrintable(br.name());
    }

    // The content of a call_log message is itself JSON text, so it is parsed a second time, and
    // the outer sender_id is copied in as "sender". Content that does not parse gives an empty
    // object that still counts as a log, so the field checks fail rather than the entry vanishing.
    static QList<QJsonObject> callLogs(qint64 conversationId)
    {
        QList<QJsonObject> logs;
        for (const QJsonObject &message : velmora::testing::waitFor(service->storedImMessages(conversationId))) {
            if (message.value(u"content_type"_qs).toString() == u"call_log") {
                QJsonObject log = QJsonDocument::fromJson(message.value(u"content"_qs).toString().toUtf8()).object();
                log.insert(u"sender"_qs, message.value(u"sender_id"_qs));
                logs.append(log);
            }
        }
        return logs;
    }

    // Collects the kinds from all clients in the order the service lists its requests, so a test
    // can compare the whole sequence.
    static QStringList signalKinds()
    {
        QStringList kinds;
        for (const RecordedRequest &request : velmora::testing::waitFor(service->requests())) {
            if (request.path == u"/im/calls/signal" && request.method == "POST")
                kinds.append(QJsonDocument::fromJson(request.body).object().value(u"kind"_qs).toString());
        }
        return kinds;
    }
};

TEST_F(CallsTest, AOneToOneVideoCallShowsEachSidesPatternToTheOtherAndEndsOnBothWhenTheCallerHangsUp)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    // Taken before the call is placed, so the time measured from here is an upper bound for the
    // logged value checked at the end.
    const auto began = std::chrono::steady_clock::now();
    const QString callId = valueOf(alice->run(QStringLiteral("call-start %1 1").arg(kAliceBobChat)), u"call"_qs);
    ASSERT_TRUE(callId.startsWith(u"rtc_"));
    EXPECT_EQ(valueOf(bob->run(u"call-accept "_qs + callId), u"call"_qs), callId);

    // The number given to call-media matches the remote videos expected, one for each other member
    // of the call.
    const QList<RemoteVideo> atAlice = remoteVideos(alice->run(u"call-media 1"_qs, 40s));
    const QList<RemoteVideo> atBob = remoteVideos(bob->run(u"call-media 1"_qs, 40s));
    ASSERT_EQ(atAlice.size(), 1);
    ASSERT_EQ(atBob.size(), 1);
    // Each side must see the stream named after the other's user id; its own id here would mean it
    // was shown its own picture.
    EXPECT_EQ(atAlice[0].streamId, QStringLiteral("591u%1").arg(kBob.id));
    EXPECT_EQ(atBob[0].streamId, QStringLiteral("591u%1").arg(kAlice.id));
    expectTestPattern(atAlice[0]);
    expectTestPattern(atBob[0]);
    EXPECT_TRUE(valueOf(alice->run(u"call-status"_qs), u"status"_qs).startsWith(u"通话中"));

    // Staying in the call for 1200 ms is what lets the log check below demand at least 1.
    alice->run(u"idle 1200"_qs);
    alice->run(u"call-hangup"_qs);
    // Bob's call ends through the realtime "bye"; his side writes nothing.
    bob->run(u"call-ended"_qs);
    const qint64 elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count();

    // Exactly one bye: if Bob's client also posted one when its call ended, this list would have a
    // third entry.
    EXPECT_EQ(signalKinds(), (QStringList{u"invite"_qs, u"bye"_qs}));
    const QList<QJsonObject> logs = callLogs(kAliceBobChat);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].value(u"sender"_qs).toInteger(), kAlice.id);
    EXPECT_EQ(logs[0].value(u"e"_qs).toString(), u"hangup"_qs);
    EXPECT_EQ(logs[0].value(u"m"_qs).toString(), u"video"_qs);
    EXPECT_GE(logs[0].value(u"s"_qs).toInt(), 1);
    EXPECT_LE(logs[0].value(u"s"_qs).toInt(), elapsed);
}

TEST_F(CallsTest, AGroupCallOfThreeGivesEveryMemberBothOthersStreams)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);
    auto carol = start(kCarol);
    // The ids after the video flag are the members being called, here Bob and Carol.
    const QString callId = valueOf(alice->run(QStringLiteral("call-start %1 1 %2 %3").arg(kProductGroup).arg(kBob.id).arg(kCarol.id)),
                                   u"call"_qs);
    EXPECT_EQ(valueOf(bob->run(u"call-accept "_qs + callId), u"call"_qs), callId);
    EXPECT_EQ(valueOf(carol->run(u"call-accept "_qs + callId), u"call"_qs), callId);

    struct Member
    {
        ChatClientProcess *process;
        const SeedUser *user;
    };
    const Member members[] = {{alice.get(), &kAlice}, {bob.get(), &kBob}, {carol.get(), &kCarol}};
    for (const Member &member : members) {
        SCOPED_TRACE(member.user->userName);
        // Only the seen list is sorted, while expected follows the order of the members array. The
        // comparison therefore relies on the stream ids of Alice, Bob and Carol sorting as text in
        // that order.
        QStringList expected, seen;
        for (const Member &other : members) {
            if (other.user != member.user)
                expected.append(QStringLiteral("591u%1").arg(other.user->id));
        }
        for (const RemoteVideo &video : remoteVideos(member.process->run(u"call-media 2"_qs, 40s))) {
            seen.append(video.streamId);
            expectTestPattern(video);
        }
        seen.sort();
        EXPECT_EQ(seen, expected);
    }
    for (const Member &member : members)
        member.process->run(u"call-hangup"_qs);
}

TEST_F(CallsTest, ACallerWhoHangsUpFirstCancelsAndACalleeWhoDeclinesEndsTheCallersPage)
{
    auto alice = start(kAlice);
    auto bob = start(kBob);

    alice->run(QStringLiteral("call-start %1 0").arg(kAliceBobChat));
    // Nobody has accepted yet, so this hang-up is logged as "cancel" with 0 instead of "hangup".
    alice->run(u"call-hangup"_qs);
    const QList<QJsonObject> logs = callLogs(kAliceBobChat);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].value(u"e"_qs).toString(), u"cancel"_qs);
    EXPECT_EQ(logs[0].value(u"s"_qs).toInt(), 0);
    EXPECT_EQ(logs[0].value(u"m"_qs).toString(), u"voice"_qs);

    // Bob's client finished that call: the next one is offered anew.
    const QString callId = valueOf(alice->run(QStringLiteral("call-start %1 0").arg(kAliceBobChat)), u"call"_qs);
    EXPECT_EQ(valueOf(bob->run(u"call-decline "_qs + callId), u"call"_qs), callId);
    // The log count is read only after Alice's side has seen the end; read earlier, it could pass
    // before her page had any chance to write a second log.
    alice->run(u"call-ended"_qs);
    EXPECT_EQ(callLogs(kAliceBobChat).size(), 1); // the caller's page that the other side ended writes none
    // The requests of both calls are counted, so the cancelled and the declined call together
    // account for a single bye.
    EXPECT_EQ(signalKinds().count(u"bye"_qs), 1);
}

} // namespace
