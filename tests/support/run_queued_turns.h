#pragma once

#include <QTest>
#include <QTimer>

namespace velmora::testing {

// Runs the event loop for `turns` turns: each turn runs what was queued before it began, actions posted to
// the loop (kit::defer, a connection's callbacks) and zero-length timers (a coalescing runner's start),
// which come before a zero-length timer started then. So a chain of up to `turns` such hops has run to its
// end; unlike a fixed wait, this does not depend on how busy the machine is.
inline bool runQueuedTurns(int turns = 20)
{
    int turned = 0;
    QTimer marker;
    marker.setSingleShot(true);
    QObject::connect(&marker, &QTimer::timeout, [&] {
        if (++turned < turns)
            marker.start(0);
    });
    marker.start(0);
    return QTest::qWaitFor([&turned, turns] { return turned >= turns; }, 5000);
}

} // namespace velmora::testing
