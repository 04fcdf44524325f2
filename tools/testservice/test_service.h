#pragma once

#include "forwarding_proxy.h"
#include "http_wire.h"
#include "im_event_socket.h"
#include "im_routes.h"
#include "im_state.h"
#include "meeting_event_socket.h"
#include "meeting_routes.h"
#include "meeting_state.h"
#include "service_state.h"
#include "sfu_server.h"
#include "socket_liveness.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QPointer>

#include <memory>

class QTcpSocket;
class QUrl;
class QWebSocket;

namespace velmora::testservice {

// The stand-in for the back-end service: REST under /auth, /me, /im and /meeting, WebSockets on any path, media
// downloads under /media, and the control API under /_control for the tests. Listens on 127.0.0.1 only.
// The contract is in README.md.
class TestService : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit TestService(QObject *parent = nullptr);
    ~TestService() override;

    // Listens on 127.0.0.1; returns the port, 0 on failure.
    quint16 start(quint16 port);
    quint16 startProxy(quint16 port) { return m_proxy.listen(port); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void acceptWebSockets();
    void respond(const QPointer<QTcpSocket> &socket, const IncomingRequest &request);
    HttpReply route(const IncomingRequest &request);
    HttpReply control(const IncomingRequest &request);
    HttpReply imControl(const QString &what, const QByteArray &method, const QJsonObject &body, const QString &query);
    HttpReply meetingControl(const QString &what, const QByteArray &method, const QJsonObject &body);
    void acceptMeetingSocket(std::shared_ptr<QWebSocket> socket, const QUrl &url);

    // The signed-in user of the request's bearer token, or the 401 to answer.
    std::optional<qint64> authorizedUser(const IncomingRequest &request, HttpReply *refusal) const;

    HttpReply login(const IncomingRequest &request);
    HttpReply registerUser(const IncomingRequest &request);
    HttpReply me(const IncomingRequest &request);
    HttpReply updateMe(const IncomingRequest &request);
    HttpReply uploadAvatar(const IncomingRequest &request);

    static void write(const QPointer<QTcpSocket> &socket, const HttpReply &reply, bool keepAlive);

    ServiceState m_state;
    ImState m_im{m_state};
    ImRoutes m_imRoutes{m_im, m_state};
    // What the messaging side's writes told their users, oldest first (the last kMaxImEvents).
    QList<ImEvent> m_imEvents;
    ImEventSocket m_eventSocket{[this](qint64 userId) { return m_im.presenceWatchers(userId); }};
    MeetingState m_meetings{m_state};
    MeetingRoutes m_meetingRoutes{m_meetings};
    // What the meeting side's writes told their rooms, oldest first (the last kMaxMeetingEvents).
    QList<MeetingEvent> m_meetingEvents;
    MeetingEventSocket m_meetingSocket;
    ForwardingProxy m_proxy;
    SfuServer m_sfu;
    // Pings the sockets of the three hubs above and drops those whose far end stopped answering.
    SocketLiveness m_liveness;
    QList<std::shared_ptr<QWebSocket>> m_webSockets;
    QList<std::shared_ptr<QTcpSocket>> m_stalled; // SFU handshakes held unanswered
    bool m_handshakeHandled = false; // the SFU handshake that handleRequest() turned down was answered
    bool m_down = false; // an outage: every call but the control API goes unanswered
};

} // namespace velmora::testservice
