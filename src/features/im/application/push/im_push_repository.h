#pragma once

#include "core/network/api_client.h"
#include "core/state/providers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora::im {

// The service's record of this device's push tokens.
class ImPushRepository
{
public:
    explicit ImPushRepository(std::shared_ptr<network::HttpClient> http)
        : m_http(std::move(http))
    {
    }

    // POST "/me/devices/push-token". With `bearer` the request carries that session's token instead of
    // the one stored now.
    QCoro::Task<> registerDeviceToken(QString platform, QString pushToken, QString pushProvider = QStringLiteral("fcm"),
                                      std::optional<QString> bearer = std::nullopt);
    // DELETE "/me/devices/push-token"; `bearer` as above.
    QCoro::Task<> unregisterDeviceToken(QString pushToken, std::optional<QString> bearer = std::nullopt);

private:
    std::shared_ptr<network::HttpClient> m_http;
};

extern const state::Provider<ImPushRepository> imPushRepositoryProvider;

} // namespace velmora::im
