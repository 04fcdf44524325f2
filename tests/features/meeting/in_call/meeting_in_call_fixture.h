#pragma once

// The in-meeting page in the whole client, signed in as alice in English, with scripted meeting peers in
// place of the SFU's (one per connection, kept in `peers`).

#include "features/meeting/lobby/meeting_lobby_fixture.h"

#include "features/meeting/application/room/meeting_room_controller.h"
#include "features/meeting/application/room/meeting_room_peer.h"
#include "features/meeting/in_call/meeting_in_call_page.h"

#include "design_system/components/styled_label.h"

#include "../application/room/fake_room_peer.h"

#include <memory>
#include <vector>

namespace velmora::meeting {

class MeetingInCallFixture : public MeetingLobbyFixture
{
protected:
    // The client signed in as alice with scripted meeting peers.
    velmora::testing::ScreensOptions withScriptedPeers(QList<l10n::AppLocale> locales = {english()})
    {
        velmora::testing::ScreensOptions options = signedIn(locales);
        options.configure = [this](state::ProviderContainer &container) {
            container.set(meetingRoomPeerFactoryProvider, [this](const webrtc::ImSfuSession &) {
                peers.push_back(std::make_shared<velmora::testing::FakeRoomPeer>());
                return std::shared_ptr<MeetingRoomPeer>(peers.back());
            });
        };
        return options;
    }

    // Opens alice's room (she joined it) and connects after the consent.
    MeetingRoom openConnected(velmora::testing::ScreensHarness &h, MeetingCallMode mode = MeetingCallMode::video)
    {
        const MeetingRoom room = createRoom(velmora::testing::kAlice, std::nullopt);
        velmora::testing::waitFor(repositoryOf(velmora::testing::kAlice).joinRoom(room.id, std::nullopt));
        connectTo(h, room, mode, true, false);
        return room;
    }
    // Opens the meeting page of `room`, which alice joined, and connects after the consent.
    void connectTo(velmora::testing::ScreensHarness &h, const MeetingRoom &room, MeetingCallMode mode, bool mic, bool cam,
                   const QString &title = QStringLiteral("周会"))
    {
        openAt(h, QStringLiteral("/meeting/room/%1").arg(room.id),
               MeetingInCallRouteArgs{room.id, room.roomCode, title, mode, mic, cam, std::nullopt, 1});
        ASSERT_TRUE(h.waitForRoute(QStringLiteral("meetingInCall")));
        h.click(inModal(waitForModal(h, QStringLiteral("confirmDialog")), QStringLiteral("confirmDialogConfirm")));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return status(h).startsWith(QStringLiteral("Connected")) || status(h).startsWith(QStringLiteral("已连接"));
        }, 5000)) << status(h).toStdString();
    }

    QString status(velmora::testing::ScreensHarness &h)
    {
        return h.find<design::StyledLabel>(QStringLiteral("meetingInCallStatus"))->text();
    }

    std::vector<std::shared_ptr<velmora::testing::FakeRoomPeer>> peers;
};

} // namespace velmora::meeting
