#pragma once

// The in-meeting sheets' tests: a client container signed in against the test service (rooms made and
// changed straight on the service by any seeded user), a window with the modal layer and a messenger
// whose notices are recorded, the room's events fed by the test, and a manual clock.

#include "features/im/application/im_state_test_context.h"

#include "features/meeting/application/meeting_room_realtime_provider.h"
#include "features/meeting/data/meeting_repository.h"

#include "core/async/time_source.h"
#include "core/network/http_client.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "screen_kit/tile.h"
#include "support/active_language.h"
#include "support/manual_time_source.h"
#include "support/run_queued_turns.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace velmora::testing {

namespace mt = velmora::meeting;

class MeetingSheetsSuite : public ImStateSuite
{
protected:
    void SetUp() override
    {
        ImStateSuite::SetUp();
        signIn(kAlice);
        root.resize(480, 900);
        host = new design::ModalHost(&root);
        host->setGeometry(root.rect());
        messenger = new design::SnackBarMessenger(&root);
        QObject::connect(messenger, &design::SnackBarMessenger::currentChanged, messenger, [this] {
            const QString message = messenger->currentMessage();
            if (!message.isEmpty())
                notices.append(message);
        });
        root.show();
    }

    void TearDown() override
    {
        host->dismissAll();
        EXPECT_TRUE(runQueuedTurns()); // the closed sheets' frames deleted and their awaiting flows ended
        ImStateSuite::TearDown();
    }

    static mt::MeetingRepository repositoryOf(const SeedUser &user)
    {
        network::HttpClientOptions options;
        options.baseUrl = service->baseUrl();
        const QString token = testing::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        options.defaultHeaders.append({"Authorization", "Bearer " + token.toLatin1()});
        return mt::MeetingRepository(network::HttpClient::create(options));
    }

    // A room of `hostUser` with `guests` in it, then a clean request log.
    static mt::MeetingRoom roomWith(const SeedUser &hostUser, QList<SeedUser> guests,
                                    const QString &policy = QStringLiteral("public_password"))
    {
        const mt::MeetingRoom room = testing::waitFor(repositoryOf(hostUser).createRoom(
            {}, policy, QStringLiteral("video"), std::nullopt, QStringLiteral("周会"), false));
        testing::waitFor(repositoryOf(hostUser).joinRoom(room.id, std::nullopt));
        for (const SeedUser &guest : guests) {
            if (policy == QStringLiteral("invite_only"))
                testing::waitFor(repositoryOf(hostUser).hostAppendInvitees(room.id, {guest.id}));
            testing::waitFor(repositoryOf(guest).joinRoom(room.id, std::nullopt));
        }
        testing::waitFor(service->clearRequests());
        return room;
    }

    // The room's events come from the test from now on; sendEvent returns once the event and what it
    // leads to in later turns have run (a reload it starts has gone out, not necessarily come back).
    void feedEventsOf(qint64 roomId)
    {
        container().overrideWith(mt::meetingRoomRealtimeStreamProvider(roomId),
                                 state::StreamProvider<QJsonObject>([this](state::Ref, state::StreamSink<QJsonObject> sink) {
                                     events = std::make_unique<state::StreamSink<QJsonObject>>(sink);
                                 }));
    }
    void sendEvent(const QString &name, QJsonObject data)
    {
        ASSERT_TRUE(events);
        events->add(QJsonObject{{QStringLiteral("event"), name}, {QStringLiteral("data"), data}});
        ASSERT_TRUE(runQueuedTurns());
    }

    // The requests with `method` whose path ends with `pathEnd`.
    QList<RecordedRequest> sent(QByteArrayView method, const QString &pathEnd)
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : testing::waitFor(service->requests())) {
            if (request.method == method && request.path.endsWith(pathEnd))
                found.append(request);
        }
        return found;
    }
    static QJsonObject bodyOf(const RecordedRequest &request) { return QJsonDocument::fromJson(request.body).object(); }
    static QByteArray compactBody(const RecordedRequest &request)
    {
        return QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact);
    }

    template<typename T = QWidget>
    T *find(const QString &name)
    {
        T *found = nullptr;
        EXPECT_TRUE(eventually([&] {
            found = root.findChild<T *>(name);
            return found != nullptr;
        })) << "no " << name.toStdString();
        return found;
    }
    // A click, and the turns that it queued.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        ASSERT_TRUE(runQueuedTurns());
    }
    // Picks the entry titled `title` of the action sheet on top.
    void pickInActionSheet(const QString &title)
    {
        kit::Tile *picked = nullptr;
        ASSERT_TRUE(eventually([&] {
            QWidget *top = host->topContent();
            for (kit::Tile *tile : top ? top->findChildren<kit::Tile *>() : QList<kit::Tile *>()) {
                if (tile->title() == title)
                    picked = tile;
            }
            return picked != nullptr;
        })) << "no entry " << title.toStdString();
        click(picked);
    }
    bool noticeShown(const QString &text)
    {
        return eventually([&] { return notices.contains(text); });
    }

    ActiveLanguage language{"en-US"};
    ManualTimeSource clock;
    async::ScopedTimeSource scopedClock{clock};
    QWidget root;
    design::ModalHost *host = nullptr;
    design::SnackBarMessenger *messenger = nullptr;
    QStringList notices;
    std::unique_ptr<state::StreamSink<QJsonObject>> events;
};

} // namespace velmora::testing
