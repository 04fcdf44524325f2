#pragma once

// A notification centre that records what it was asked to show and withdraw; it can be made to have no
// service, as a platform without one.

#include "features/im/application/notifications/local_notification_platform.h"

#include "core/platform/platform_exception.h"

#include <QList>

namespace velmora::testing {

class FakeLocalNotificationPlatform : public im::LocalNotificationPlatform
{
public:
    struct Record
    {
        QList<im::LocalNotification> shown;
        QList<int> cancelled;
        int initialisations = 0;
        TapAction onTap;
    };

    explicit FakeLocalNotificationPlatform(std::shared_ptr<Record> record, bool hasService = true)
        : m_record(std::move(record))
        , m_hasService(hasService)
    {
    }

    QCoro::Task<> initialize(TapAction onTap) override
    {
        ++m_record->initialisations;
        m_record->onTap = std::move(onTap);
        co_return;
    }
    QCoro::Task<> show(im::LocalNotification notification) override
    {
        if (!m_hasService)
            throw platform::PlatformException(QStringLiteral("notifications-unavailable"), QString());
        m_record->shown.append(notification);
        co_return;
    }
    QCoro::Task<> cancel(int id) override
    {
        if (!m_hasService)
            throw platform::PlatformException(QStringLiteral("notifications-unavailable"), QString());
        m_record->cancelled.append(id);
        co_return;
    }

private:
    std::shared_ptr<Record> m_record;
    bool m_hasService;
};

} // namespace velmora::testing
