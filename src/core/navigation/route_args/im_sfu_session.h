#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace velmora::im {

// The SFU session of one call or meeting as the service hands it out: where the signalling WebSocket
// is, the token that admits this client, and the ICE servers to use.
struct ImSfuSession
{
    QString wsUrl;                // "ws_url", trimmed; "" when absent
    QString token;                // "token", trimmed; "" when absent
    QList<QJsonObject> iceServers; // the objects of "ice_servers", in order, as received

    // Reads a session from the service's object. "ws_url" and "token" must be texts when present (any
    // other type throws json::JsonReadError); "ice_servers" keeps its object elements and skips the
    // rest, and is empty when it is not a list.
    static ImSfuSession fromJson(const QJsonObject &object);

    // Both the URL and the token are non-empty.
    bool isValid() const { return !wsUrl.isEmpty() && !token.isEmpty(); }

    friend bool operator==(const ImSfuSession &, const ImSfuSession &) = default;
};

} // namespace velmora::im
