// Notifier providers: the notifier object, setState notification, asynchronous notifiers.

#include "core/async/delay.h"
#include "core/state/notifiers.h"
#include "support/manual_time_source.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora::state;

namespace {

// Every build counts itself and starts from an empty list, so a rebuild shows both as a higher
// count and as lost items.
class TodoNotifier : public Notifier<QStringList>
{
public:
    QStringList build() override
    {
        ++builds;
        return {};
    }
    void add(const QString &item) { setState(state() + QStringList{item}); }
    // Sets a list equal to the current one, so a notification that follows cannot come from a
    // changed value.
    void touch() { setState(state()); }
    int builds = 0;
};
const auto todoProvider = NotifierProvider<TodoNotifier>();

class ListNotifier : public AsyncNotifier<QStringList>
{
public:
    QCoro::Task<QStringList> build() override
    {
        // Waits on the time source the fixture installs, so the load stays pending until a test
        // advances the clock by a second.
        co_await velmora::async::delay(1s);
        co_return QStringList{QStringLiteral("from service")};
    }
    void patch(const QString &item)
    {
        // While the first load is running there is no value yet, so the patch starts from an empty
        // list and gives just the patched item.
        QStringList items = state().hasValue() ? *state().value() : QStringList();
        items.append(item);
        setState(AsyncValue<QStringList>::data(items));
    }
};
const auto listProvider = AsyncNotifierProvider<ListNotifier>();

const auto slowSourceProvider = FutureProvider<int>([](Ref) -> QCoro::Task<int> {
    co_await velmora::async::delay(1s);
    co_return 1;
});

// Loads from a slow source; the user may choose a value before that load completes.
class ChoiceNotifier : public AsyncNotifier<QString>
{
public:
    QCoro::Task<QString> build() override
    {
        auto source = ref().watchFuture(slowSourceProvider);
        const int value = co_await std::move(source);
        // With no choice made, the build would end with "1", the source's number as text.
        co_return QString::number(value);
    }
    void choose(const QString &choice) { setState(AsyncValue<QString>::data(choice)); }
};
const auto choiceProvider = AsyncNotifierProvider<ChoiceNotifier>();

class NotifierTest : public ::testing::Test
{
protected:
    // The order of these members matters: they are destroyed in reverse, so the container goes
    // while the manual clock is still installed, and the clock outlives the scope that refers to
    // it.
    velmora::testing::ManualTimeSource time;
    velmora::async::ScopedTimeSource timeScope{time};
    ProviderContainer container;
};

TEST_F(NotifierTest, SetStateNotifiesEveryTimeAndTheNotifierOutlivesRebuilds)
{
    int notifications = 0;
    Subscription keep = container.listen(todoProvider, [&](const QStringList &) { ++notifications; });
    TodoNotifier &notifier = container.notifier(todoProvider);
    notifier.add(QStringLiteral("a"));
    notifier.touch();
    // One for add and one for touch, although touch left the list as it was. The value present
    // when listening began is not counted.
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(container.read(todoProvider), QStringList{QStringLiteral("a")});

    container.invalidate(todoProvider);
    EXPECT_TRUE(container.read(todoProvider).isEmpty());
    // The rebuild runs on the same object, so the reference taken earlier stays valid and its
    // count goes from 1 to 2.
    EXPECT_EQ(&container.notifier(todoProvider), &notifier);
    EXPECT_EQ(notifier.builds, 2);
}

TEST_F(NotifierTest, AsyncNotifierLoads)
{
    Subscription keep = container.listen(listProvider, [](const AsyncValue<QStringList> &) {});
    EXPECT_TRUE(container.read(listProvider).isLoading());
    time.advance(1s);
    EXPECT_EQ(container.read(listProvider).requireValue(), QStringList{QStringLiteral("from service")});
}

TEST_F(NotifierTest, StateSetWhileABuildRunsIsNotOverwrittenByThatBuild)
{
    Subscription keep = container.listen(listProvider, [](const AsyncValue<QStringList> &) {});
    // Listening has already started the build, which is now waiting on its delay. When it returns
    // "from service" a second later, that result has to be dropped.
    container.notifier(listProvider).patch(QStringLiteral("patched"));
    time.advance(1s);
    EXPECT_EQ(container.read(listProvider).requireValue(), QStringList{QStringLiteral("patched")});
}

TEST_F(NotifierTest, AChoiceMadeWhileTheSourceLoadsSurvivesTheSourceCompleting)
{
    Subscription keep = container.listen(choiceProvider, [](const AsyncValue<QString> &) {});
    container.notifier(choiceProvider).choose(QStringLiteral("chosen"));
    time.advance(1s);
    // Lets follow-up work queued by the source's completion run before the check, so that a late
    // overwrite of the choice would show.
    QCoreApplication::processEvents();
    EXPECT_EQ(container.read(choiceProvider).requireValue(), QStringLiteral("chosen"));
}

} // namespace
