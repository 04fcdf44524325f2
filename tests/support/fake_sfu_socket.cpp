/*
 * Scripts the server's side of a signalling socket. The opener makes a FakeSfuSocket, which the
 * factory keeps for the test, and gives the engine a FakeConnection that shares it. What the
 * engine sends is stored in the socket, and what the test scripts reaches the engine through the
 * callbacks.
 */
#include "support/fake_sfu_socket.h"

#include <QJsonDocument>
#include <QTimer>

namespace velmora::testing {
namespace {

class FakeConnection : public network::WebSocketConnection
{
public:
    explicit FakeConnection(std::shared_ptr<FakeSfuSocket> socket)
        : m_socket(std::move(socket))
    {
    }
    // From here on the scripted handshake and endings do nothing, because the owner of the
    // callbacks may be gone.
    ~FakeConnection() override { m_socket->connectionExists = false; }

    bool isOpen() const override { return m_socket->open; }
    bool isOpening() const override { return !m_socket->open && !m_socket->ended; }
    bool sendText(const QString &text) override
    {
        if (!m_socket->open)
            return false;
        m_socket->sentTexts.append(text);
        return true;
    }
    void close() override { finish(); }
    void abort() override { finish(); }

private:
    void finish()
    {
        if (m_socket->ended || m_socket->closedByClient)
            return;
        m_socket->closedByClient = true;
        m_socket->open = false;
        if (!m_socket->endsOnClose)
            return;
        // The end is reported on a later turn, not from inside close(). The socket is held by the
        // timer, and both flags are checked again because the server may have ended it or the
        // connection gone meanwhile.
        QTimer::singleShot(0, [socket = m_socket] {
            if (socket->ended || !socket->connectionExists)
                return;
            socket->ended = true;
            if (socket->callbacks.ended)
                socket->callbacks.ended();
        });
    }

    std::shared_ptr<FakeSfuSocket> m_socket;
};

} // namespace

void FakeSfuSocket::acceptHandshake()
{
    if (open || ended || !connectionExists)
        return;
    // Set before the callback, so that the engine can send from its opened handler.
    open = true;
    if (callbacks.opened)
        callbacks.opened();
}

void FakeSfuSocket::receive(const QJsonObject &frame)
{
    receiveText(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void FakeSfuSocket::receiveText(const QString &text)
{
    if (callbacks.textReceived)
        callbacks.textReceived(text);
}

void FakeSfuSocket::receiveBinary()
{
    if (open && connectionExists && callbacks.binaryReceived)
        callbacks.binaryReceived();
}

void FakeSfuSocket::endFromServer()
{
    if (ended || !connectionExists)
        return;
    open = false;
    ended = true;
    if (callbacks.ended)
        callbacks.ended();
}

QList<QJsonObject> FakeSfuSocket::sentFrames() const
{
    QList<QJsonObject> frames;
    // A text that is not a JSON object gives an empty one, so positions match those in sentTexts.
    for (const QString &text : sentTexts)
        frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
    return frames;
}

QStringList FakeSfuSocket::sentTypes() const
{
    QStringList types;
    for (const QJsonObject &frame : sentFrames())
        types.append(frame.value(QLatin1StringView("type")).toString());
    return types;
}

webrtc::SfuSocketOpener FakeSfuSocketFactory::opener()
{
    return [this](const QUrl &url, network::WebSocketConnection::Callbacks callbacks)
               -> std::unique_ptr<network::WebSocketConnection> {
        auto socket = std::make_shared<FakeSfuSocket>();
        socket->url = url;
        socket->callbacks = std::move(callbacks);
        sockets.push_back(socket);
        // The timers let the engine receive its connection before a callback runs. A refusal wins
        // over acceptance; with neither, the test calls acceptHandshake itself.
        if (refuseHandshakes)
            QTimer::singleShot(0, [socket] { socket->endFromServer(); });
        else if (acceptHandshakes)
            QTimer::singleShot(0, [socket] { socket->acceptHandshake(); });
        return std::make_unique<FakeConnection>(socket);
    };
}

} // namespace velmora::testing
