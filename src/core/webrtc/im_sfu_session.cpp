/*
 * Turns the service's session object into an ImSfuSession and merges its ICE servers with the
 * build's into one peer connection configuration. The member rtcConfiguration() gathers the
 * build's settings and passes them to the static overload, whose result depends on its arguments
 * alone. List elements that are not objects are dropped on reading, and the kept ones are not
 * examined further.
 */
#include "core/webrtc/im_sfu_session.h"

#include "core/env/app_env.h"
#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmora::webrtc {

ImSfuSession ImSfuSession::fromJson(const QJsonObject &object)
{
    const json::ObjectReader reader(object);
    ImSfuSession session;
    if (const auto servers = reader.array("ice_servers")) {
        for (const QJsonValue &server : *servers) {
            if (server.isObject())
                session.iceServers.append(server.toObject());
        }
    }
    // Trimming turns a text of blanks into an empty one, which isValid() then rejects.
    session.wsUrl = reader.text("ws_url").trimmed();
    session.token = reader.text("token").trimmed();
    return session;
}

namespace {

QList<QJsonObject> buildIceServers()
{
    // Parsed on the first call and kept for the rest of the process.
    static const QList<QJsonObject> servers =
        ImSfuSession::iceServersFromJsonText(env::extraIceServersJson());
    return servers;
}

} // namespace

QJsonObject ImSfuSession::rtcConfiguration() const
{
    return rtcConfiguration(buildIceServers(), env::disableDefaultStun(), iceServers);
}

QJsonObject ImSfuSession::rtcConfiguration(const QList<QJsonObject> &buildIceServers, bool dropPublicStun,
                                           const QList<QJsonObject> &sessionIceServers)
{
    QJsonArray servers;
    // One build entry is enough to leave the public server out, while session entries have no say.
    // With no build entries, dropPublicStun false and two session servers, the list has three
    // entries, the public one first.
    if (buildIceServers.isEmpty() && !dropPublicStun)
        servers.append(QJsonObject{{QStringLiteral("urls"), QStringLiteral("stun:stun.l.google.com:19302")}});
    for (const QJsonObject &server : buildIceServers)
        servers.append(server);
    for (const QJsonObject &server : sessionIceServers)
        servers.append(server);
    return QJsonObject{{QStringLiteral("iceServers"), servers}};
}

QList<QJsonObject> ImSfuSession::iceServersFromJsonText(const QString &text)
{
    QList<QJsonObject> servers;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return servers;
    // Text that does not parse gives a null document, for which isArray() is false, so it takes
    // the same exit as a JSON object.
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8());
    if (!document.isArray())
        return servers;
    for (const QJsonValue &entry : document.array()) {
        if (entry.isObject())
            servers.append(entry.toObject());
    }
    return servers;
}

} // namespace velmora::webrtc
