// A shared window seen by another member, two client processes through the test service's SFU on a
// private X display: Bob shares a window of a known colour from his meeting page (the control bar's
// Share, the Share sheet, then the source picker) and Alice's page shows that colour in its presenter
// overlay. Both clients run the WebRTC plug-in on the synthetic camera and microphone.

#include "support/chat_client/chat_client_process.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QColor>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib defines macros that other headers use as names.
#include "support/x11_helper_window.h"

using namespace Qt::StringLiterals;

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// Far from every colour of the synthetic camera's test pattern, so the camera never passes for it.
constexpr unsigned long kWindowColour = 0xC828C8;

class ScreenShareTwoProcessTest : public TestServiceSuite
{
protected:
    // A client process of `user` with the meeting page of `roomId` open and connected.
    std::unique_ptr<ChatClientProcess> inMeeting(const SeedUser &user, qint64 roomId)
    {
        auto profile = std::make_unique<QTemporaryDir>();
        ChatClientProcessOptions options;
        options.profileDir = profile->path();
        options.serviceUrl = service->baseUrl();
        options.user = QString::fromLatin1(user.userName);
        options.password = QString::fromLatin1(user.password);
        // A client that crashes, fails or leaves a sanitizer report fails the test.
        options.reportProblem = [](const std::string &problem) { ADD_FAILURE() << problem; };
        profiles.push_back(std::move(profile));
        auto client = std::make_unique<ChatClientProcess>(options);
        client->start();
        client->run(u"open /meeting/room/%1?t=Review"_s.arg(roomId));
        client->run(u"click confirmDialogConfirm"_s);
        // The network label shows once the meeting has connected.
        client->run(u"await meetingTopBarNetwork"_s, 40s);
        return client;
    }

    QString tokenOf(const SeedUser &user)
    {
        return testing::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
    }
    qint64 presenter(const QString &token, qint64 roomId)
    {
        const QJsonObject room = testing::waitFor(service->callAs(token, "GET", u"/meeting/rooms/%1"_s.arg(roomId))).toObject();
        return room.value(u"room"_s).toObject().value(u"presenting_user_id"_s).toInteger();
    }

    std::vector<std::unique_ptr<QTemporaryDir>> profiles;
};

TEST_F(ScreenShareTwoProcessTest, TheViewerSeesTheWindowTheSharerPicked)
{
    X11HelperWindow window("Quarterly figures", kWindowColour, 320, 240);
    ASSERT_TRUE(window.isOpen()) << "no X display";

    // Alice's video room; both are members before their pages open, as after the pre-join.
    const QString alice = tokenOf(kAlice);
    const QString bob = tokenOf(kBob);
    const QJsonObject created = testing::waitFor(service->callAs(
        alice, "POST", u"/meeting/rooms"_s,
        {{u"topic"_s, u"Review"_s}, {u"mode"_s, u"video"_s}, {u"join_policy"_s, u"public_password"_s}, {u"password"_s, u"246810"_s}}))
                                    .toObject();
    const qint64 roomId = created.value(u"room"_s).toObject().value(u"id"_s).toInteger();
    ASSERT_GT(roomId, 0);
    testing::waitFor(service->callAs(alice, "POST", u"/meeting/rooms/%1/join"_s.arg(roomId), {{u"password"_s, u"246810"_s}}));
    testing::waitFor(service->callAs(bob, "POST", u"/meeting/rooms/%1/join"_s.arg(roomId), {{u"password"_s, u"246810"_s}}));

    // The host first: her page starts the room's call.
    const std::unique_ptr<ChatClientProcess> viewer = inMeeting(kAlice, roomId);
    const std::unique_ptr<ChatClientProcess> sharer = inMeeting(kBob, roomId);

    sharer->run(u"share-open"_s);
    sharer->run(u"click meetingShareScreen"_s);
    sharer->run(u"share-pick window:%1"_s.arg(window.id()), 40s);
    const QStringList seen = viewer->run(u"presenter-colour %1"_s.arg(QColor::fromRgb(QRgb(kWindowColour)).name()), 45s);
    EXPECT_EQ(seen.value(0), u"presenter %1"_s.arg(kBob.id)) << seen.join(u" | "_s).toStdString();
    EXPECT_EQ(presenter(alice, roomId), kBob.id);

    // Stopping from the same item gives the role back.
    sharer->run(u"share-open"_s);
    sharer->run(u"click meetingShareScreen"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presenter(alice, roomId) == 0; }, 20000));
}

} // namespace
} // namespace velmora::testing
