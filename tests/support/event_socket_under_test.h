#pragma once

// One event-socket loop outside of any provider, with what it delivered: the events and the session
// checks it asked for. The loop is disposed with this object unless the test disposed it first.

#include "core/realtime/event_socket_loop.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QUrl>

namespace velmora::testing {

struct EventSocketUnderTest
{
    EventSocketUnderTest(const QUrl &url, const realtime::EventSocketSettings &settings)
    {
        loop = new realtime::EventSocketLoop(
            url, settings, [this](QJsonObject event) { events.append(event); }, [this] { ++sessionChecks; });
        loop->start();
    }
    ~EventSocketUnderTest()
    {
        if (loop)
            loop->dispose();
    }
    EventSocketUnderTest(const EventSocketUnderTest &) = delete;
    EventSocketUnderTest &operator=(const EventSocketUnderTest &) = delete;

    QPointer<realtime::EventSocketLoop> loop;
    QList<QJsonObject> events;
    int sessionChecks = 0;
};

} // namespace velmora::testing
