/*
 * Turns the service's JSON object into a session without judging it; callers ask isValid()
 * afterwards.
 */
#include "core/navigation/route_args/im_sfu_session.h"

#include "core/json/json_reader.h"

namespace velmora::im {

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
    // Trimming turns a text of blanks alone into an empty one, which isValid() then rejects.
    session.wsUrl = reader.text("ws_url").trimmed();
    session.token = reader.text("token").trimmed();
    return session;
}

} // namespace velmora::im
