#pragma once

// Scripted SFU signalling sockets for the engines' tests: an opener (core/webrtc/sfu_socket.h) whose
// sockets record what the engine sent and let the test open them, deliver frames and end them.

#include "core/webrtc/sfu_socket.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <vector>

namespace velmora::testing {

// One socket as the test sees it; it outlives the connection the engine holds.
class FakeSfuSocket
{
public:
    QUrl url;
    network::WebSocketConnection::Callbacks callbacks;
    QStringList sentTexts;
    bool open = false;
    bool ended = false;
    bool closedByClient = false;
    bool connectionExists = true;
    // Off: the client's close is never answered (a lost closing handshake); the socket ends only when the
    // server or the network ends it.
    bool endsOnClose = true;

    // The opening handshake completes.
    void acceptHandshake();
    // The SFU sends a frame (as JSON text) or any text; also after the client closed the socket, as a
    // frame already on its way would arrive.
    void receive(const QJsonObject &frame);
    void receiveText(const QString &text);
    void receiveBinary();
    // The SFU or the network ends the connection.
    void endFromServer();

    QList<QJsonObject> sentFrames() const;
    QStringList sentTypes() const;
};

class FakeSfuSocketFactory
{
public:
    // Sockets complete their handshake on the next turn of the event loop unless this is false.
    bool acceptHandshakes = true;
    // Sockets opened while this holds are ended by the server on the next turn, before their handshake: an upgrade
    // refused at once.
    bool refuseHandshakes = false;
    std::vector<std::shared_ptr<FakeSfuSocket>> sockets;

    webrtc::SfuSocketOpener opener();
    const std::shared_ptr<FakeSfuSocket> &last() const { return sockets.back(); }
};

} // namespace velmora::testing
