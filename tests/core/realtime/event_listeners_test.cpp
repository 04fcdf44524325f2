// Registrations with a dispatcher: listeners hear events in the order they were added, until their
// registration goes, also when it goes while an event is being handed out, and a registration may
// outlive the dispatcher.

#include "core/realtime/event_listeners.h"

#include <gtest/gtest.h>

#include <optional>

using namespace velmora;

namespace {

TEST(EventListenersTest, ListenersHearEventsUntilTheirRegistrationGoes)
{
    realtime::EventListeners<int> listeners;
    QList<QString> heard;
    realtime::Registration first = listeners.add([&](int event) { heard.append(QStringLiteral("a%1").arg(event)); });
    std::optional<realtime::Registration> second;
    realtime::Registration third;
    // The second one leaves while it hears the first event, and takes the third with it: neither
    // hears anything after that, and what the second runs is not destroyed under it.
    second = listeners.add([&](int event) {
        heard.append(QStringLiteral("b%1").arg(event));
        second.reset();
        third.cancel();
    });
    third = listeners.add([&](int event) { heard.append(QStringLiteral("c%1").arg(event)); });
    listeners.notify(1);
    listeners.notify(2);
    EXPECT_EQ(heard, (QList<QString>{"a1", "b1", "a2"}));
    EXPECT_EQ(listeners.size(), 1);

    // Moved, a registration still holds its place; one that outlives the listeners is harmless.
    realtime::Registration moved = std::move(first);
    EXPECT_FALSE(first.isActive());
    listeners.notify(3);
    EXPECT_EQ(heard.constLast(), "a3");
    auto gone = std::make_unique<realtime::EventListeners<int>>();
    realtime::Registration orphan = gone->add([](int) {});
    gone.reset();
    orphan.cancel();
    EXPECT_FALSE(orphan.isActive());
}

} // namespace
