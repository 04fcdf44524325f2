#include "core/env/app_env.h"

#include "core/env/build_config.h"

namespace velmora::env {

QString apiBaseUrlFor(const QString &buildValue)
{
    QString value = buildValue.trimmed();
    if (value.endsWith(u'/'))
        value.chop(1);
    // A value of only "/" would leave no URL at all; it is treated like an empty one.
    if (value.isEmpty())
        return QString::fromUtf16(kDefaultApiBaseUrl);
    return value;
}

QString apiBaseUrl()
{
    return apiBaseUrlFor(QString::fromUtf8(build::kApiBaseUrl));
}

QString inviteLinkBase()
{
    return QString::fromUtf8(build::kInviteLinkBase);
}

QString extraIceServersJson()
{
    return QString::fromUtf8(build::kExtraIceServersJson);
}

bool disableDefaultStun()
{
    return build::kDisableDefaultStun;
}

QString meetingInviteHost()
{
    return QString::fromUtf8(build::kMeetingInviteHost);
}

QString mapSearchHost()
{
    return QString::fromUtf8(build::kMapSearchHost).trimmed();
}

} // namespace velmora::env
