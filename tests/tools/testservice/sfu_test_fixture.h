/*
 * Takes a seeded user from login to a connected media peer: join() has sessionFor() log the user
 * in and fetch a session, socketUrl() turns its JSON into a WebSocket address that carries the
 * token, and a new peer connects there. The checks then read what a peer has gathered: receives()
 * compares packet counts per stream and revisions() collects numbers from the signalling frames.
 */
#pragma once

// What the SFU's tests share: sessions fetched as a seeded user, peers on GStreamer's webrtcbin joined to
// them, and the SFU's view of its sessions.

#include "support/test_service_launcher.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"
#include "support/webrtc_peer/webrtc_test_peer.h"
#include "design_system/widget_test_helpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace velmora::testing {

inline constexpr int kMediaTimeoutMs = 20'000;

// The stream name under which a peer counts this user's media: id 7 gives 591u7.
inline QString streamOf(const SeedUser &user)
{
    return QStringLiteral("591u") + QString::number(user.id);
}

class SfuTestBase : public TestServiceSuite
{
protected:
    QJsonObject sessionFor(const SeedUser &user, qint64 conversationId, const QString &callId)
    {
        const QString access =
            velmora::testing::waitFor(service->login(QString::fromLatin1(user.userName), QString::fromLatin1(user.password)));
        return velmora::testing::waitFor(service->sfuSession(access, conversationId, callId));
    }

    static QUrl socketUrl(const QJsonObject &session)
    {
        QUrl url(session.value("ws_url").toString());
        QUrlQuery query(url);
        // A token already in ws_url is removed first, so the address carries just the session's
        // own.
        query.removeAllQueryItems(QStringLiteral("token"));
        query.addQueryItem(QStringLiteral("token"), session.value("token").toString());
        url.setQuery(query);
        return url;
    }

    std::unique_ptr<WebRtcTestPeer> join(const SeedUser &user, qint64 conversationId,
                                         const QString &callId = QStringLiteral("call-1"))
    {
        auto peer = std::make_unique<WebRtcTestPeer>(QString::fromLatin1(user.userName));
        peer->connectTo(socketUrl(sessionFor(user, conversationId, callId)));
        return peer;
    }

    // Both kinds of media of `publisher` arrive at `peer`.
    static bool receives(const WebRtcTestPeer &peer, const SeedUser &publisher, int packets = 10)
    {
        // Each kind must reach the count by itself: 10 audio and 9 video packets are not enough.
        return peer.packets(streamOf(publisher), QStringLiteral("audio")) >= packets
            && peer.packets(streamOf(publisher), QStringLiteral("video")) >= packets;
    }

    QList<QJsonObject> sessions() { return velmora::testing::waitFor(service->sfuSessions()); }

    static QList<qint64> revisions(const WebRtcTestPeer &peer)
    {
        QList<qint64> out;
        for (const char *type : {"offer", "answer"}) {
            for (const QJsonObject &frame : peer.framesOfType(QString::fromLatin1(type)))
                out.append(frame.value("sdp_rev").toInteger());
        }
        // Offers were gathered before answers, so sorting restores numeric order: offers 1 and 3
        // with answer 2 give 1, 2, 3. Repeated revisions stay in the list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace velmora::testing
